// Text ranges in labels and attributes over them.
#include "ui/LabelExtension.h"

#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

using Range = LabelExtension::Range;
using OptionalRange = LabelExtension::OptionalRange;

QTextCharFormat formatAt(const QTextDocument* document, int position)
{
    // QTextCursor needs a non-const document; the cursor only reads from it.
    QTextCursor cursor(const_cast<QTextDocument*>(document));
    // Placing the cursor after the character makes charFormat() report that character's own
    // format.
    cursor.setPosition(position + 1); // the format of the character before the cursor
    return cursor.charFormat();
}

} // namespace

TEST(LabelExtension, Ranges)
{
    struct Case {
        const char* label;
        // Each case wraps one range query so the whole table runs through the same loop.
        OptionalRange (*operation)(const QLabel*);
        OptionalRange expected;
        const char* name;
    };
    // Positions count from 0. In "key: C", after ": " is the C at 5, before ":" is 0..3, and from
    // ":" to the end is 3 for 3. Through ":" includes it, giving 0 for 4. Between excludes both
    // ends, and none is given when the end comes first or nothing lies between. rangeFrom includes
    // both ends, but the end may be matched inside the start text, as the "overlap" case with {0,
    // 1} shows. In "héllo" the é is one UTF-16 unit, so the length is 5.
    const Case cases[] {
        { "12 h 5 m", [](const QLabel* l) { return LabelExtension::rangeOfText(l, "m"); }, Range { 7, 1 }, "of m" },
        { "12 h 5 m", [](const QLabel* l) { return LabelExtension::rangeOfText(l, "M"); }, std::nullopt, "case" },
        { "a a", [](const QLabel* l) { return LabelExtension::rangeOfText(l, "a"); }, Range { 0, 1 }, "first" },
        { "key: C", [](const QLabel* l) { return LabelExtension::rangeAfterText(l, ": "); }, Range { 5, 1 }, "after" },
        { "key: C", [](const QLabel* l) { return LabelExtension::rangeBeforeText(l, ":"); }, Range { 0, 3 }, "before" },
        { "key: C", [](const QLabel* l) { return LabelExtension::rangeFromText(l, ":"); }, Range { 3, 3 }, "from" },
        { "key: C", [](const QLabel* l) { return LabelExtension::rangeThroughText(l, ":"); }, Range { 0, 4 },
            "through" },
        { "key: C", [](const QLabel* l) { return LabelExtension::rangeAfterText(l, "x"); }, std::nullopt,
            "after none" },
        { "a-b", [](const QLabel* l) { return LabelExtension::rangeBetween(l, "a", "b"); }, Range { 1, 1 }, "between" },
        { "b a", [](const QLabel* l) { return LabelExtension::rangeBetween(l, "a", "b"); }, std::nullopt, "reversed" },
        { "ab", [](const QLabel* l) { return LabelExtension::rangeBetween(l, "a", "b"); }, std::nullopt, "touching" },
        { "a-b", [](const QLabel* l) { return LabelExtension::rangeBetween(l, "a", "c"); }, std::nullopt, "missing" },
        { "x a-b y", [](const QLabel* l) { return LabelExtension::rangeFrom(l, "a", "b"); }, Range { 2, 3 },
            "from-through" },
        { "b a", [](const QLabel* l) { return LabelExtension::rangeFrom(l, "a", "b"); }, std::nullopt,
            "from reversed" },
        { "ab", [](const QLabel* l) { return LabelExtension::rangeFrom(l, "ab", "a"); }, Range { 0, 1 }, "overlap" },
        // UTF-16 code units: the clef is two units.
        { "\xF0\x9D\x84\x9E x", [](const QLabel* l) { return LabelExtension::rangeOfText(l, "x"); }, Range { 3, 1 },
            "utf16" },
        { "", [](const QLabel* l) { return OptionalRange(LabelExtension::fullTextRange(l)); }, Range { 0, 0 },
            "empty" },
        { "héllo", [](const QLabel* l) { return OptionalRange(LabelExtension::fullTextRange(l)); }, Range { 0, 5 },
            "full" },
    };
    for (const Case& c : cases) {
        // fromUtf8 keeps the clef and é as the right UTF-16 code units.
        QLabel label(QString::fromUtf8(c.label));
        EXPECT_EQ(c.operation(&label), c.expected) << c.name;
    }
}

