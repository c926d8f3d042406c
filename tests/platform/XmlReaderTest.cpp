/*
 * Checks XmlReader::parse, which returns a document tree, a well-formed flag and an error text;
 * every check looks elements up with descendant along a path of names that starts at the root
 * element's name. The cases cover names matched regardless of case, elements read before a syntax
 * fault kept with their complete flag, document types and entity references refused without
 * substitution, and a nesting limit that stops the parse instead of building deeper. depthBelow
 * and nested build and measure the chains used by the depth test.
 */
#include "platform/XmlReader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(XmlReaderTest, FindsElementsWithoutRegardToCase)
{
    const auto result = XmlReader::parse("<root><Tuner><tempo> 120</tempo><TEMPO>9</TEMPO></Tuner><audio/></root>");
    ASSERT_TRUE(result.wellFormed) << result.error.toStdString();
    // Each step of the path matches a child's name ignoring case, so "Tempo" finds <tempo>, which
    // comes before <TEMPO>.
    const XmlElement* tempo = result.document.descendant({ "ROOT", "tuner", "Tempo" });
    ASSERT_TRUE(tempo);
    EXPECT_EQ(tempo->text, " 120") << "the first of repeated names; text kept as written";
    ASSERT_TRUE(result.document.descendant({ "root", "AUDIO" }));
    // A self-closing element is still found, and its text compares equal to an empty string.
    EXPECT_EQ(result.document.descendant({ "root", "AUDIO" })->text, QString());
    EXPECT_FALSE(result.document.descendant({ "root", "metronome", "tempo" }));
}

TEST(XmlReaderTest, AMalformedTextKeepsWhatWasReadBeforeTheFault)
{
    // <z> is never closed: </B> arrives first, so the parse fails at that point.
    const auto result = XmlReader::parse("<root><A><x>1</x><y>2</y></A><B><z>3</B></root>");
    EXPECT_FALSE(result.wellFormed);
    EXPECT_FALSE(result.error.isEmpty());
    ASSERT_TRUE(result.document.descendant({ "root", "a", "y" }));
    EXPECT_EQ(result.document.descendant({ "root", "a", "y" })->text, "2");
    // complete tells whether an element's end tag was read: y was closed before the fault, z was
    // not.
    EXPECT_TRUE(result.document.descendant({ "root", "a", "y" })->complete);
    EXPECT_EQ(result.document.descendant({ "root", "b", "z" })->text, "3");
    EXPECT_FALSE(result.document.descendant({ "root", "b", "z" })->complete);
}

TEST(XmlReaderTest, DocumentTypesAndEntitiesAreNeverExpanded)
{
    QTemporaryDir dir;
    const QString secret = dir.path() + "/secret.txt";
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("SECRET");
    file.close();

    // An internal entity, an external one naming the file just written, and an undeclared
    // reference; each must make the parse fail.
    const QString texts[] = {
        "<!DOCTYPE r [<!ENTITY e \"expanded\">]><r><v>&e;</v></r>",
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret + "\">]><r><v>&e;</v></r>",
        "<r><v>&undeclared;</v></r>",
    };
    for (const QString& text : texts) {
        const auto result = XmlReader::parse(text);
        EXPECT_FALSE(result.wellFormed) << text.toStdString();
        const XmlElement* v = result.document.descendant({ "r", "v" });
        // v may be missing if the parse stopped before it; when present, its text holds neither
        // the entity's value nor the file's content.
        if (v) {
            EXPECT_FALSE(v->text.contains("expanded"));
            EXPECT_FALSE(v->text.contains("SECRET"));
        }
    }
}

// How deep the first-child chain below an element goes.
int depthBelow(const XmlElement& element)
{
    int depth = 0;
    // Only front() is followed, so siblings never count; the starting element itself adds nothing,
    // so a document holding nested(3) gives 3.
    for (const XmlElement* e = &element; !e->children.empty(); e = &e->children.front())
        ++depth;
    return depth;
}

QString nested(int depth)
{
    QString text;
    // Each tag is three or four characters, so seven per level covers the whole text; nested(2) is
    // "<a><a></a></a>".
    text.reserve(depth * 7);
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("<a>");
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("</a>");
    return text;
}

TEST(XmlReaderTest, NestingStopsAtTheDepthLimitAsNotWellFormed)
{
    const auto atLimit = XmlReader::parse(nested(XmlReader::maxDepth));
    EXPECT_TRUE(atLimit.wellFormed) << atLimit.error.toStdString();
    EXPECT_EQ(depthBelow(atLimit.document), XmlReader::maxDepth);

    // Far deeper than the stack could bear if the tree were built and walked: the parse
    // stops at the first element too deep and keeps those above it, marked incomplete.
    for (const int depth : { XmlReader::maxDepth + 1, 100000 }) {
        SCOPED_TRACE(depth);
        const auto result = XmlReader::parse(nested(depth));
        EXPECT_FALSE(result.wellFormed);
        // The error names the limit in decimal.
        EXPECT_TRUE(result.error.contains(QString::number(XmlReader::maxDepth))) << result.error.toStdString();
        EXPECT_EQ(depthBelow(result.document), XmlReader::maxDepth);
        ASSERT_FALSE(result.document.children.empty());
        // The top element never saw its end tag, because the parse stopped inside it.
        EXPECT_FALSE(result.document.children.front().complete);
    }
}

}
