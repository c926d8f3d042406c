/*
 * Keeps one shared record of the status bar request; each setter stores a changed value and
 * announces it, and ignores a repeat.
 */
#include "platform/gui/StatusBarAppearance.h"

StatusBarAppearance& StatusBarAppearance::shared()
{
    // Created on the first call; every later call returns the same object.
    static StatusBarAppearance* instance = new StatusBarAppearance;
    return *instance;
}

void StatusBarAppearance::setHidden(bool hidden)
{
    if (hidden == hidden_)
        return;
    hidden_ = hidden;
    emit hiddenChanged(hidden);
}

void StatusBarAppearance::setStyle(const QString& style)
{
    if (style == style_)
        return;
    style_ = style;
    emit styleChanged(style);
}
