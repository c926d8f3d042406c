#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <concepts>
#include <optional>

// How a value type becomes JSON and back, for stores that keep values as JSON
// data. A type takes part either by having the members
//     QJsonValue toJson() const;
//     static std::optional<T> fromJson(const QJsonValue&);
// or by a specialisation of JsonCoding<T> with static toJson/fromJson of the same
// shape. fromJson gives nothing when the JSON does not describe a value.
template <typename T> struct JsonCoding {
    static QJsonValue toJson(const T& value) requires requires(const T& v)
    {
        {
            v.toJson()
            } -> std::convertible_to<QJsonValue>;
    }
    {
        return value.toJson();
    }
    static std::optional<T> fromJson(const QJsonValue& json) requires requires(const QJsonValue& j)
    {
        {
            T::fromJson(j)
            } -> std::convertible_to<std::optional<T>>;
    }
    {
        return T::fromJson(json);
    }
};

namespace JsonData {
// Compact text of any JSON value, scalars included (which QJsonDocument cannot
// hold alone); nothing when it holds a number that is not finite.
std::optional<QByteArray> encode(const QJsonValue& value);
// Parses a JSON text holding exactly one value of any kind; nothing otherwise.
std::optional<QJsonValue> decode(const QByteArray& data);

template <typename T> std::optional<QByteArray> encode(const T& value) { return encode(JsonCoding<T>::toJson(value)); }

template <typename T> std::optional<T> decode(const QByteArray& data)
{
    const std::optional<QJsonValue> json = decode(data);
    if (!json)
        return std::nullopt;
    return JsonCoding<T>::fromJson(*json);
}
}