TEST(LabelExtension, FontOverAUnitLetterKeepsTheText)
{
    QLabel label("12 h 5 m");
    QFont small = label.font();
    small.setPointSize(7);
    small.setBold(true);
    // In "12 h 5 m" the h is at 3 and the m at 7, the two positions checked as bold below.
    LabelExtension::setFont(&label, small, LabelExtension::rangeOfText(&label, "h"));
    LabelExtension::setFont(&label, small, LabelExtension::rangeOfText(&label, "m"));
    ASSERT_NE(LabelExtension::attributedText(&label), nullptr);
    EXPECT_EQ(LabelExtension::text(&label), "12 h 5 m");
    // An attribute moves the label to rich text while its plain text stays the same.
    EXPECT_EQ(label.textFormat(), Qt::RichText);
    const QTextDocument* document = LabelExtension::attributedText(&label);
    EXPECT_TRUE(formatAt(document, 3).font().bold());
    EXPECT_TRUE(formatAt(document, 7).font().bold());
    // Position 0 is the "1" and 5 is the "5", both outside the formatted ranges.
    EXPECT_FALSE(formatAt(document, 0).font().bold());
    EXPECT_FALSE(formatAt(document, 5).font().bold());
}

TEST(LabelExtension, AbsentRangesChangeNothing)
{
    QLabel label("12 h 5 m");
    // Each call gets an absent range, so none of them may create an attributed text or change the
    // label's format from its default AutoText.
    LabelExtension::setFont(&label, QFont(), LabelExtension::rangeOfText(&label, "x"));
    LabelExtension::setTextColor(&label, Qt::red, std::nullopt);
    LabelExtension::underline(&label, Qt::red, std::nullopt, false);
    LabelExtension::removeUnderline(&label, std::nullopt);
    EXPECT_EQ(LabelExtension::attributedText(&label), nullptr);
    EXPECT_EQ(label.text(), "12 h 5 m");
    EXPECT_EQ(label.textFormat(), Qt::AutoText);
}

TEST(LabelExtension, UnderlineByWordSkipsTheSpacesAndCanBeRemoved)
{
    QLabel label("one two three");
    // By word, so the spaces at 3 and 7 in "one two three" stay without an underline.
    LabelExtension::underline(&label, Qt::blue, LabelExtension::fullTextRange(&label), true);
    const QTextDocument* document = LabelExtension::attributedText(&label);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(formatAt(document, 0).underlineStyle(), QTextCharFormat::SingleUnderline);
    EXPECT_EQ(formatAt(document, 0).underlineColor(), QColor(Qt::blue));
    EXPECT_NE(formatAt(document, 3).underlineStyle(), QTextCharFormat::SingleUnderline);
    EXPECT_EQ(formatAt(document, 4).underlineStyle(), QTextCharFormat::SingleUnderline);

    // "two" is 4..6. Removing its underline leaves "three", starting at 8, underlined.
    LabelExtension::removeUnderline(&label, LabelExtension::rangeOfText(&label, "two"));
    document = LabelExtension::attributedText(&label);
    EXPECT_NE(formatAt(document, 4).underlineStyle(), QTextCharFormat::SingleUnderline);
    EXPECT_EQ(formatAt(document, 8).underlineStyle(), QTextCharFormat::SingleUnderline);
}

TEST(LabelExtension, APlainTextReplacesTheAttributedText)
{
    QLabel label("red");
    LabelExtension::setTextColor(&label, Qt::red, LabelExtension::fullTextRange(&label));
    ASSERT_NE(LabelExtension::attributedText(&label), nullptr);
    // A plain setText drops the attributed text.
    label.setText("plain again");
    EXPECT_EQ(LabelExtension::attributedText(&label), nullptr);
    EXPECT_EQ(LabelExtension::text(&label), "plain again");
    // Asked for a mutable document after setText, the label hands one back holding the current
    // plain text.
    EXPECT_EQ(LabelExtension::mutableAttributedText(&label)->toPlainText(), "plain again");
}
