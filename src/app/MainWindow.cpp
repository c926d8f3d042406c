#include "app/MainWindow.h"

#include "app/MainTabBarController.h"

#include <QShowEvent>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , tabBarController_(new MainTabBarController(this))
{
    setWindowTitle(tr("Veltoro"));
    setCentralWidget(tabBarController_);
    // Opens at a phone's size; the window can be resized.
    resize(390, 844);
}

QTabWidget* MainWindow::tabs() const { return tabBarController_->tabs(); }

QWidget* MainWindow::screen(int index) { return tabBarController_->screen(index); }

void MainWindow::setScreenFactory(int index, ScreenFactory factory)
{
    tabBarController_->setScreenFactory(index, std::move(factory));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Restoring a minimised window is not an appearance.
    if (shown_)
        return;
    shown_ = true;
    tabBarController_->beginAppearanceTransition(true, false);
    tabBarController_->endAppearanceTransition();
}
