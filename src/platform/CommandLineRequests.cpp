/*
 * Turns a start's argument list into scene requests with one QCommandLineParser. Help and version
 * end parsing early with a text to print. Otherwise --action, --intent (with its --tempo) and then
 * the files are checked in that order, each adding one request. The first failure discards every
 * request gathered so far and leaves only the message. Each file is written into the scene
 * requests' JSON form and read back, so it is checked the same way a URL request from JSON is.
 */
#include "platform/CommandLineRequests.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

CommandLineRequests CommandLineRequests::parse(const QStringList& arguments, const QString& workingFolder)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tuner, metronome and practice recorder."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption action(
        QStringLiteral("action"), QStringLiteral("Open a tab: tuner, metronome or recorder."), QStringLiteral("name"));
    const QCommandLineOption intent(QStringLiteral("intent"),
        QStringLiteral("A voice request: concert-a, concert-f, concert-bflat or start-metronome."),
        QStringLiteral("name"));
    const QCommandLineOption tempo(QStringLiteral("tempo"),
        QStringLiteral("The spoken tempo of start-metronome (only its digits count)."), QStringLiteral("text"));
    parser.addOptions({ action, intent, tempo });
    parser.addPositionalArgument(
        QStringLiteral("files"), QStringLiteral("Files to import."), QStringLiteral("[FILE...]"));

    CommandLineRequests result;
    // Sets the error outcome and clears the requests already pushed, so an error never carries
    // part of a request list. It returns a copy of the result, which the caller returns at once.
    auto fail = [&result](const QString& message) {
        result.outcome = Outcome::error;
        result.requests.clear();
        result.text = message;
        return result;
    };
    // An unknown option or an option missing its value gets the parser's own error text.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        result.outcome = Outcome::showHelp;
        result.text = parser.helpText();
        // The parser names the application object's program, or a placeholder when it is read
        // before there is one (as the entry point does): name the program as it was started.
        const QString named = QCoreApplication::instance() ? QCoreApplication::arguments().value(0)
                                                           : QStringLiteral("<executable_name>");
        // Only the file name of the program as started, e.g. "/usr/bin/veltoro" gives "veltoro";
        // an empty first argument falls back to "veltoro" below.
        const QString program = QFileInfo(arguments.value(0)).fileName();
        const QString usage = QStringLiteral("Usage: ");
        // The name is swapped only where it follows "Usage: " directly; help text in any other
        // shape is left as the parser wrote it.
        if (result.text.startsWith(usage + named))
            result.text.replace(usage.size(), named.size(), program.isEmpty() ? QStringLiteral("veltoro") : program);
        return result;
    }
    if (parser.isSet(version)) {
        result.outcome = Outcome::showVersion;
        // Uses the name and version set on the application object, not the parser's text.
        result.text = QCoreApplication::applicationName() + ' ' + QCoreApplication::applicationVersion();
        return result;
    }

    if (parser.isSet(action)) {
        // An empty type means the name matched no action.
        const QString type = SceneRequests::shortcutTypeForAction(parser.value(action));
        if (type.isEmpty())
            return fail(
                QStringLiteral("Unknown action \"%1\" (tuner, metronome or recorder).").arg(parser.value(action)));
        result.requests.push_back(ShortcutItem { type });
    }
    if (parser.isSet(intent)) {
        const QString intentClass = SceneRequests::intentClassForName(parser.value(intent));
        if (intentClass.isEmpty())
            return fail(
                QStringLiteral("Unknown intent \"%1\" (concert-a, concert-f, concert-bflat or start-metronome).")
                    .arg(parser.value(intent)));
        // The tempo stays unset unless --tempo is given, and the text is passed on unparsed.
        UserActivity activity { intentClass, std::nullopt };
        if (parser.isSet(tempo)) {
            // --tempo with any other intent is refused here; --tempo without any intent is refused
            // in the else branch below.
            if (intentClass != SceneRequests::startMetronomeIntent)
                return fail(QStringLiteral("--tempo goes only with --intent start-metronome."));
            activity.tempo = parser.value(tempo);
        }
        result.requests.push_back(activity);
    } else if (parser.isSet(tempo)) {
        return fail(QStringLiteral("--tempo goes only with --intent start-metronome."));
    }
    const QDir folder(workingFolder);
    for (const QString& file : parser.positionalArguments()) {
        // Relative paths are resolved against the caller's folder and cleaned, e.g. folder
        // "/home/a" with "../b/x.wav" gives "/home/b/x.wav"; absolute paths are kept as they are.
        const QString path = QDir::cleanPath(folder.absoluteFilePath(file));
        QString error;
        const std::optional<SceneRequest> request
            = SceneRequests::fromJson(SceneRequests::toJson(OpenURLContext { QUrl::fromLocalFile(path) }), &error);
        // The request's error becomes a sentence: its first letter is upper-cased and a full stop
        // is added.
        if (!request)
            return fail(error[0].toUpper() + error.mid(1) + '.');
        result.requests.push_back(*request);
    }
    return result;
}
