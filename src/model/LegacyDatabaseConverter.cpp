/*
 * Makes a plain copy of an encrypted SQLCipher database by running an external SQLite shell
 * program. A script on its standard input unlocks the file with the key, exports it with
 * sqlcipher_export into an attached plain database, and prints the schema version. The copy is
 * then opened with SQLiteCpp, checked with quick_check and stamped with that version. Each failure
 * returns an Outcome, and also a DatabaseError when an error pointer is given. Only an empty key
 * or a "not a database" message reports keyRejected.
 */
#include "model/LegacyDatabaseConverter.h"

#include <QProcess>
#include <QStandardPaths>
#include <SQLiteCpp/SQLiteCpp.h>

namespace {

// Two minutes, used both for starting the process and for waiting for it to finish.
constexpr int timeoutMs = 120000;

// A text as an SQL string literal.
QByteArray literal(const QString& text)
{
    // SQL escapes a single quote inside a string literal by doubling it, so a key or path that
    // holds a quote cannot end the literal early.
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return "'" + escaped.toUtf8() + "'";
}

DatabaseError failure(const QString& message) { return DatabaseError { DatabaseError::Kind::other, 0, message }; }

} // namespace

LegacyDatabaseConverter::LegacyDatabaseConverter(QString program)
    : program_(std::move(program))
{
}

LegacyDatabaseConverter::Outcome LegacyDatabaseConverter::exportPlainCopy(
    const QString& encryptedFile, const QString& plainFile, const QString& key, DatabaseError* error) const
{
    // Fills the optional error and returns the outcome, which keeps each early return to one line.
    // The default outcome is failed.
    auto fail = [&](const QString& message, Outcome outcome = Outcome::failed) {
        if (error)
            *error = failure(message);
        return outcome;
    };
    if (key.isEmpty())
        return fail(QStringLiteral("No key for the older encrypted database is set."), Outcome::keyRejected);
    // Refused before anything runs, since both the key and the file name are written into the
    // script text.
    if (key.contains(QChar(0)) || plainFile.contains(QChar(0)))
        return fail(QStringLiteral("The key or the file name holds a NUL character."));

    // A name without a slash is searched for on PATH; a name with a slash is used as given.
    const QString program = program_.contains(QLatin1Char('/')) ? program_ : QStandardPaths::findExecutable(program_);
    if (program.isEmpty())
        return fail(QStringLiteral("The program \"%1\" was not found.").arg(program_));

    // The schema version is not part of the export; the last line of output carries it.
    const QByteArray script = "PRAGMA key = " + literal(key)
        + ";\n"
          "ATTACH DATABASE "
        + literal(plainFile)
        + " AS plaintext KEY '';\n"
          "SELECT sqlcipher_export('plaintext');\n"
          "DETACH DATABASE plaintext;\n"
          "PRAGMA user_version;\n";

    QProcess process;
    process.setProgram(program);
    // "-init /dev/null": no start-up file of the user's is read.
    process.setArguments({ QStringLiteral("-bail"), QStringLiteral("-batch"), QStringLiteral("-init"),
        QStringLiteral("/dev/null"), encryptedFile });
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(timeoutMs))
        return fail(QStringLiteral("%1 did not start: %2").arg(program_, process.errorString()));
    process.write(script);
    // Closing the write channel gives the shell the end of its input, so it exits after the last
    // statement instead of waiting for more.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        // On a timeout the process is killed and then waited for, so it has ended before the
        // QProcess object goes out of scope.
        process.kill();
        process.waitForFinished();
        return fail(QStringLiteral("%1 did not finish in time.").arg(program_));
    }
    QString errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    // The key is masked in the error text, because that text is handed back to the caller in the
    // message.
    errors.replace(key, QStringLiteral("<key>"));
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // Only SQLite's "not a database" means the key does not open the file; any
        // other failure (a full disk, say) leaves the file to be tried again.
        const bool rejected = process.exitStatus() == QProcess::NormalExit
            && errors.contains(QLatin1String("not a database"), Qt::CaseInsensitive);
        return fail(QStringLiteral("%1 failed (exit code %2): %3")
                        .arg(program_)
                        .arg(process.exitCode())
                        .arg(errors.isEmpty() ? QStringLiteral("no message") : errors),
            rejected ? Outcome::keyRejected : Outcome::failed);
    }
    const QStringList lines
        = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    bool isNumber = false;
    // The last non-empty line of output must be a whole number. Empty output or any other text
    // there leaves isNumber false.
    const int schemaVersion = lines.isEmpty() ? 0 : lines.last().trimmed().toInt(&isNumber);
    if (!isNumber)
        return fail(QStringLiteral("%1 did not report the schema version.").arg(program_));

    try {
        SQLite::Database copy(plainFile.toStdString(), SQLite::OPEN_READWRITE);
        // quick_check returns the single row "ok" when it finds no problem; any other text is its
        // report.
        const std::string check = copy.execAndGet("PRAGMA quick_check").getString();
        if (check != "ok")
            return fail(QStringLiteral("The plain copy failed its check: %1").arg(QString::fromStdString(check)));
        // Sets the version that the encrypted file reported. schemaVersion is an int, so the
        // statement can hold nothing but that number.
        copy.exec("PRAGMA user_version = " + std::to_string(schemaVersion));
    } catch (const SQLite::Exception& exception) {
        return fail(QStringLiteral("The plain copy does not open: %1").arg(QString::fromUtf8(exception.what())));
    }
    return Outcome::converted;
}
