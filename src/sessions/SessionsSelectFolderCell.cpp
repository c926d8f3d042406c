/*
 * Draws a folder row by hand: a tinted folder icon, vertically centred at the left, then a bold
 * 17-pixel title above a 12-pixel subtitle, both placed in `resizeEvent`. The icon is redrawn
 * through the theme binding with the bound colour, and the labels follow the same theme colour.
 */
#include "sessions/SessionsSelectFolderCell.h"

#include "platform/gui/ThemeBinding.h"
#include "platform/gui/ThemeManager.h"
#include "sessions/SessionImages.h"

#include <QLabel>

namespace {
constexpr int margin = 16;
constexpr int gap = 14;
}

SessionsSelectFolderCell::SessionsSelectFolderCell(QWidget* parent)
    : TableViewCell(parent)
    , iconView_(new QLabel(this))
{
    iconView_->setObjectName(QStringLiteral("iconView"));
    iconView_->setFixedSize(iconSize, iconSize);
    iconView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont titleFont = textLabel()->font();
    titleFont.setPixelSize(17);
    titleFont.setBold(true);
    textLabel()->setFont(titleFont);
    QFont subtitleFont = detailTextLabel()->font();
    subtitleFont.setPixelSize(12);
    subtitleFont.setBold(false);
    detailTextLabel()->setFont(subtitleFont);
    ThemeBinding::textColor(textLabel(), QStringLiteral("Global.textColor"));
    ThemeBinding::textColor(detailTextLabel(), QStringLiteral("Global.textColor"));
    ThemeManager::shared().bindColor(iconView_, QStringLiteral("tintColor"), QStringLiteral("Global.textColor"),
        [this](const QColor& color) { showIcon(color); });
    // If the binding has not drawn an icon yet, an untinted one is drawn so the cell never shows
    // blank.
    if (iconView_->pixmap().isNull())
        showIcon(QColor());
    setAutoFillBackground(false);
}

void SessionsSelectFolderCell::showIcon(const QColor& tint)
{
    // An invalid colour passes nullopt, leaving the image untinted.
    iconView_->setPixmap(SessionImages::image(QStringLiteral("icon_folder"), QSize(iconSize, iconSize),
        tint.isValid() ? std::optional<QColor>(tint) : std::nullopt));
}

void SessionsSelectFolderCell::resizeEvent(QResizeEvent* event)
{
    TableViewCell::resizeEvent(event);
    iconView_->move(margin, (height() - iconSize) / 2);
    // The text starts after the margin, the icon and the gap, at 16 + iconSize + 14, and keeps 16
    // points free on the right.
    const int left = margin + iconSize + gap;
    const int width = qMax(0, this->width() - left - margin);
    const int half = height() / 2;
    textLabel()->setGeometry(left, 0, width, half);
    // The title takes the top half and the subtitle starts 2 pixels below the midline; at a height
    // of 60, the title spans 0–30 and the subtitle spans 32–60.
    detailTextLabel()->setGeometry(left, half + 2, width, height() - half - 2);
}
