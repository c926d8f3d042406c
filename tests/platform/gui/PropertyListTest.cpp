// Property lists: what the writer puts out reads back the same, and what the reader refuses
// in files handed over from outside.
#include "platform/gui/PropertyListReader.h"
#include "platform/gui/PropertyListWriter.h"

#include <QFile>
#include <QSize>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Wraps body in the XML declaration, the given DOCTYPE and a version 1.0 plist element; an empty
// doctype leaves only a blank line, so that document has no DOCTYPE at all.
QByteArray plist(const QByteArray& doctype, const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doctype + "\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// The reader accepts this DOCTYPE, yet an entity its external DTD might declare, such as &nbsp;,
// is still refused in the cases below.
const QByteArray standardDoctype = "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";

// Puts levels copies of open, one string leaf, then levels copies of close; with levels 2 and
// array tags the leaf sits inside two arrays.
QByteArray nested(int levels, const QByteArray& open, const QByteArray& close)
{
    return open.repeated(levels) + "<string>deep</string>" + close.repeated(levels);
}

} // namespace

TEST(PropertyList, WrittenTreesReadBackExactly)
{
    // Values that test the round trip: markup characters and a non-ASCII letter in text, doubles
    // with no short decimal form such as 1/3 and 0.1 + 0.2, the largest finite and smallest
    // subnormal double, negative zero, -(2^53 + 1), which a double cannot hold exactly, and an
    // empty key holding a null string.
    const QVariantMap tree {
        { "name", QStringLiteral("Werckmeister <III> & \"friends\" ü") },
        { "offsets",
            QVariantList { 0.0, -5.865, 1.0 / 3.0, 0.1 + 0.2, 1e-300, -0.0, std::numeric_limits<double>::max(),
                std::numeric_limits<double>::denorm_min() } },
        { "count", qlonglong(-9007199254740993LL) },
        { "flags", QVariantList { true, false } },
        { "nested", QVariantMap { { "empty", QVariantList {} }, { "", QString() } } },
    };
    QString error;
    // An empty document means failure, with the reason left in error.
    const QByteArray document = PropertyListWriter::write(tree, &error);
    ASSERT_FALSE(document.isEmpty()) << error.toStdString();
    EXPECT_TRUE(document.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(document.contains(standardDoctype));

    const QVariant read = PropertyListReader::read(document, &error);
    ASSERT_TRUE(read.isValid()) << error.toStdString();
    // The tree comparison covers keys, types and nesting, but double equality takes -0.0 and 0.0
    // as equal, hence the byte check below.
    EXPECT_EQ(read, QVariant(tree));
    // Bit for bit, the sign of zero included.
    const QVariantList offsets = read.toMap().value("offsets").toList();
    const QVariantList written = tree.value("offsets").toList();
    for (int i = 0; i < written.size(); ++i) {
        const double expected = written[i].toDouble();
        const double actual = offsets[i].toDouble();
        // memcmp on the stored bytes tells the two zeros apart and would catch any rounding in the
        // text form.
        EXPECT_EQ(std::memcmp(&expected, &actual, sizeof expected), 0) << "offset " << i;
    }
}

TEST(PropertyList, WriterRefusesValuesItCannotHold)
{
    QString error;
    // QSize has no property list form, so the writer must return an empty document and set error.
    EXPECT_TRUE(PropertyListWriter::write(QVariantMap { { "x", QVariant::fromValue(QSize(1, 2)) } }, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(PropertyList, ReaderRefusesWhatFilesFromOutsideMayHold)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString secretPath = dir.filePath("secret.txt");
    {
        QFile secret(secretPath);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("TOP SECRET TEXT");
    }

    // Entity a_i is two copies of a_(i-1), so a11 would grow to 2^11 = 2048 copies of the three
    // letters of a0, 6144 characters; the internal subset opened here is closed after the loop.
    QByteArray bomb = "<!DOCTYPE plist [<!ENTITY a0 \"lol\">";
    for (int i = 1; i < 12; ++i)
        bomb += QByteArray("<!ENTITY a") + QByteArray::number(i) + " \"" + QByteArray("&a") + QByteArray::number(i - 1)
            + ";" + QByteArray("&a") + QByteArray::number(i - 1) + ";\">";
    bomb += "]>";

    struct Case {
        const char* name;
        QByteArray document;
    };
    // Every case must be refused with a message; the two external ones point at the file written
    // above, so a reader that resolved them would put its text in the result.
    const Case cases[] = {
        { "external entity",
            plist("<!DOCTYPE plist [<!ENTITY secret SYSTEM \"file://" + secretPath.toUtf8() + "\">]>",
                "<dict><key>name</key><string>&secret;</string></dict>") },
        { "external parameter entity",
            plist("<!DOCTYPE plist [<!ENTITY % secret SYSTEM \"file://" + secretPath.toUtf8() + "\"> %secret;]>",
                "<dict/>") },
        { "internal entity", plist("<!DOCTYPE plist [<!ENTITY x \"text\">]>", "<string>&x;</string>") },
        { "expansion bomb", plist(bomb, "<string>&a11;</string>") },
        { "entity the external DOCTYPE might declare", plist(standardDoctype, "<string>&nbsp;</string>") },
        { "nested dicts", plist(standardDoctype, nested(100000, "<dict><key>k</key>", "</dict>")) },
        { "nested arrays", plist("", nested(PropertyListReader::maximumDepth + 1, "<array>", "</array>")) },
        { "binary", QByteArray("bplist00\xd1\x01\x02", 11) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const QVariant read = PropertyListReader::read(c.document, &error);
        EXPECT_FALSE(read.isValid());
        EXPECT_FALSE(error.isEmpty());
        // Even a refused read must not carry the file's text.
        EXPECT_FALSE(read.toString().contains("SECRET"));
    }
}

TEST(PropertyList, ReaderTakesTheStandardDoctypePredefinedEntitiesAndTheDeepestAllowedNesting)
{
    struct Case {
        const char* name;
        QByteArray document;
        QVariant expected;
    };
    // Builds the expected value from the inside out: maximumDepth one-element lists around the
    // string.
    QVariant deepest = QStringLiteral("deep");
    for (int i = 0; i < PropertyListReader::maximumDepth; ++i)
        deepest = QVariantList { deepest };
    // The five predefined XML entities and a numeric character reference are taken although
    // declared entities are refused; &#233; reads as é.
    const Case cases[] = {
        { "standard doctype", plist(standardDoctype, "<string>a</string>"), QStringLiteral("a") },
        { "predefined entities", plist(standardDoctype, "<string>&lt;&gt;&amp;&apos;&quot;&#233;</string>"),
            QStringLiteral("<>&'\"é") },
        { "deepest nesting", plist("", nested(PropertyListReader::maximumDepth, "<array>", "</array>")), deepest },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_EQ(PropertyListReader::read(c.document, &error), c.expected) << error.toStdString();
    }
}
