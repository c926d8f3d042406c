#include "sessions/SessionsViewHeader.h"

#include "platform/gui/ThemeBinding.h"
#include "ui_SessionsViewHeader.h"

#include <QResizeEvent>

SessionsViewHeader::SessionsViewHeader(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::SessionsViewHeader)
{
    ui_->setupUi(this);
    titleLabel = ui_->titleLabel;
    sortButton = ui_->sortButton;
    fileCountLabel = ui_->fileCountLabel;
    separatorView = ui_->separatorView;
    const QString text = QStringLiteral("Global.textColor");
    ThemeBinding::textColor(titleLabel, text);
    ThemeBinding::textColor(fileCountLabel, text);
    ThemeBinding::textColor(sortButton, text);
    ThemeBinding::backgroundColor(separatorView, text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

SessionsViewHeader::~SessionsViewHeader() { delete ui_; }

int SessionsViewHeader::fittingHeight(int width) const
{
    // Not the size hint: a word-wrapping label's hint guesses a width of its own and may
    // count two lines where one fits, which left the header taller after a sort change.
    QLayout* contents = layout();
    return contents->hasHeightForWidth() ? contents->totalHeightForWidth(width) : sizeHint().height();
}

void SessionsViewHeader::fitHeight()
{
    const int height = fittingHeight(width());
    if (height != this->height())
        resize(width(), height);
}

void SessionsViewHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        fitHeight();
}
