#include "sessions/SessionsViewHeader.h"

#include "platform/gui/ThemeBinding.h"
#include "ui_SessionsViewHeader.h"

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
