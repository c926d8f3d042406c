#pragma once

#include "platform/JsonCoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <concepts>
#include <optional>
#include <type_traits>

// A typed key-value store for the user's settings, kept as one JSON file in the
// user's configuration folder.
//
// Every entry remembers its type: text, Boolean, integer, real, date or data
// (opaque bytes; values of other types go in as their compact JSON text through
// JsonCoding<T>). Reading a missing key, a key of another type or data that does
// not decode gives nothing. Writes are collected and flushed on the next turn of
// the event loop (or by synchronize(), or when the store is destroyed); the file
// is replaced atomically, so a crash never leaves it half written. A file that
// cannot be parsed, or is larger than maximumFileSize, is set aside next to it
// (".unreadable") instead of being lost. The file is written indented, or compact
// when only that fits under maximumFileSize (so a file that was read can be written
// again); a write that fails all the same is told through writeFailed.
//
// Main thread only.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    // Settings are small; a larger file is set aside unread, like an unreadable one.
    static constexpr qint64 maximumFileSize = 1024 * 1024;

    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
    ~UserDefaults() override;

    // The application's store: "defaults.json" in the user's configuration folder.
    static UserDefaults& standard();
    static QString standardFilePath();

    QString filePath() const { return filePath_; }

    void setString(const QString& key, const QString& value);
    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setReal(const QString& key, double value);
    void setDate(const QString& key, const QDateTime& value);
    void setData(const QString& key, const QByteArray& value);

    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    // An integer; a stored real reads as one only when it is a whole number in range.
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> real(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;

    // Typed access by C++ type: bool, integers, enumerations (by their underlying
    // integer), float and double, QString, QDateTime, QByteArray; any other type is
    // stored as JSON data through JsonCoding<T>. A value that cannot be encoded is not stored.
    template <typename T> void set(const QString& key, const T& value);
    template <typename T> std::optional<T> value(const QString& key) const;

    bool contains(const QString& key) const { return entries_.contains(key); }
    QStringList keys() const { return entries_.keys(); }
    void remove(const QString& key);

    // Writes pending changes now. False when the file could not be written.
    bool synchronize();

signals:
    // A write failed (why, in a few words): the values live on in memory only.
    void writeFailed(const QString& reason);

private:
    void load();
    void put(const QString& key, const char* type, const QJsonValue& value);
    QJsonValue entry(const QString& key, const char* type) const;
    void scheduleFlush();

    QString filePath_;
    QJsonObject entries_;
    bool dirty_ = false;
    bool flushScheduled_ = false;
};

template <typename T> void UserDefaults::set(const QString& key, const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        setBool(key, value);
    else if constexpr (std::is_enum_v<T>)
        setInteger(key, static_cast<qint64>(value));
    else if constexpr (std::is_integral_v<T>)
        setInteger(key, static_cast<qint64>(value));
    else if constexpr (std::is_floating_point_v<T>)
        setReal(key, static_cast<double>(value));
    else if constexpr (std::is_same_v<T, QString>)
        setString(key, value);
    else if constexpr (std::is_same_v<T, QDateTime>)
        setDate(key, value);
    else if constexpr (std::is_same_v<T, QByteArray>)
        setData(key, value);
    else {
        if (const std::optional<QByteArray> json = JsonData::encode<T>(value))
            setData(key, *json);
    }
}

template <typename T> std::optional<T> UserDefaults::value(const QString& key) const
{
    if constexpr (std::is_same_v<T, bool>) {
        return boolean(key);
    } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
        using Raw = std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;
        const std::optional<qint64> raw = integer(key);
        if (!raw || !std::in_range<Raw>(*raw))
            return std::nullopt;
        return static_cast<T>(static_cast<Raw>(*raw));
    } else if constexpr (std::is_floating_point_v<T>) {
        const std::optional<double> raw = real(key);
        return raw ? std::optional<T>(static_cast<T>(*raw)) : std::nullopt;
    } else if constexpr (std::is_same_v<T, QString>) {
        return string(key);
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return date(key);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return data(key);
    } else {
        const std::optional<QByteArray> bytes = data(key);
        if (!bytes)
            return std::nullopt;
        return JsonData::decode<T>(*bytes);
    }
}
