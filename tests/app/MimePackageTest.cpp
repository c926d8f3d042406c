// The shared-mime-info package of ours builds into a MIME database that knows the
// temperament file type.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(MimePackage, BuildsAndMapsTemperamentFilesToTheirType)
{
    if (QStandardPaths::findExecutable("update-mime-database").isEmpty())
        GTEST_SKIP() << "update-mime-database (shared-mime-info) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mime = dir.filePath("mime");
    ASSERT_TRUE(QDir().mkpath(mime + "/packages"));
    ASSERT_TRUE(QFile::copy(VELTORO_TEST_SOURCE_DIR "/../resources/mime/veltoro.xml", mime + "/packages/veltoro.xml"));

    QProcess update;
    update.start("update-mime-database", { mime });
    ASSERT_TRUE(update.waitForFinished(60000));
    ASSERT_EQ(update.exitCode(), 0) << update.readAllStandardError().toStdString();

    // Weight, type and pattern: "x.temperament" is of our type, which is a kind of XML.
    const QStringList globs = lines(mime + "/globs2");
    EXPECT_EQ(globs.filter(QRegularExpression("^\\d+:application/x-veltoro-temperament:\\*\\.temperament$")).size(), 1)
        << globs.join("\n").toStdString();
    EXPECT_TRUE(lines(mime + "/subclasses").contains("application/x-veltoro-temperament application/xml"));
    EXPECT_TRUE(QFile::exists(mime + "/application/x-veltoro-temperament.xml"));
}
