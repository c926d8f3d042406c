#include "platform/VoiceShortcutCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace {

VoiceShortcutCenter* installedCenter = nullptr;

const QString listKey = QStringLiteral("voiceShortcuts");

QJsonObject toJson(const VoiceShortcut& shortcut)
{
    QJsonObject object { { "identifier", shortcut.identifier.toString(QUuid::WithoutBraces).toUpper() },
        { "invocationPhrase", shortcut.invocationPhrase } };
    if (shortcut.intent) {
        QJsonObject intent { { "class", shortcut.intent->intentClassName } };
        if (shortcut.intent->tempo)
            intent.insert("tempo", *shortcut.intent->tempo);
        object.insert("intent", intent);
    }
    return object;
}

std::optional<VoiceShortcut> fromJson(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QUuid identifier = QUuid::fromString(object.value("identifier").toString());
    if (!value.isObject() || identifier.isNull() || !object.value("invocationPhrase").isString())
        return std::nullopt;
    VoiceShortcut shortcut { identifier, object.value("invocationPhrase").toString(), std::nullopt };
    const QJsonObject intent = object.value("intent").toObject();
    const QString intentClass = intent.value("class").toString();
    // An intent class of another version is kept as a shortcut without an intent.
    if (!SceneRequests::intentNameForClass(intentClass).isEmpty()) {
        UserActivity activity { intentClass, std::nullopt };
        if (intentClass == SceneRequests::startMetronomeIntent && intent.value("tempo").isString())
            activity.tempo = intent.value("tempo").toString();
        shortcut.intent = activity;
    }
    return shortcut;
}

QString describe(const QString& filePath, const QString& problem)
{
    return QCoreApplication::translate("VoiceShortcutCenter", "The voice shortcuts in %1 %2.").arg(filePath, problem);
}

} // namespace

VoiceShortcutCenter& VoiceShortcutCenter::sharedCenter()
{
    if (installedCenter)
        return *installedCenter;
    static VoiceShortcutCenter center(
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/voice-shortcuts.json");
    return center;
}

void VoiceShortcutCenter::setSharedCenter(VoiceShortcutCenter* center) { installedCenter = center; }

VoiceShortcutCenter::VoiceShortcutCenter(const QString& filePath)
    : filePath_(filePath)
{
}

VoiceShortcutCenter::Result VoiceShortcutCenter::readAll() const
{
    QFile file(filePath_);
    if (!file.exists())
        return QList<VoiceShortcut>();
    if (!file.open(QIODevice::ReadOnly))
        return describe(filePath_, QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    if (file.size() > maximumFileSize)
        return describe(filePath_, QStringLiteral("are more than 1 MiB"));
    // Read one byte past the limit: a file that grew since size() was asked is refused too.
    const QByteArray data = file.read(maximumFileSize + 1);
    if (data.size() > maximumFileSize)
        return describe(filePath_, QStringLiteral("are more than 1 MiB"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    const QJsonValue list = document.object().value(listKey);
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || !list.isArray())
        return describe(filePath_, QStringLiteral("are not a list of voice shortcuts"));
    QList<VoiceShortcut> shortcuts;
    for (const QJsonValue& entry : list.toArray()) {
        const std::optional<VoiceShortcut> shortcut = fromJson(entry);
        if (!shortcut)
            return describe(filePath_, QStringLiteral("hold an entry that is no voice shortcut"));
        shortcuts.append(*shortcut);
    }
    return shortcuts;
}

void VoiceShortcutCenter::getAllVoiceShortcuts(std::function<void(const Result&)> completion) const
{
    // Read now, answered later: callers may rely on the answer never arriving inside the call.
    QTimer::singleShot(0, QCoreApplication::instance(),
        [result = readAll(), completion = std::move(completion)] { completion(result); });
}

std::optional<QString> VoiceShortcutCenter::writeAll(const QList<VoiceShortcut>& shortcuts)
{
    QJsonArray list;
    for (const VoiceShortcut& shortcut : shortcuts)
        list.append(toJson(shortcut));
    const QByteArray data = QJsonDocument(QJsonObject { { listKey, list } }).toJson(QJsonDocument::Indented);
    if (data.size() > maximumFileSize)
        return describe(filePath_, QStringLiteral("would be more than 1 MiB"));
    const QFileInfo info(filePath_);
    // A list the user made read-only stays as it is, whoever runs the program.
    if (info.exists() && !(info.permissions() & QFileDevice::WriteOwner))
        return describe(filePath_, QStringLiteral("are read-only"));
    if (!QDir().mkpath(info.absolutePath()))
        return describe(filePath_, QStringLiteral("cannot be written (no folder)"));
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly))
        return describe(filePath_, QStringLiteral("cannot be written (%1)").arg(file.errorString()));
    // Set on the temporary file, so the list is never readable by others, not even briefly.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(data) != data.size() || !file.commit())
        return describe(filePath_, QStringLiteral("cannot be written (%1)").arg(file.errorString()));
    return std::nullopt;
}

VoiceShortcutCenter::Change VoiceShortcutCenter::add(const QString& phrase, const UserActivity& intent)
{
    Result current = readAll();
    if (const auto* error = std::get_if<QString>(&current))
        return *error;
    QList<VoiceShortcut> shortcuts = std::get<QList<VoiceShortcut>>(current);
    const VoiceShortcut shortcut { QUuid::createUuid(), phrase, intent };
    shortcuts.append(shortcut);
    if (const std::optional<QString> error = writeAll(shortcuts))
        return *error;
    return shortcut;
}

VoiceShortcutCenter::Change VoiceShortcutCenter::update(const QUuid& identifier, const QString& phrase)
{
    Result current = readAll();
    if (const auto* error = std::get_if<QString>(&current))
        return *error;
    QList<VoiceShortcut> shortcuts = std::get<QList<VoiceShortcut>>(current);
    for (VoiceShortcut& shortcut : shortcuts) {
        if (shortcut.identifier != identifier)
            continue;
        shortcut.invocationPhrase = phrase;
        if (const std::optional<QString> error = writeAll(shortcuts))
            return *error;
        return shortcut;
    }
    return describe(filePath_, QStringLiteral("no longer hold this one"));
}

std::optional<QString> VoiceShortcutCenter::remove(const QUuid& identifier)
{
    Result current = readAll();
    if (const auto* error = std::get_if<QString>(&current))
        return *error;
    QList<VoiceShortcut> shortcuts = std::get<QList<VoiceShortcut>>(current);
    const qsizetype removed
        = shortcuts.removeIf([&](const VoiceShortcut& shortcut) { return shortcut.identifier == identifier; });
    if (removed == 0)
        return describe(filePath_, QStringLiteral("no longer hold this one"));
    return writeAll(shortcuts);
}
