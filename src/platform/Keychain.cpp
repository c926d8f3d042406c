#include "platform/Keychain.h"

#include "platform/FileSetAside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// The whole file: { service: { key: text } }. Missing or unreadable files read as empty.
QJsonObject readAll(const QString& filePath, bool* broken = nullptr)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that is there but cannot be opened holds items all the same.
        if (broken)
            *broken = file.exists();
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (broken)
        *broken = !document.isObject();
    return document.isObject() ? document.object() : QJsonObject();
}

// Before a broken file is replaced, it is kept beside the new one; false when it
// could not be moved aside (and so must not be replaced).
bool readForUpdate(const QString& filePath, QJsonObject* items)
{
    bool broken = false;
    *items = readAll(filePath, &broken);
    if (!broken)
        return true;
    return !FileSetAside::setAside(filePath).isEmpty();
}

bool writeAll(const QString& filePath, const QJsonObject& items)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set on the temporary file, so the items are never readable by others, not even briefly.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(items).toJson(QJsonDocument::Indented));
    return file.commit();
}

}

Keychain::Keychain(const QString& service, const QString& filePath)
    : service_(service)
    , filePath_(filePath)
{
}

QString Keychain::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/keychain.json";
}

Keychain& Keychain::standard()
{
    static Keychain instance(QString::fromLatin1(defaultService), standardFilePath());
    return instance;
}

std::optional<QString> Keychain::get(const QString& key) const
{
    const QJsonValue value = readAll(filePath_).value(service_).toObject().value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

bool Keychain::set(const QString& key, const QString& text)
{
    QJsonObject items;
    if (!readForUpdate(filePath_, &items))
        return false;
    QJsonObject serviceItems = items.value(service_).toObject();
    serviceItems.insert(key, text);
    items.insert(service_, serviceItems);
    return writeAll(filePath_, items);
}

bool Keychain::remove(const QString& key)
{
    QJsonObject items;
    if (!readForUpdate(filePath_, &items))
        return false;
    QJsonObject serviceItems = items.value(service_).toObject();
    if (!serviceItems.contains(key))
        return true;
    serviceItems.remove(key);
    items.insert(service_, serviceItems);
    return writeAll(filePath_, items);
}
