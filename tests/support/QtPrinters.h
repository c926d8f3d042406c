#pragma once

#include <QRect>
#include <QString>
#include <ostream>

// GoogleTest prints a QString in a failure message as its text in quotes.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// A rectangle as x,y widthxheight.
inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height();
}
