#pragma once

#include <QColor>
#include <QFont>
#include <QTextCharFormat>
#include <memory>
#include <optional>

class QLabel;
class QTextDocument;

// Ranges in a label's text and character attributes over them. Ranges count UTF-16 code
// units of the label's plain text; searches are plain and case-sensitive and find the
// first occurrence. A label given attributed text shows it as rich text and keeps the
// document, so further attributes build on it; a later plain setText() replaces it.
class LabelExtension {
public:
    struct Range {
        int location = 0;
        int length = 0;
        bool operator==(const Range&) const = default;
    };
    using OptionalRange = std::optional<Range>;

    // The label's text without markup; empty when it has none.
    static QString text(const QLabel* label);

    static OptionalRange rangeOfText(const QLabel* label, const QString& s);
    static Range fullTextRange(const QLabel* label);
    static OptionalRange rangeAfterText(const QLabel* label, const QString& s);
    static OptionalRange rangeBeforeText(const QLabel* label, const QString& s);
    static OptionalRange rangeFromText(const QLabel* label, const QString& s);
    static OptionalRange rangeThroughText(const QLabel* label, const QString& s);
    static OptionalRange rangeBetween(const QLabel* label, const QString& a, const QString& b);
    static OptionalRange rangeFrom(const QLabel* label, const QString& a, const QString& b);

    // A copy of the label's attributed text, or a new one made of its plain text.
    static std::unique_ptr<QTextDocument> mutableAttributedText(const QLabel* label);
    static const QTextDocument* attributedText(const QLabel* label);
    static void setAttributedText(QLabel* label, const QTextDocument& document);

    // Each does nothing when the range is absent.
    static void addAttribute(QLabel* label, const QTextCharFormat& attribute, OptionalRange range);
    static void setFont(QLabel* label, const QFont& font, OptionalRange range);
    static void setTextColor(QLabel* label, const QColor& color, OptionalRange range);
    // By word, the spaces between words stay without a line.
    static void underline(QLabel* label, const QColor& color, OptionalRange range, bool byWord);
    static void removeUnderline(QLabel* label, OptionalRange range);
};
