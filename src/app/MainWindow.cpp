#include "app/MainWindow.h"

#include "app/MainTabBarController.h"

#include <QShowEvent>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , tabBarController_(new MainTabBarController(this))
{
    setWindowTitle(tr("Veltoro"));
    setCentralWidget(tabBarController_);
    tabBarController_->installEventFilter(this);
    // Opens at a phone's size; the window can be resized.
    resize(390, 844);
}

QTabWidget* MainWindow::tabs() const { return tabBarController_->tabs(); }

QWidget* MainWindow::screen(int index) { return tabBarController_->screen(index); }

void MainWindow::setScreenFactory(int index, ScreenFactory factory)
{
    tabBarController_->setScreenFactory(index, std::move(factory));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The tabs appear when they are first on screen: kept aside while onboarding shows,
    // they are not there for the musician yet. Restoring a minimised window is no
    // appearance either.
    if (watched == tabBarController_ && event->type() == QEvent::Show && !shown_) {
        shown_ = true;
        tabBarController_->beginAppearanceTransition(true, false);
        tabBarController_->endAppearanceTransition();
    }
    return QMainWindow::eventFilter(watched, event);
}
