#include "DatabaseTestSupport.h"

#include "model/Paths.h"

#include <QProcess>

void DatabaseTest::SetUp()
{
    // If the temporary directory could not be made, every path below would be wrong, so the setup
    // stops here.
    ASSERT_TRUE(root_.isValid());
    QDir().mkpath(applicationSupport());
    QDir().mkpath(documents());
    // These are saved before setRootsForTesting replaces them, so TearDown can restore what the
    // next test expects.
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

QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool runSqlCipher(const QString& file, const QString& key, const QByteArray& sql, QString* output)
{
    QString escaped = key;
    // Each single quote is doubled, so a key like it's becomes it''s and stays inside the SQL
    // string literal.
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
    // A crash, or any nonzero exit from a statement that failed under -bail, counts as failure.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
