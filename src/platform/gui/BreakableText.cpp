/*
 * Walks the text one word at a time and copies each run of whitespace unchanged. Only words wider
 * than width are rewritten: an invisible break pair goes after every separator, and before any
 * character that would push the current piece past width.
 */
#include "platform/gui/BreakableText.h"

QString withBreakableWords(const QString& text, const QFontMetrics& metrics, int width)
{
    // A zero width space, after a zero width non-joiner so that no ligature spans the break
    // (a ligature is never broken).
    const QString breakHere = QString(QChar(0x200C)) + QChar(0x200B);
    QString result;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        const QString word = text.mid(start, end - start);
        if (metrics.horizontalAdvance(word) <= width) {
            result += word;
        } else {
            QString piece;
            for (const QChar c : word) {
                // A low surrogate never starts a new piece, so a character outside the Basic
                // Multilingual Plane stays whole. Example: when 5 characters fit, "abcdefgh"
                // becomes "abcde", a break, then "fgh".
                if (!piece.isEmpty() && !c.isLowSurrogate() && metrics.horizontalAdvance(piece + c) > width) {
                    result += piece + breakHere;
                    piece.clear();
                }
                piece += c;
                // A separator closes its piece, so "a/b" becomes "a/", a break, then "b"; a
                // trailing separator also gets a break after it.
                if (c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')) {
                    result += piece + breakHere;
                    piece.clear();
                }
            }
            result += piece;
        }
        start = end;
        // The whitespace after the word is copied as it is, and the next word starts after it.
        while (start < text.size() && text[start].isSpace())
            result += text[start++];
    }
    return result;
}
