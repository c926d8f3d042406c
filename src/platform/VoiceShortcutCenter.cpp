/*
 * Keeps the voice shortcut list in a JSON file. readContents() parses the file into shortcuts,
 * entries it cannot read, and an error. Every change re-reads the file, edits that list and
 * rewrites the whole file through writeAll(). No list is held in memory between calls, so each
 * call works on the file as it is on disk. A file that cannot be read is moved aside by
 * readContents() itself, so a later add() starts from an empty list; queries answer through the
 * event loop, while changes answer at once.
 */
#include "platform/VoiceShortcutCenter.h"

#include "platform/FileSetAside.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Set by setSharedCenter(); while it is non-null, sharedCenter() returns it instead of the static
// centre backed by the user's file.
VoiceShortcutCenter* installedCenter = nullptr;

const QString listKey = QStringLiteral("voiceShortcuts");

QJsonObject toJson(const VoiceShortcut& shortcut)
{
    // The identifier is written in upper case without braces; fromJson() reads it back through
    // QUuid::fromString.
    QJsonObject object { { "identifier", shortcut.identifier.toString(QUuid::WithoutBraces).toUpper() },
        { "invocationPhrase", shortcut.invocationPhrase } };
    if (shortcut.intent) {
        QJsonObject intent { { "class", shortcut.intent->intentClassName } };
        // tempo is written only when present, and fromJson() reads it back only for the metronome
        // intent.
        if (shortcut.intent->tempo)
            intent.insert("tempo", *shortcut.intent->tempo);
        object.insert("intent", intent);
    }
    return object;
}

std::optional<VoiceShortcut> fromJson(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QUuid identifier = QUuid::fromString(object.value("identifier").toString());
    // Needs an object with a parseable identifier and a string phrase; anything else returns
    // nothing, and readContents() keeps that entry as it was.
    if (!value.isObject() || identifier.isNull() || !object.value("invocationPhrase").isString())
        return std::nullopt;
    VoiceShortcut shortcut { identifier, object.value("invocationPhrase").toString(), std::nullopt };
    const QJsonObject intent = object.value("intent").toObject();
    const QString intentClass = intent.value("class").toString();
    // An intent class of another version is kept as a shortcut without an intent.
    if (!SceneRequests::intentNameForClass(intentClass).isEmpty()) {
        UserActivity activity { intentClass, std::nullopt };
        // Only the metronome intent reads a tempo; every other known class gets none.
        if (intentClass == SceneRequests::startMetronomeIntent && intent.value("tempo").isString())
            activity.tempo = intent.value("tempo").toString();
        shortcut.intent = activity;
    }
    return shortcut;
}

QString describe(const QString& filePath, const QString& problem)
{
    // For example, the problem "are read-only" gives "The voice shortcuts in <path> are
    // read-only."
    return QCoreApplication::translate("VoiceShortcutCenter", "The voice shortcuts in %1 %2.").arg(filePath, problem);
}

} // namespace

