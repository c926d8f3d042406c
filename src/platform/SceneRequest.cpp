/*
 * Converts scene requests (quick actions, voice requests with an optional tempo, files to open) to
 * and from JSON objects and names them for logs. Two tables pair short names with the quick-action
 * types and intent class names. fromJson checks every field against these tables and refuses
 * anything else with a reason, so only known requests come back.
 */
#include "platform/SceneRequest.h"

#include <QFileInfo>

namespace SceneRequests {

namespace {

    // Holds a reference to a long-lived string, so the tables keep no copies and compare against
    // the constants themselves.
    struct Named {
        const char* name;
        const QString& value;
    };

    const QString concertA = QStringLiteral("PlayConcertAIntent");
    const QString concertF = QStringLiteral("PlayConcertFIntent");
    const QString concertBFlat = QStringLiteral("PlayConcertBFlatIntent");

    const Named actions[] = {
        { "tuner", tunerShortcutType },
        { "metronome", metronomeShortcutType },
        { "recorder", recorderShortcutType },
    };

    const Named intents[] = {
        { "concert-a", concertA },
        { "concert-f", concertF },
        { "concert-bflat", concertBFlat },
        { "start-metronome", startMetronomeIntent },
    };

    // Looks up by short name, returning an empty string for an unknown one.
    template <size_t N> QString lookUp(const Named (&table)[N], const QString& name)
    {
        for (const Named& entry : table) {
            if (name == QLatin1String(entry.name))
                return entry.value;
        }
        return {};
    }

    // Checks a value, not a name: the JSON carries the type or class itself.
    template <size_t N> bool knownValue(const Named (&table)[N], const QString& value)
    {
        for (const Named& entry : table) {
            if (value == entry.value)
                return true;
        }
        return false;
    }

    // The reason is stored only when the caller asked for one.
    std::optional<SceneRequest> refuse(QString* error, const QString& reason)
    {
        if (error)
            *error = reason;
        return std::nullopt;
    }

} // namespace

QString shortcutTypeForAction(const QString& action) { return lookUp(actions, action); }

QString intentClassForName(const QString& name) { return lookUp(intents, name); }

// Reverse of intentClassForName; empty for an unknown class.
QString intentNameForClass(const QString& intentClass)
{
    for (const Named& entry : intents) {
        if (intentClass == entry.value)
            return QLatin1String(entry.name);
    }
    return {};
}

QJsonObject toJson(const SceneRequest& request)
{
    // Each kind writes its tag under "kind", the field fromJson reads first.
    if (const auto* item = std::get_if<ShortcutItem>(&request))
        return { { "kind", "shortcut" }, { "type", item->type } };
    if (const auto* activity = std::get_if<UserActivity>(&request)) {
        QJsonObject object { { "kind", "activity" }, { "intent", activity->intentClassName } };
        // "tempo" is written only when present, matching fromJson, which accepts it only with the
        // metronome intent.
        if (activity->tempo)
            object.insert("tempo", *activity->tempo);
        return object;
    }
    // Otherwise the request is taken as a file to open and written as its local path, which
    // fromJson turns back into a URL.
    return { { "kind", "open" }, { "path", std::get<OpenURLContext>(request).url.toLocalFile() } };
}

std::optional<SceneRequest> fromJson(const QJsonObject& object, QString* error)
{
    const QString kind = object.value("kind").toString();
    if (kind == "shortcut") {
        const QString type = object.value("type").toString();
        // The type must be one of the quick-action types themselves; short names such as "tuner"
        // are not looked up here.
        if (!knownValue(actions, type))
            return refuse(error, QStringLiteral("unknown quick action \"%1\"").arg(type));
        return ShortcutItem { type };
    }
    if (kind == "activity") {
        const QString intent = object.value("intent").toString();
        if (!knownValue(intents, intent))
            return refuse(error, QStringLiteral("unknown voice request \"%1\"").arg(intent));
        UserActivity activity { intent, std::nullopt };
        if (object.contains("tempo")) {
            // A tempo with any other intent, or given as a number such as 120 rather than the text
            // "120", is refused.
            if (intent != startMetronomeIntent || !object.value("tempo").isString())
                return refuse(error, QStringLiteral("a tempo belongs only to start-metronome, as text"));
            activity.tempo = object.value("tempo").toString();
        }
        return activity;
    }
    if (kind == "open") {
        const QString path = object.value("path").toString();
        // A relative path such as "recordings/take.wav" is refused.
        if (path.isEmpty() || !QFileInfo(path).isAbsolute())
            return refuse(error, QStringLiteral("a file to open needs an absolute path"));
        // Whether it can be opened is for the import to say, where it opens it: one that
        // cannot be is named in the window with why, beside the others that are imported.
        return OpenURLContext { QUrl::fromLocalFile(path) };
    }
    // The reason tells a missing kind apart from an unknown one.
    return refuse(error,
        kind.isEmpty() ? QStringLiteral("a request without a kind")
                       : QStringLiteral("unknown request kind \"%1\"").arg(kind));
}

QString describe(const SceneRequest& request)
{
    // Describes with the raw type and class names, not the short names.
    if (const auto* item = std::get_if<ShortcutItem>(&request))
        return QStringLiteral("quick action %1").arg(item->type);
    if (const auto* activity = std::get_if<UserActivity>(&request)) {
        return activity->tempo
            ? QStringLiteral("voice request %1 (tempo \"%2\")").arg(activity->intentClassName, *activity->tempo)
            : QStringLiteral("voice request %1").arg(activity->intentClassName);
    }
    return QStringLiteral("open file %1").arg(std::get<OpenURLContext>(request).url.toLocalFile());
}

} // namespace SceneRequests
