/*
 * Encodes and decodes single JSON values of any kind by wrapping them in a one-element array,
 * which QJsonDocument can hold even for a scalar. Encoding refuses undefined values and any NaN or
 * infinite number at any depth.
 */
#include "platform/JsonCoding.h"

#include <QJsonObject>
#include <cmath>

namespace {

// Walks arrays and objects recursively; strings, booleans and null pass.
bool allNumbersFinite(const QJsonValue& value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray()) {
            if (!allNumbersFinite(item))
                return false;
        }
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!allNumbersFinite(it.value()))
                return false;
        }
    }
    return true;
}

}

namespace JsonData {

std::optional<QByteArray> encode(const QJsonValue& value)
{
    if (value.isUndefined() || !allNumbersFinite(value))
        return std::nullopt;
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: write it as the only element of an array and take the brackets off.
    const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    // Strips the wrapping brackets, e.g. 3 encodes as "[3]" and leaves "3".
    return wrapped.mid(1, wrapped.size() - 2);
}

std::optional<QJsonValue> decode(const QByteArray& data)
{
    QJsonParseError error;
    // Wrapping lets a bare scalar parse; text holding two values such as "1,2" parses as two
    // elements and empty text as none, both refused below.
    const QJsonDocument document = QJsonDocument::fromJson("[" + data + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    if (array.size() != 1)
        return std::nullopt;
    return array.first();
}

}