VoiceShortcutCenter& VoiceShortcutCenter::sharedCenter()
{
    if (installedCenter)
        return *installedCenter;
    static VoiceShortcutCenter center(
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/voice-shortcuts.json");
    return center;
}

void VoiceShortcutCenter::setSharedCenter(VoiceShortcutCenter* center) { installedCenter = center; }

VoiceShortcutCenter::VoiceShortcutCenter(const QString& filePath)
    : filePath_(filePath)
{
}

VoiceShortcutCenter::Contents VoiceShortcutCenter::readContents() const
{
    Contents contents;
    QFile file(filePath_);
    // A missing file is an empty list with no error, and nothing is set aside.
    if (!FileSystem::exists(filePath_))
        return contents;
    // What cannot be read is kept beside, and the list starts anew: the musician keeps the
    // old file and can make shortcuts again.
    auto unreadable = [&](const QString& problem) {
        // A non-empty result is where the file went: it is named in the message and sets setAside.
        // An empty result leaves only the problem in the message.
        const QString aside = FileSetAside::setAside(filePath_);
        contents.error = aside.isEmpty() ? describe(filePath_, problem)
                                         : describe(filePath_, problem)
                + QCoreApplication::translate("VoiceShortcutCenter", " They were kept as %1.").arg(aside);
        if (!aside.isEmpty())
            contents.setAside = true;
        return contents;
    };
    QString openError;
    if (!FileSystem::openRegularFile(file, &openError))
        return unreadable(QStringLiteral("cannot be read (%1)").arg(openError));
    // Read one byte past the limit: a file that grew since it was opened is refused too.
    const QByteArray data = file.read(maximumFileSize + 1);
    file.close();
    // With the 1 MiB limit, a read of 1,048,577 bytes means the file is over it; exactly 1,048,576
    // bytes passes.
    if (data.size() > maximumFileSize)
        return unreadable(QStringLiteral("are more than 1 MiB"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    const QJsonValue list = document.object().value(listKey);
    // A parse error, a top level that is not an object, or a voiceShortcuts member that is missing
    // or not an array all count as unreadable.
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || !list.isArray())
        return unreadable(QStringLiteral("are not a list of voice shortcuts"));
    for (const QJsonValue& entry : list.toArray()) {
        // One bad entry costs only itself; it stays in the file for a version that reads it.
        if (const std::optional<VoiceShortcut> shortcut = fromJson(entry))
            contents.shortcuts.append(*shortcut);
        else
            contents.unknownEntries.append(entry);
    }
    return contents;
}

VoiceShortcutCenter::Result VoiceShortcutCenter::readAll() const
{
    const Contents contents = readContents();
    // An error arises only before any entry is read, so the shortcut list is empty whenever an
    // error is returned.
    if (contents.error)
        return *contents.error;
    return contents.shortcuts;
}

void VoiceShortcutCenter::getAllVoiceShortcuts(std::function<void(const Answer&)> completion) const
{
    const Contents contents = readContents();
    // Read now, answered later: callers may rely on the answer never arriving inside the call.
    QTimer::singleShot(0, QCoreApplication::instance(),
        [answer = Answer { contents.shortcuts, contents.error }, completion = std::move(completion)] {
            completion(answer);
        });
}

std::optional<QString> VoiceShortcutCenter::writeAll(const QList<VoiceShortcut>& shortcuts, const QJsonArray& kept)
{
    QJsonArray list;
    for (const VoiceShortcut& shortcut : shortcuts)
        list.append(toJson(shortcut));
    // Known shortcuts are written first, then the kept unknown entries unchanged.
    for (const QJsonValue& entry : kept)
        list.append(entry);
    const QByteArray data = QJsonDocument(QJsonObject { { listKey, list } }).toJson(QJsonDocument::Indented);
    // The size check runs on the indented text, which is the same form that is written.
    if (data.size() > maximumFileSize)
        return describe(filePath_, QStringLiteral("would be more than 1 MiB"));
    const QFileInfo info(filePath_);
    // A list the user made read-only stays as it is, whoever runs the program.
    if (info.exists() && !(info.permissions() & QFileDevice::WriteOwner))
        return describe(filePath_, QStringLiteral("are read-only"));
    if (!QDir().mkpath(info.absolutePath()))
        return describe(filePath_, QStringLiteral("cannot be written (no folder)"));
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly))
        return describe(filePath_, QStringLiteral("cannot be written (%1)").arg(file.errorString()));
    // Set on the temporary file, so the list is never readable by others, not even briefly.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // commit() replaces the target only when every write succeeded; after a short write or a
    // failed commit, the old list stays and the error string is reported.
    if (file.write(data) != data.size() || !file.commit())
        return describe(filePath_, QStringLiteral("cannot be written (%1)").arg(file.errorString()));
    return std::nullopt;
}

VoiceShortcutCenter::Change VoiceShortcutCenter::add(const QString& phrase, const UserActivity& intent)
{
    Contents current = readContents();
    // After a set-aside the list is empty and the add goes ahead, so the new shortcut starts a
    // fresh file. An error without a set-aside stops the change.
    if (current.error && !current.setAside)
        return *current.error;
    // Each add draws a fresh random identifier, so adding the same phrase twice gives two
    // shortcuts.
    const VoiceShortcut shortcut { QUuid::createUuid(), phrase, intent };
    current.shortcuts.append(shortcut);
    if (const std::optional<QString> error = writeAll(current.shortcuts, current.unknownEntries))
        return *error;
    return shortcut;
}

VoiceShortcutCenter::Change VoiceShortcutCenter::update(const QUuid& identifier, const QString& phrase)
{
    Contents current = readContents();
    // Unlike add(), any error stops here: after a set-aside the list is empty and cannot hold the
    // shortcut.
    if (current.error)
        return *current.error;
    for (VoiceShortcut& shortcut : current.shortcuts) {
        if (shortcut.identifier != identifier)
            continue;
        shortcut.invocationPhrase = phrase;
        if (const std::optional<QString> error = writeAll(current.shortcuts, current.unknownEntries))
            return *error;
        return shortcut;
    }
    return describe(filePath_, QStringLiteral("no longer hold this one"));
}

std::optional<QString> VoiceShortcutCenter::remove(const QUuid& identifier)
{
    Contents current = readContents();
    if (current.error)
        return *current.error;
    // removeIf drops every entry with this identifier, duplicates included; zero removed means the
    // shortcut is no longer listed.
    const qsizetype removed
        = current.shortcuts.removeIf([&](const VoiceShortcut& shortcut) { return shortcut.identifier == identifier; });
    if (removed == 0)
        return describe(filePath_, QStringLiteral("no longer hold this one"));
    return writeAll(current.shortcuts, current.unknownEntries);
}
