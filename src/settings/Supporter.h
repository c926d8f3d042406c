#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One supporter of the application, as the supporters document gives it. Each member is
// present only when the document held a text under its name.
struct Supporter {
    std::optional<QString> name;
    std::optional<QString> websiteURL;
    std::optional<QString> imageURL;

    bool operator==(const Supporter&) const = default;

    // A record from one document; fields that are missing or not texts stay absent.
    static Supporter fromDocument(const QJsonObject& document);

    // The file name of the logo: the last path component of imageURL. None when there is
    // no imageURL or its last component is empty, ".", ".." or holds a separator (the text
    // comes from outside and must not lead out of the logo folder).
    std::optional<QString> logoFileName() const;
};

// The supporters as the application keeps them: the file "supporters.json" (a JSON array of
// objects, at most maximumFileBytes) in the application-support folder, and their logos in
// the folder "Supporters" beside it. Nothing fetches them; they are what was put there.
namespace SupporterDocuments {

constexpr qint64 maximumFileBytes = 1024 * 1024;

QString documentsFile();
QString logoFolder();
// The logo's file for a supporter, or empty when it has no usable logo name.
QString logoPath(const Supporter& supporter);

// Reads the documents of a file, ordered by "name", descending (a document without a text
// name last). Nothing, with the reason in error, when the file cannot be read, is too long
// or is not an array of objects.
std::optional<QList<QJsonObject>> read(const QString& path, QString* error);

} // namespace SupporterDocuments
