// Supporter records from the supporters file: which fields are taken, the logo's file name
// (refusing names that leave the logo folder), the file's limits and order, and the
// supporter-request mail.
#include "settings/Supporter.h"

#include "settings/SettingsSupporterCell.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// Text that is not JSON, or whose root is not an object, gives an empty QJsonObject, so the helper
// never fails.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(Supporter, FieldsAreTakenOnlyWhenTheyAreTexts)
{
    // When all three fields are strings, each is copied exactly as written.
    const Supporter full = Supporter::fromDocument(
        object(R"({"name":"Band","websiteURL":"https://band.example","imageURL":"gs://b/Supporters/band.png"})"));
    EXPECT_EQ(full.name, "Band");
    EXPECT_EQ(full.websiteURL, "https://band.example");
    EXPECT_EQ(full.imageURL, "gs://b/Supporters/band.png");

    // A number, a null and an array are each dropped, so the result equals a default Supporter.
    const Supporter odd = Supporter::fromDocument(object(R"({"name":7,"websiteURL":null,"imageURL":["x"]})"));
    EXPECT_EQ(odd, Supporter {});
}

TEST(Supporter, TheLogoIsTheLastPathComponentOfItsAddress)
{
    // Query strings and fragments are stripped, and a bare file name is accepted. An empty
    // address, a trailing slash, ".", ".." and a backslash-separated climb each give no name.
    const struct {
        const char* imageURL;
        std::optional<QString> expected;
    } cases[] = {
        { "https://cdn.example/some/where/logo.png", "logo.png" },
        { "gs://bucket/Supporters/logo.png?alt=media#top", "logo.png" },
        { "logo.png", "logo.png" },
        { "", std::nullopt },
        { "https://cdn.example/folder/", std::nullopt },
        { "https://cdn.example/.", std::nullopt },
        { "../..", std::nullopt },
        { "a\\..\\..\\secret", std::nullopt },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.imageURL);
        // Only the third member is set here; it holds the address under test.
        const Supporter supporter { std::nullopt, std::nullopt, QString::fromUtf8(testCase.imageURL) };
        EXPECT_EQ(supporter.logoFileName(), testCase.expected);
    }
    // A Supporter with no address at all also gives no file name.
    EXPECT_EQ(Supporter {}.logoFileName(), std::nullopt);
}

class SupporterDocumentsTest : public ::testing::Test {
protected:
    // Every call overwrites the same supporters.json in the temporary folder and returns its path.
    // A failed open is flagged but the path is still returned.
    QString write(const QByteArray& data)
    {
        QFile file(dir.filePath("supporters.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    }
    QTemporaryDir dir;
};

TEST_F(SupporterDocumentsTest, DocumentsComeOrderedByNameDescending)
{
    QString error;
    const auto documents = SupporterDocuments::read(
        write(R"([{"name":"Alto"},{"imageURL":"x.png"},{"name":"Cello"},{"name":"Bass"}])"), &error);
    ASSERT_TRUE(documents.has_value()) << error.toStdString();
    QStringList names;
    for (const QJsonObject& document : *documents)
        names << document.value("name").toString("-");
    // The names come in descending order, Cello, Bass, Alto, and the nameless document comes last.
    EXPECT_EQ(names, QStringList({ "Cello", "Bass", "Alto", "-" }));
}

TEST_F(SupporterDocumentsTest, UnreadableFilesGiveNothingWithAReason)
{
    const struct {
        const char* name;
        // Each case must give no documents and a non-empty reason.
        QByteArray data;
    } cases[] = {
        { "not JSON", "supporters" },
        { "an object", R"({"name":"Alto"})" },
        { "an array of texts", R"(["Alto"])" },
        { "longer than 1 MiB", "[" + QByteArray(1024 * 1024, ' ') + "]" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QString error;
        EXPECT_FALSE(SupporterDocuments::read(write(testCase.data), &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    // A file that does not exist fails the same way.
    EXPECT_FALSE(SupporterDocuments::read(dir.filePath("missing.json"), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}

TEST(SupporterMail, TheBodyEndsWithTheVersionRightAfterTwoLineBreaks)
{
    // The second argument is the version text that must close the body.
    const QUrl url = SettingsSupporterCell::supporterMailURL("join@example.org", "2.1 build 37");
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), "join@example.org");
    const QUrlQuery query(url);
    // FullyDecoded undoes the percent-encoding before the texts are compared.
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Veltoro: Supporter");
    const QString body = query.queryItemValue("body", QUrl::FullyDecoded);
    EXPECT_TRUE(body.startsWith("Hi Veltoro,\n\nI'd like to be a Veltoro supporter."));
    EXPECT_TRUE(body.endsWith("Attached Logo (optional):\n\n2.1 build 37")) << body.toStdString();

    // An empty recipient gives an invalid URL.
    EXPECT_FALSE(SettingsSupporterCell::supporterMailURL("", "2.1 build 37").isValid());
}

} // namespace
