#pragma once

#include <QLabel>
#include <QString>

// What a label reads as: its text without the invisible places where a long word may break
// (platform/gui/BreakableText.h).
inline QString shownText(const QLabel* label)
{
    return QString(label->text()).remove(QChar(0x200B)).remove(QChar(0x200C));
}
