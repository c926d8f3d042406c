/*
 * Keeps a label's attributed text as a named QTextDocument child of the label, next to the HTML
 * that was set on it. storedDocument trusts that child only while the label's text still equals
 * that HTML. The range helpers search the plain text. The attribute setters all go through
 * mergeOverRange: copy the document, merge a character format over the clamped range, then store
 * the copy back with setAttributedText.
 */
#include "ui/LabelExtension.h"

#include <QLabel>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

namespace {

constexpr const char* documentName = "veltoroAttributedText";
constexpr const char* shownHtmlProperty = "veltoroAttributedHtml";

// The stored document, when it is still what the label shows.
QTextDocument* storedDocument(const QLabel* label)
{
    auto* document = label->findChild<QTextDocument*>(QLatin1String(documentName), Qt::FindDirectChildrenOnly);
    // Any other setText since then leaves text() differing from the stored HTML, so the old
    // document is ignored.
    if (!document || label->property(shownHtmlProperty).toString() != label->text())
        return nullptr;
    return document;
}

void applyFormat(QTextDocument& document, int from, int to, const QTextCharFormat& format)
{
    QTextCursor cursor(&document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
}

void mergeOverRange(QLabel* label, const LabelExtension::Range& range, const QTextCharFormat& format, bool byWord)
{
    std::unique_ptr<QTextDocument> document = LabelExtension::mutableAttributedText(label);
    // characterCount counts the final paragraph separator, hence the -1: for "Hello world" (11
    // characters) a range {6, 10} ends at 11 and starts at 6.
    const int end = std::min(range.location + range.length, document->characterCount() - 1);
    // start never passes end, so a range lying past the text formats nothing.
    const int start = std::clamp(range.location, 0, std::max(0, end));
    if (!byWord) {
        applyFormat(*document, start, end, format);
    } else {
        const QString plain = document->toPlainText();
        int wordStart = -1;
        // The loop runs one past the last character so a word touching end is still closed: over
        // "ab cd" the format goes on [0, 2) and [3, 5).
        for (int i = start; i <= end; ++i) {
            const bool inWord = i < end && !plain.at(i).isSpace();
            if (inWord && wordStart < 0)
                wordStart = i;
            if (!inWord && wordStart >= 0) {
                applyFormat(*document, wordStart, i, format);
                wordStart = -1;
            }
        }
    }
    LabelExtension::setAttributedText(label, *document);
}

} // namespace

QString LabelExtension::text(const QLabel* label)
{
    if (const QTextDocument* document = storedDocument(label))
        return document->toPlainText();
    return label->text();
}

LabelExtension::OptionalRange LabelExtension::rangeOfText(const QLabel* label, const QString& s)
{
    // Only the first occurrence counts; an empty s is found at 0 with length 0.
    const int found = int(text(label).indexOf(s, 0, Qt::CaseSensitive));
    if (found < 0)
        return std::nullopt;
    return Range { found, int(s.size()) };
}

LabelExtension::Range LabelExtension::fullTextRange(const QLabel* label)
{
    return Range { 0, int(text(label).size()) };
}

LabelExtension::OptionalRange LabelExtension::rangeAfterText(const QLabel* label, const QString& s)
{
    const OptionalRange found = rangeOfText(label, s);
    if (!found)
        return std::nullopt;
    // When s ends the text the range is empty but still present.
    const int end = found->location + found->length;
    return Range { end, int(text(label).size()) - end };
}

LabelExtension::OptionalRange LabelExtension::rangeBeforeText(const QLabel* label, const QString& s)
{
    const OptionalRange found = rangeOfText(label, s);
    if (!found)
        return std::nullopt;
    return Range { 0, found->location };
}

LabelExtension::OptionalRange LabelExtension::rangeFromText(const QLabel* label, const QString& s)
{
    const OptionalRange found = rangeOfText(label, s);
    if (!found)
        return std::nullopt;
    return Range { found->location, int(text(label).size()) - found->location };
}

LabelExtension::OptionalRange LabelExtension::rangeThroughText(const QLabel* label, const QString& s)
{
    const OptionalRange found = rangeOfText(label, s);
    if (!found)
        return std::nullopt;
    return Range { 0, found->location + found->length };
}

LabelExtension::OptionalRange LabelExtension::rangeBetween(const QLabel* label, const QString& a, const QString& b)
{
    // Both strings are searched from the start independently, so a b that first occurs before a
    // fails even if another b follows.
    const OptionalRange first = rangeOfText(label, a), second = rangeOfText(label, b);
    if (!first || !second)
        return std::nullopt;
    const int start = first->location + first->length;
    // b must start strictly after a ends: in "C (D) E", between "(" and ")" is {3, 1}, and nothing
    // between them gives nullopt.
    if (second->location <= start)
        return std::nullopt;
    return Range { start, second->location - start };
}

LabelExtension::OptionalRange LabelExtension::rangeFrom(const QLabel* label, const QString& a, const QString& b)
{
    const OptionalRange first = rangeOfText(label, a), second = rangeOfText(label, b);
    if (!first || !second)
        return std::nullopt;
    const int end = second->location + second->length;
    // Here a and b may overlap; only an a starting at or after b's end fails.
    if (first->location >= end)
        return std::nullopt;
    return Range { first->location, end - first->location };
}

std::unique_ptr<QTextDocument> LabelExtension::mutableAttributedText(const QLabel* label)
{
    if (const QTextDocument* document = storedDocument(label))
        return std::unique_ptr<QTextDocument>(document->clone());
    // The caller owns the returned document; edits reach the label only through setAttributedText.
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(label->font());
    document->setDocumentMargin(0);
    document->setPlainText(label->text());
    return document;
}

const QTextDocument* LabelExtension::attributedText(const QLabel* label) { return storedDocument(label); }

void LabelExtension::setAttributedText(QLabel* label, const QTextDocument& document)
{
    // The previous document is deleted before the copy is added, so the label keeps one such
    // child.
    delete label->findChild<QTextDocument*>(QLatin1String(documentName), Qt::FindDirectChildrenOnly);
    // The clone is parented to the label, which owns it from here on.
    QTextDocument* kept = document.clone(label);
    kept->setObjectName(QLatin1String(documentName));
    const QString html = kept->toHtml();
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    // Recorded after setText so storedDocument finds text() and this property equal.
    label->setProperty(shownHtmlProperty, html);
}

void LabelExtension::addAttribute(QLabel* label, const QTextCharFormat& attribute, OptionalRange range)
{
    if (range)
        mergeOverRange(label, *range, attribute, false);
}

void LabelExtension::setFont(QLabel* label, const QFont& font, OptionalRange range)
{
    QTextCharFormat format;
    // FontPropertiesAll makes every property of font override the range's font, not just the ones
    // set explicitly.
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    addAttribute(label, format, range);
}

void LabelExtension::setTextColor(QLabel* label, const QColor& color, OptionalRange range)
{
    QTextCharFormat format;
    format.setForeground(color);
    addAttribute(label, format, range);
}

void LabelExtension::underline(QLabel* label, const QColor& color, OptionalRange range, bool byWord)
{
    if (!range)
        return;
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    format.setUnderlineColor(color);
    mergeOverRange(label, *range, format, byWord);
}

void LabelExtension::removeUnderline(QLabel* label, OptionalRange range)
{
    if (!range)
        return;
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::NoUnderline);
    mergeOverRange(label, *range, format, false);
}
