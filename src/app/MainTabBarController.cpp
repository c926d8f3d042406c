#include "app/MainTabBarController.h"

#include "app/PopupPlayerHost.h"
#include "audio/RecordService.h"
#include "audio/TuningManager.h"
#include "metronome/MetronomeViewController.h"
#include "model/DatabaseService.h"
#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/PopupBar.h"
#include "platform/gui/SplitView.h"
#include "sessions/SessionEmptyViewController.h"
#include "sessions/SessionViewController.h"
#include "sessions/SessionsNavigationController.h"
#include "sessions/SessionsViewController.h"
#include "settings/SettingsViewController.h"
#include "tuner/TunerToneGeneratorViewController.h"

#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString sessionsPage = QStringLiteral("Sessions");

class SharedRecorder : public MainTabBarController::Recorder {
public:
    bool toggleRecording() override { return RecordService::shared().toggleRecording(); }
    bool isRecording() const override { return RecordService::shared().state() != RecordState::off; }
    void setOnRecordComplete(std::function<void(const QString&)> completion) override
    {
        RecordService::shared().setOnRecordComplete(std::move(completion));
    }
};

} // namespace

MainTabBarController::MainTabBarController(QWidget* parent)
    : ViewController(parent)
    , tabs_(new QTabWidget(this))
    , defaultRecorder_(std::make_unique<SharedRecorder>())
    , recorder_(defaultRecorder_.get())
{
    setObjectName(QStringLiteral("mainTabBarController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
    tabs_->setTabPosition(QTabWidget::South);
    // The bar spans the window, so the black tab bar has no uncoloured stub beside the tabs.
    tabs_->setDocumentMode(true);
    addScreenTab(tr("Tuner"), [] { return new TunerToneGeneratorViewController; });
    addScreenTab(tr("Metronome"), [] { return new MetronomeViewController; });
    addScreenTab(tr("Recorder"), [this] { return makeRecorderScreen(); });
    // The settings form at the root of the tab's own navigation screen.
    addScreenTab(tr("Settings"), [] { return new NavigationController(new SettingsViewController); });
    connect(tabs_, &QTabWidget::currentChanged, this, &MainTabBarController::selectionChanged);
    // A click reaches the bar before it switches: the should-select rule decides first.
    tabs_->tabBar()->installEventFilter(this);
    // The first tab's screen exists from the start, as the window opens on it.
    screen(tunerTab);

    // The popup bar floats just above the tab bar; every tab's page keeps clear of it.
    popupBar_ = new PopupBar(this);
    connect(popupBar_, &PopupBar::visibleHeightChanged, this, [this](int height) {
        for (const TabPage& tab : std::as_const(tabList_))
            tab.page->layout()->setContentsMargins(0, 0, 0, height);
        placePopupBar();
    });
    popupHost_
        = std::make_unique<PopupPlayerHost>(*popupBar_, [](const SessionRef& session, std::function<void()> close) {
              auto* content = new SessionViewController(session, false, true);
              content->didSelectClose = close;
              content->didSelectAnalyze = close;
              return static_cast<ViewController*>(content);
          });
    popupHost_->observe();
    placePopupBar();
}

void MainTabBarController::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    placePopupBar();
}

void MainTabBarController::placePopupBar()
{
    const QWidget* bar = tabs_->tabBar();
    const int barTop = bar->isVisible() ? bar->mapTo(this, QPoint(0, 0)).y() : height();
    popupBar_->setGeometry(0, barTop - popupBar_->height(), width(), popupBar_->height());
    popupBar_->raise();
}

MainTabBarController::~MainTabBarController() = default;

void MainTabBarController::addScreenTab(const QString& title, ScreenFactory factory)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabList_.append(TabPage { page, std::move(factory), {} });
    tabs_->addTab(page, title);
}

QWidget* MainTabBarController::screen(int index)
{
    if (index < 0 || index >= tabList_.size())
        return nullptr;
    TabPage& tab = tabList_[index];
    if (!tab.screen && tab.factory) {
        tab.screen = tab.factory();
        tab.page->layout()->addWidget(tab.screen);
        // A layout shows a widget added to a visible page only on a later turn of the loop.
        tab.screen->show();
    }
    return tab.screen;
}

void MainTabBarController::setScreenFactory(int index, ScreenFactory factory)
{
    if (index < 0 || index >= tabList_.size() || tabList_[index].screen)
        return;
    tabList_[index].factory = std::move(factory);
}

