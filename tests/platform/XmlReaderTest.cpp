#include "platform/XmlReader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(XmlReaderTest, FindsElementsWithoutRegardToCase)
{
    const auto result = XmlReader::parse("<root><Tuner><tempo> 120</tempo><TEMPO>9</TEMPO></Tuner><audio/></root>");
    ASSERT_TRUE(result.wellFormed) << result.error.toStdString();
    const XmlElement* tempo = result.document.descendant({ "ROOT", "tuner", "Tempo" });
    ASSERT_TRUE(tempo);
    EXPECT_EQ(tempo->text, " 120") << "the first of repeated names; text kept as written";
    ASSERT_TRUE(result.document.descendant({ "root", "AUDIO" }));
    EXPECT_EQ(result.document.descendant({ "root", "AUDIO" })->text, QString());
    EXPECT_FALSE(result.document.descendant({ "root", "metronome", "tempo" }));
}

TEST(XmlReaderTest, AMalformedTextKeepsWhatWasReadBeforeTheFault)
{
    const auto result = XmlReader::parse("<root><A><x>1</x><y>2</y></A><B><z>3</B></root>");
    EXPECT_FALSE(result.wellFormed);
    EXPECT_FALSE(result.error.isEmpty());
    ASSERT_TRUE(result.document.descendant({ "root", "a", "y" }));
    EXPECT_EQ(result.document.descendant({ "root", "a", "y" })->text, "2");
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

    const QString texts[] = {
        "<!DOCTYPE r [<!ENTITY e \"expanded\">]><r><v>&e;</v></r>",
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret + "\">]><r><v>&e;</v></r>",
        "<r><v>&undeclared;</v></r>",
    };
    for (const QString& text : texts) {
        const auto result = XmlReader::parse(text);
        EXPECT_FALSE(result.wellFormed) << text.toStdString();
        const XmlElement* v = result.document.descendant({ "r", "v" });
        if (v) {
            EXPECT_FALSE(v->text.contains("expanded"));
            EXPECT_FALSE(v->text.contains("SECRET"));
        }
    }
}

}
