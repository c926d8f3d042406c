#include "app/MainWindow.h"

#include "metronome/MetronomeViewController.h"
#include "model/DatabaseService.h"
#include "model/Settings.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/ViewController.h"
#include "sessions/SessionsViewController.h"
#include "tuner/TunerToneGeneratorViewController.h"

#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , tabs_(new QTabWidget(this))
{
    setWindowTitle(tr("Veltoro"));
    tabs_->setTabPosition(QTabWidget::South);
    // The bar spans the window, so the black tab bar has no uncoloured stub beside the tabs.
    tabs_->setDocumentMode(true);
    addScreenTab(tr("Tuner"), [] { return new TunerToneGeneratorViewController; });
    addScreenTab(tr("Metronome"), [] { return new MetronomeViewController; });
    addScreenTab(tr("Recorder"), [] {
        // The top of the library: a folder row that is never stored.
        auto top = std::make_shared<Session>();
        top->name = QStringLiteral("Sessions");
        top->id = newUniqueId<Session>();
        return new NavigationController(new SessionsViewController(top, Settings::shared().sessionSort));
    });
    addScreenTab(tr("Settings"), [] { return new QWidget; });
    setCentralWidget(tabs_);
    connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::selectionChanged);
    // The first tab's screen exists from the start, as the window opens on it.
    screen(0);
    // Opens at a phone's size; the window can be resized.
    resize(390, 844);
}

void MainWindow::addScreenTab(const QString& title, ScreenFactory factory)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabList_.append(Tab { page, std::move(factory), {} });
    tabs_->addTab(page, title);
}

QWidget* MainWindow::screen(int index)
{
    if (index < 0 || index >= tabList_.size())
        return nullptr;
    Tab& tab = tabList_[index];
    if (!tab.screen && tab.factory) {
        tab.screen = tab.factory();
        tab.page->layout()->addWidget(tab.screen);
        // A layout shows a widget added to a visible page only on a later turn of the loop.
        tab.screen->show();
    }
    return tab.screen;
}

void MainWindow::setScreenFactory(int index, ScreenFactory factory)
{
    if (index < 0 || index >= tabList_.size() || tabList_[index].screen)
        return;
    tabList_[index].factory = std::move(factory);
}

ViewController* MainWindow::controller(QWidget* screen) { return qobject_cast<ViewController*>(screen); }

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Restoring a minimised window is not an appearance.
    if (shown_)
        return;
    shown_ = true;
    selectionChanged(tabs_->currentIndex());
}

void MainWindow::selectionChanged(int index)
{
    if (!shown_ || index == appeared_)
        return;
    ViewController* leaving = appeared_ >= 0 ? controller(tabList_[appeared_].screen) : nullptr;
    ViewController* coming = controller(screen(index));
    appeared_ = index;
    if (leaving)
        leaving->beginAppearanceTransition(false, false);
    if (coming)
        coming->beginAppearanceTransition(true, false);
    if (leaving)
        leaving->endAppearanceTransition();
    if (coming)
        coming->endAppearanceTransition();
}