QWidget* MainTabBarController::makeRecorderScreen()
{
    // The top of the library: a folder row that is never stored.
    auto top = std::make_shared<Session>();
    top->name = QStringLiteral("Sessions");
    top->id = newUniqueId<Session>();
    auto* list = store_ ? new SessionsViewController(top, Settings::shared().sessionSort, *store_)
                        : new SessionsViewController(top, Settings::shared().sessionSort);
    auto* navigation = new SessionsNavigationController(list);
    navigation->setRecordDelegate(this, this);
    sessionsNav_ = navigation;
    auto* split = new SplitView(navigation, new SessionEmptyViewController);
    split->setDelegate(navigation);
    split->setPlaceholderFactory([] { return new SessionEmptyViewController; });
    splitView_ = split;
    return split;
}

SessionsNavigationController* MainTabBarController::sessionsNav()
{
    screen(recorderTab);
    return sessionsNav_;
}

SplitView* MainTabBarController::recorderSplitView()
{
    screen(recorderTab);
    return splitView_;
}

int MainTabBarController::selectedIndex() const { return tabs_->currentIndex(); }

void MainTabBarController::setSelectedIndex(int index) { tabs_->setCurrentIndex(index); }

bool MainTabBarController::shouldSelectTab(int index)
{
    if (index == recorderTab && recorder().isRecording()) {
        stopRecordingFromTab();
        return false;
    }
    return true;
}

void MainTabBarController::setRecorder(Recorder* recorder) { recorder_ = recorder ? recorder : defaultRecorder_.get(); }

MainTabBarController::Recorder& MainTabBarController::recorder() const { return *recorder_; }

void MainTabBarController::startRecording()
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(QStringLiteral("Start Session"), sessionsPage));
    TuningManager::shared().resetHistory();
    if (!recorder().toggleRecording())
        return;
    // The musician goes back to the tuner or metronome used last.
    setSelectedIndex(previousTabIndex_);
    QPointer<MainTabBarController> self(this);
    recorder().setOnRecordComplete([self](const QString& id) {
        if (self)
            self->openRecordedSession(id);
    });
}

void MainTabBarController::stopRecordingFromTab()
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(QStringLiteral("Stop Session"), sessionsPage));
    recorder().toggleRecording();
}

void MainTabBarController::openRecordedSession(const QString& id)
{
    SessionStore& store = store_ ? *store_ : SessionStore::shared();
    SessionRef session = store.session(id);
    if (!session)
        return;
    auto* sessionScreen = new SessionViewController(session, true, false);
    QPointer<MainTabBarController> self(this);
    sessionScreen->didSelectRecordAgain = [self] {
        if (self)
            self->startRecording();
    };
    presentOnTopMostScreen(
        new NavigationController(sessionScreen), PresentationStyle::fullWindow(), true, {}, window());
}

ViewController* MainTabBarController::controller(QWidget* screen) { return qobject_cast<ViewController*>(screen); }

ViewController* MainTabBarController::selectedScreen() const
{
    const int index = tabs_->currentIndex();
    return index >= 0 && index < tabList_.size() ? controller(tabList_[index].screen) : nullptr;
}

void MainTabBarController::selectionChanged(int index)
{
    if (index == tunerTab || index == metronomeTab)
        previousTabIndex_ = index;
    ViewController* coming = controller(screen(index));
    if (!onScreen_ || index == appeared_)
        return;
    ViewController* leaving = appeared_ >= 0 ? controller(tabList_[appeared_].screen) : nullptr;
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

void MainTabBarController::viewWillAppear(bool animated)
{
    onScreen_ = true;
    appeared_ = tabs_->currentIndex();
    if (ViewController* coming = controller(screen(appeared_)))
        coming->beginAppearanceTransition(true, animated);
}

void MainTabBarController::viewDidAppear(bool)
{
    if (ViewController* coming = controller(screen(appeared_)))
        coming->endAppearanceTransition();
}

void MainTabBarController::viewWillDisappear(bool animated)
{
    onScreen_ = false;
    if (ViewController* leaving = appeared_ >= 0 ? controller(tabList_[appeared_].screen) : nullptr)
        leaving->beginAppearanceTransition(false, animated);
}

void MainTabBarController::viewDidDisappear(bool)
{
    if (ViewController* leaving = appeared_ >= 0 ? controller(tabList_[appeared_].screen) : nullptr)
        leaving->endAppearanceTransition();
    appeared_ = -1;
}

bool MainTabBarController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tabs_->tabBar() && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        const int index = tabs_->tabBar()->tabAt(press->position().toPoint());
        if (press->button() == Qt::LeftButton && index >= 0 && !shouldSelectTab(index))
            return true;
    }
    return ViewController::eventFilter(watched, event);
}
