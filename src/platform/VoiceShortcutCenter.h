#pragma once

#include "platform/SceneRequest.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <variant>

// One voice shortcut: what the musician says and the request it runs. The request is
// absent when the list names an intent class this version does not know.
struct VoiceShortcut {
    QUuid identifier;
    QString invocationPhrase;
    std::optional<UserActivity> intent;
    bool operator==(const VoiceShortcut&) const = default;
};

// The application's voice shortcuts: a local list in "voice-shortcuts.json" in the
// configuration folder, which a desktop keyboard shortcut or a voice-control program
// is pointed at through the command line each shortcut runs.
//
// The file is the user's own (mode 0600), replaced atomically, and read only up to
// maximumFileSize. Queries answer on a later turn of the main event loop, never inside
// the call. Main thread only.
class VoiceShortcutCenter {
public:
    static constexpr qint64 maximumFileSize = 1024 * 1024;

    // The process's centre, on the user's configuration folder.
    static VoiceShortcutCenter& sharedCenter();
    // Replaces the shared centre (nullptr: the user's own again); for tests.
    static void setSharedCenter(VoiceShortcutCenter* center);

    explicit VoiceShortcutCenter(const QString& filePath);
    QString filePath() const { return filePath_; }

    // The list or an error text: a missing file is an empty list; entries that are no voice
    // shortcut are left out (and kept in the file); a file that cannot be read at all
    // (unreadable, oversized, malformed, not a regular file) is set aside beside itself,
    // which gives an empty list and an error text saying where the old file went.
    using Result = std::variant<QList<VoiceShortcut>, QString>;
    Result readAll() const;
    // What a query answers: the shortcuts that could be read, and what went wrong (the
    // screen still offers its rows for the shortcuts it has).
    struct Answer {
        QList<VoiceShortcut> shortcuts;
        std::optional<QString> error;
    };
    void getAllVoiceShortcuts(std::function<void(const Answer&)> completion) const;

    // Each gives the stored shortcut, or an error text when the list could not be read
    // or written (a read-only file, a full disk) or the shortcut is not in it.
    using Change = std::variant<VoiceShortcut, QString>;
    Change add(const QString& phrase, const UserActivity& intent);
    Change update(const QUuid& identifier, const QString& phrase);
    // The error text, or nothing when it was deleted.
    std::optional<QString> remove(const QUuid& identifier);

private:
    struct Contents {
        QList<VoiceShortcut> shortcuts;
        QJsonArray unknownEntries; // written back as they were
        std::optional<QString> error;
        bool setAside = false; // the unreadable file went aside: the list starts empty
    };
    Contents readContents() const;
    std::optional<QString> writeAll(const QList<VoiceShortcut>& shortcuts, const QJsonArray& kept);

    QString filePath_;
};
