/*
 * Builds a designer form, which this controller owns through a raw pointer and deletes in its
 * destructor. viewDidLoad binds its background to the theme's cell background colour, and its tint
 * and both labels' text to the theme's table background colour, so they follow theme changes.
 */
#include "sessions/SessionEmptyViewController.h"

#include "platform/gui/ThemeBinding.h"
#include "ui_SessionEmptyViewController.h"

SessionEmptyViewController::SessionEmptyViewController(QWidget* parent)
    : ViewController(parent)
    , ui_(new Ui::SessionEmptyViewController)
{
    ui_->setupUi(this);
}

SessionEmptyViewController::~SessionEmptyViewController() { delete ui_; }

void SessionEmptyViewController::viewDidLoad()
{
    ThemeBinding::backgroundColor(this, QStringLiteral("TableView.cellBackgroundColor"));
    ThemeBinding::tintColor(this, QStringLiteral("TableView.backgroundColor"));
    ThemeBinding::textColor(ui_->titleLabel, QStringLiteral("TableView.backgroundColor"));
    ThemeBinding::textColor(ui_->messageLabel, QStringLiteral("TableView.backgroundColor"));
}
