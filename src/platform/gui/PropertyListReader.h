#pragma once

#include <QString>
#include <QVariant>

// Reads XML property lists (dict, array, string, integer, real, true, false, date, data)
// into QVariant trees: dict becomes QVariantMap, array QVariantList.
class PropertyListReader {
public:
    // The root value, or an invalid QVariant with *error set when the file is missing or malformed.
    static QVariant readFile(const QString& path, QString* error = nullptr);
    static QVariant read(const QByteArray& xml, QString* error = nullptr);
};
