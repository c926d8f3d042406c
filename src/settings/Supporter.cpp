/*
 * Turns supporter records from a JSON document into Supporter values and finds their files under
 * the application-support folder. fromDocument reads three text fields through text, logoFileName
 * cuts a file name out of imageURL, and logoPath joins that name onto the logo folder. read loads
 * the whole documents file, checks its size and shape, and returns the objects sorted by name. It
 * returns raw objects, so each still goes through fromDocument before logoPath can be asked for
 * it.
 */
#include "settings/Supporter.h"

#include "model/Paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <algorithm>

namespace {

std::optional<QString> text(const QJsonObject& document, const QString& key)
{
    // A missing key gives an undefined value, which fails isString just as a number or null does,
    // so each comes back absent.
    const QJsonValue value = document.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

Supporter Supporter::fromDocument(const QJsonObject& document)
{
    return Supporter { text(document, QStringLiteral("name")), text(document, QStringLiteral("websiteURL")),
        text(document, QStringLiteral("imageURL")) };
}

std::optional<QString> Supporter::logoFileName() const
{
    if (!imageURL)
        return std::nullopt;
    // The last path component of an address or a path; a query or fragment is no part of it.
    QString path = *imageURL;
    const int end = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (end >= 0)
        path.truncate(end);
    // lastIndexOf gives -1 when there is no "/", so the whole remaining text is taken as the name.
    const QString name = path.mid(path.lastIndexOf('/') + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains('\\')
        || name.contains(QChar(0)))
        return std::nullopt;
    return name;
}

namespace SupporterDocuments {

QString documentsFile() { return QDir(Paths::applicationSupport()).filePath(QStringLiteral("supporters.json")); }

QString logoFolder() { return QDir(Paths::applicationSupport()).filePath(QStringLiteral("Supporters")); }

QString logoPath(const Supporter& supporter)
{
    const std::optional<QString> name = supporter.logoFileName();
    return name ? QDir(logoFolder()).filePath(*name) : QString();
}

std::optional<QList<QJsonObject>> read(const QString& path, QString* error)
{
    auto fail = [error](const QString& reason) -> std::optional<QList<QJsonObject>> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // Asking for one byte past the limit tells an over-long file from one exactly at the limit
    // without loading more.
    const QByteArray data = file.read(maximumFileBytes + 1);
    if (data.size() > maximumFileBytes)
        return fail(QStringLiteral("The file is longer than %1 bytes").arg(maximumFileBytes));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(parseError.errorString());
    if (!document.isArray())
        return fail(QStringLiteral("The file does not hold an array"));
    QList<QJsonObject> documents;
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject())
            return fail(QStringLiteral("The array holds something that is not an object"));
        documents.append(value.toObject());
    }
    // Text names sort before all others, and among themselves in descending order; documents
    // without a text name compare equal, so stable_sort keeps them in file order.
    std::stable_sort(documents.begin(), documents.end(), [](const QJsonObject& a, const QJsonObject& b) {
        const QJsonValue left = a.value(QStringLiteral("name"));
        const QJsonValue right = b.value(QStringLiteral("name"));
        if (left.isString() != right.isString())
            return left.isString();
        return left.toString() > right.toString();
    });
    return documents;
}

} // namespace SupporterDocuments
