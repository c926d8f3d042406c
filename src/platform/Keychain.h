#pragma once

#include <QString>
#include <optional>

// Small text items under a service name, kept apart from the settings: counters,
// and the older database's key. The items live in one JSON file in the user's
// configuration folder, readable and writable by the user only, replaced
// atomically on each change; they are never logged. Any failure reads as
// nothing; nothing is reported to the caller.
//
// Main thread only.
class Keychain {
public:
    static constexpr const char* defaultService = "com.kestrelgrove.veltoro";

    Keychain(const QString& service, const QString& filePath);

    // The application's items: "keychain.json" in the user's configuration folder.
    static Keychain& standard();
    static QString standardFilePath();

    QString service() const { return service_; }
    QString filePath() const { return filePath_; }

    std::optional<QString> get(const QString& key) const;
    // False when the item could not be stored (the caller need not care).
    bool set(const QString& key, const QString& text);
    bool remove(const QString& key);

private:
    QString service_;
    QString filePath_;
};
