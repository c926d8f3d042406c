#pragma once

#include <QFontMetrics>
#include <QString>

// A label breaks lines only between words, so a word wider than the label (a long path, a
// file name with dates in it) is cut off and, in a layout, widens the label past its place.
// This gives every word wider than `width` a place to break after each separator in it
// ("/", "-", "_", ".") and wherever a piece would still be wider; shorter words and the
// text's spaces stay as they are. The places are invisible characters: the text reads the
// same, and a line breaks there only when it must.
QString withBreakableWords(const QString& text, const QFontMetrics& metrics, int width);
