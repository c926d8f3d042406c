#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Writes QVariant trees as XML property lists, the form PropertyListReader reads:
// QVariantMap becomes dict (keys in the map's order), QVariantList and QStringList array,
// QString string, double and float real, the integer types integer, bool true or false.
// Reals are written in the shortest form that reads back to the same double.
class PropertyListWriter {
public:
    // The document with the XML declaration and the standard property-list DOCTYPE, or an
    // empty array with *error set when the tree holds a value of another type.
    static QByteArray write(const QVariant& root, QString* error = nullptr);
};
