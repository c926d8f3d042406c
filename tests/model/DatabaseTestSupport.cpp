#include "DatabaseTestSupport.h"

#include "model/Paths.h"

#include <QHash>
#include <QMutex>
#include <QProcess>

namespace {
// Every live capture's lines; the handler is ours while any capture lives.
QMutex captureMutex;
QHash<const LogCapture*, QStringList> captures;
QtMessageHandler previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&captureMutex);
        for (QStringList& lines : captures)
            lines.append(message);
    }
    if (type == QtFatalMsg && previousHandler)
        previousHandler(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&captureMutex);
    if (captures.isEmpty())
        previousHandler = qInstallMessageHandler(captureHandler);
    captures.insert(this, {});
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&captureMutex);
    captures.remove(this);
    if (captures.isEmpty())
        qInstallMessageHandler(previousHandler);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&captureMutex);
    return captures.value(this);
}

int LogCapture::count(const QString& line) const { return int(lines().count(line)); }

bool LogCapture::containsText(const QString& text) const
{
    for (const QString& line : lines()) {
        if (line.contains(text))
            return true;
    }
    return false;
}

void DatabaseTest::SetUp()
{
    ASSERT_TRUE(root_.isValid());
    QDir().mkpath(applicationSupport());
    QDir().mkpath(documents());
    savedDocuments_ = Paths::documents();
    savedLibrary_ = Paths::library();
    Paths::setRootsForTesting(documents(), applicationSupport());
    service().setLocations({ { applicationSupport(), documents() } });
    service().setOlderDatabaseKeyProvider([] { return QString(); });
    service().setConverterProgram(QStringLiteral("sqlcipher"));
    service().setFileMover({});
}

void DatabaseTest::TearDown()
{
    Paths::setRootsForTesting(savedDocuments_, savedLibrary_);
    // The next test opens its own folders; this thread's connection is dropped then.
    service().setLocations({ { root_.path() + QStringLiteral("/gone"), root_.path() + QStringLiteral("/gone") } });
}

bool runSqlCipher(const QString& file, const QString& key, const QByteArray& sql, QString* output)
{
    QString escaped = key;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    QProcess process;
    process.start(QStringLiteral("sqlcipher"),
        { QStringLiteral("-bail"), QStringLiteral("-batch"), QStringLiteral("-init"), QStringLiteral("/dev/null"),
            file });
    if (!process.waitForStarted())
        return false;
    process.write("PRAGMA key = '" + escaped.toUtf8() + "';\n" + sql);
    process.closeWriteChannel();
    process.waitForFinished();
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
