#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <optional>
#include <variant>

// The three requests the desktop hands to the window scene: a quick action, a continued
// voice request and a file to open. They come from the command line of this start or,
// over the single-instance socket, from later starts.

// A quick action by its type text ("UIApplicationShortcutTypeTuner" and so on).
struct ShortcutItem {
    QString type;
    bool operator==(const ShortcutItem&) const = default;
};

// A continued voice request: the intent's class name ("PlayConcertAIntent", ...) and,
// for "StartMetronomeIntent", its optional tempo text.
struct UserActivity {
    QString intentClassName;
    std::optional<QString> tempo;
    bool operator==(const UserActivity&) const = default;
};

// One opened file (an absolute local path as a URL).
struct OpenURLContext {
    QUrl url;
    bool operator==(const OpenURLContext&) const = default;
};

using SceneRequest = std::variant<ShortcutItem, UserActivity, OpenURLContext>;
Q_DECLARE_METATYPE(SceneRequest)

namespace SceneRequests {

inline const QString tunerShortcutType = QStringLiteral("UIApplicationShortcutTypeTuner");
inline const QString metronomeShortcutType = QStringLiteral("UIApplicationShortcutTypeMetronome");
inline const QString recorderShortcutType = QStringLiteral("UIApplicationShortcutTypeRecorder");
inline const QString startMetronomeIntent = QStringLiteral("StartMetronomeIntent");

// The quick-action type of a command-line action name ("tuner", "metronome",
// "recorder"); empty when unknown.
QString shortcutTypeForAction(const QString& action);
// The intent class of a command-line intent name ("concert-a", "concert-f",
// "concert-bflat", "start-metronome"); empty when unknown.
QString intentClassForName(const QString& name);
// The other way round: the command-line name of an intent class; empty when unknown.
QString intentNameForClass(const QString& intentClass);

// The wire form: one JSON object with a "kind" of "shortcut", "activity" or "open".
QJsonObject toJson(const SceneRequest& request);
// Reads the wire form and checks it as a request from an untrusted local process: a
// known kind, a known quick-action type or intent, a tempo only for the metronome
// intent, and a file by its absolute path (the import checks the file itself where it
// opens it, and names one it cannot open in the window). Anything else yields nothing
// and a reason in `error`.
std::optional<SceneRequest> fromJson(const QJsonObject& object, QString* error);
// A short text for the log.
QString describe(const SceneRequest& request);

} // namespace SceneRequests
