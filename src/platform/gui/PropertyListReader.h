#pragma once

#include <QString>
#include <QVariant>

// Reads XML property lists (dict, array, string, integer, real, true, false, date, data)
// into QVariant trees: dict becomes QVariantMap, array QVariantList.
//
// Files come from other applications, so the reader trusts nothing in them: it resolves
// nothing outside the document, refuses any entity declaration or any entity beyond the
// five predefined ones, refuses binary property lists, and refuses values nested deeper
// than maximumDepth (its recursion would otherwise follow the file as deep as it goes).
class PropertyListReader {
public:
    // Nesting levels of dict and array below <plist>; real files use a handful.
    static constexpr int maximumDepth = 64;

    // The root value, or an invalid QVariant with *error set when the file is missing or malformed.
    static QVariant readFile(const QString& path, QString* error = nullptr);
    static QVariant read(const QByteArray& xml, QString* error = nullptr);
};
