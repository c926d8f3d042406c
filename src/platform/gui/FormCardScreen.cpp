/*
 * Builds a card screen: a fixed navigation toolbar with one close action above the given form,
 * which fills the rest of the screen (a stretch fills it when there is no form). Triggering the
 * action only emits closeRequested. With a close icon, the action shows the icon recoloured to its
 * button's text colour. The screen tints it again whenever the button's palette or style changes,
 * using a flag to ignore the change events its own update may cause.
 */
#include "platform/gui/FormCardScreen.h"

#include "platform/Resources.h"
#include "platform/gui/ThemeBinding.h"

#include <QAction>
#include <QEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

FormCardScreen::FormCardScreen(QWidget* form, const QIcon& closeIcon, QWidget* parent)
    : ViewController(parent)
    , form_(form)
    , bar_(new QToolBar(this))
    , closeIcon_(closeIcon)
{
    setObjectName(QStringLiteral("formCardScreen"));
    ThemeBinding::backgroundColor(this, QStringLiteral("Global.backgroundColor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    bar_->setProperty("veltoroRole", "navigationBar");
    bar_->setMovable(false);
    bar_->setFloatable(false);
    bar_->setIconSize(QSize(24, 24));
    close_ = bar_->addAction(tr("Close"));
    close_->setObjectName(QStringLiteral("close"));
    close_->setToolTip(tr("Close"));
    connect(close_, &QAction::triggered, this, &FormCardScreen::closeRequested);
    layout->addWidget(bar_);
    if (!closeIcon_.isNull()) {
        if (QWidget* button = bar_->widgetForAction(close_)) {
            // The toolbar's widget for an action is a tool button, here set to show the image
            // alone.
            static_cast<QToolButton*>(button)->setToolButtonStyle(Qt::ToolButtonIconOnly);
            // The image follows the bar's text colour through theme changes.
            button->installEventFilter(this);
        }
        tintCloseIcon();
    }

    if (form) {
        form->setParent(this);
        layout->addWidget(form, 1);
    } else {
        layout->addStretch(1);
    }
}

QIcon FormCardScreen::closeImage()
{
    const QString path = Resources::path(QStringLiteral("close.svg"));
    // A missing resource gives a null icon, which makeCloseButton answers with the text instead.
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QToolButton* FormCardScreen::makeCloseButton(QWidget* parent)
{
    auto* close = new QToolButton(parent);
    close->setObjectName(QStringLiteral("close"));
    close->setAutoRaise(true);
    close->setToolTip(tr("Close"));
    const QIcon icon = closeImage();
    if (icon.isNull())
        close->setText(tr("Close"));
    else
        ThemeBinding::iconFollowsText(close, icon);
    return close;
}

bool FormCardScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Events that arrive while tintCloseIcon is running are ignored, so setting the icon cannot
    // start another tint.
    if (!tinting_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        tintCloseIcon();
    return ViewController::eventFilter(watched, event);
}

void FormCardScreen::tintCloseIcon()
{
    QWidget* button = bar_->widgetForAction(close_);
    // Nothing to tint without an image or before the bar has a widget for the action.
    if (closeIcon_.isNull() || !button)
        return;
    tinting_ = true;
    const QIcon tinted
        = ThemeBinding::tintedIcon(closeIcon_, bar_->iconSize(), button->palette().color(QPalette::ButtonText));
    close_->setIcon(tinted);
    tinting_ = false;
}

PresentationStyle settingsCardStyle(QSize presenterSize)
{
    // A presenter 360 by 800 gives min(344, 400) = 344 wide and 560 high; one 1000 wide is capped
    // at 400.
    const int width = std::min(presenterSize.width() - 16, 400);
    const int height = int(presenterSize.height() * 0.7);
    return PresentationStyle::modalCard(QSize(width, height), 10);
}
