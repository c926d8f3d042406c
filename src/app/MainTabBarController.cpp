#include "app/MainTabBarController.h"

#include "app/PopupPlayerHost.h"
#include "audio/MetronomeManager.h"
#include "audio/PatchMessages.h"
#include "audio/PdNumbers.h"
#include "audio/RecordService.h"
#include "audio/TuningManager.h"
#include "metronome/MetronomeViewController.h"
#include "model/DatabaseService.h"
#include "model/NotificationCenter.h"
#include "model/NotificationName.h"
#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "platform/DesktopAppearance.h"
#include "platform/Resources.h"
#include "platform/ScreenSaverInhibitor.h"
#include "platform/gui/ApplicationEvents.h"
#include "platform/gui/ColorUtilities.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/PopupBar.h"
#include "platform/gui/ScheduledAnimation.h"
#include "platform/gui/SplitView.h"
#include "platform/gui/SvgImage.h"
#include "platform/gui/ThemeManager.h"
#include "sessions/SessionEmptyViewController.h"
#include "sessions/SessionViewController.h"
#include "sessions/SessionsNavigationController.h"
#include "sessions/SessionsViewController.h"
#include "settings/SettingsViewController.h"
#include "tuner/TunerToneGeneratorViewController.h"
#include "ui/VeltoroThemeManager.h"

#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <chrono>

namespace {

const QString sessionsPage = QStringLiteral("Sessions");
const QString mainPage = QStringLiteral("Main");
constexpr auto flashDuration = std::chrono::milliseconds(100);
constexpr double flashLightening = 0.15;
constexpr int tabIconPoints = 28;
const char* const pulseName = "animateOpacity";

// Icon-only tabs that share the bar's width equally.
class SpanningTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        const QWidget* container = parentWidget();
        if (count() > 0 && container)
            size.setWidth(std::max(size.width() / 2, container->width() / count()));
        return size;
    }

    // The style puts a tab's icon where its title would begin; these tabs have no
    // titles, so each icon is drawn in the middle of its tab instead.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        for (int index = 0; index < count(); ++index) {
            QStyleOptionTab option;
            initStyleOption(&option, index);
            const QIcon icon = option.icon;
            option.icon = QIcon();
            painter.drawControl(QStyle::CE_TabBarTab, option);
            QRect place(QPoint(), iconSize());
            place.moveCenter(tabRect(index).center());
            icon.paint(
                &painter, place, Qt::AlignCenter, QIcon::Normal, index == currentIndex() ? QIcon::On : QIcon::Off);
        }
    }
};

class MainTabWidget : public QTabWidget {
public:
    explicit MainTabWidget(QWidget* parent)
        : QTabWidget(parent)
    {
        setTabBar(new SpanningTabBar(this));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The tabs' widths follow this width: the bar lays its tabs out again.
        tabBar()->setIconSize(tabBar()->iconSize());
        QTabWidget::resizeEvent(event);
    }
};

// A drawing of ours from the resources' images, at the tab icons' size; one-colour
// drawings take the tint when one is given.
QPixmap tabImage(const QString& name, std::optional<QColor> tint, qreal pixelRatio)
{
    return SvgImage::render(name, QSize(tabIconPoints, tabIconPoints), tint, pixelRatio);
}

// White when selected, dimmed otherwise, as the bar's tab texts would be.
QIcon tabIcon(const QString& name, qreal pixelRatio)
{
    QIcon icon;
    icon.addPixmap(tabImage(name, QColor(255, 255, 255, 140), pixelRatio), QIcon::Normal, QIcon::Off);
    icon.addPixmap(tabImage(name, QColor(Qt::white), pixelRatio), QIcon::Normal, QIcon::On);
    return icon;
}

class SharedRecorder : public MainTabBarController::Recorder {
public:
    ~SharedRecorder() override
    {
        QObject::disconnect(stateConnection_);
        QObject::disconnect(finishingConnection_);
    }
    bool toggleRecording() override { return RecordService::shared().toggleRecording(); }
    bool isRecording() const override { return RecordService::shared().state() != RecordState::off; }
    bool isFinishing() const override { return RecordService::shared().isFinishing(); }
    void setOnRecordComplete(std::function<void(const QString&)> completion) override
    {
        RecordService::shared().setOnRecordComplete(std::move(completion));
    }
    void setOnStateChange(std::function<void()> changed) override
    {
        QObject::disconnect(stateConnection_);
        QObject::disconnect(finishingConnection_);
        stateConnection_ = QObject::connect(
            &RecordService::shared(), &RecordService::stateChanged, [changed](RecordState) { changed(); });
        finishingConnection_ = QObject::connect(
            &RecordService::shared(), &RecordService::finishingChanged, [changed](bool) { changed(); });
    }

private:
    QMetaObject::Connection stateConnection_;
    QMetaObject::Connection finishingConnection_;
};

// One step of a wheel without pixel precision: 15 degrees, in eighths of a degree.
constexpr int wheelStep = 120;

} // namespace

MainTabBarController::MainTabBarController(QWidget* parent)
    : ViewController(parent)
    , tabs_(new MainTabWidget(this))
    , defaultRecorder_(std::make_unique<SharedRecorder>())
    , recorder_(defaultRecorder_.get())
    , scheduler_(&Scheduler::main())
{
    // The idle timer off: the screen stays on while the window is on screen.
    keepScreenAwake(ApplicationEvents::shared(), ScreenSaverInhibitor::shared(), this);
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
    setTabImages();
    setBarTint(QColor(Qt::black));
    connect(tabs_, &QTabWidget::currentChanged, this, &MainTabBarController::selectionChanged);
    // A click or the wheel reaches the bar before it switches, and Ctrl+Tab the container:
    // the should-select rule decides first.
    tabs_->tabBar()->installEventFilter(this);
    tabs_->installEventFilter(this);
    // Keys would pass the should-select rule by: the bar is worked by clicks only.
    tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);
    // The first tab's screen exists from the start, as the window opens on it.
    screen(tunerTab);

    // The popup bar floats just above the tab bar; every tab's page keeps clear of it.
    popupBar_ = new PopupBar(this);
    connect(popupBar_, &PopupBar::visibleHeightChanged, this, [this](int height) {
        popupBarRoom_ = height;
        for (const TabPage& tab : std::as_const(tabList_))
            tab.page->layout()->setContentsMargins(0, 0, 0, height);
        // The recorder's page ends above the bar already: its strip needs rise no further.
        if (sessionsNav_)
            sessionsNav_->setPopupBarRoom(height);
        placePopupBar();
    });
    popupHost_
        = std::make_unique<PopupPlayerHost>(*popupBar_, [](const SessionRef& session, std::function<void()> close) {
              auto* content = new SessionViewController(session, false, true);
              content->didSelectClose = close;
              content->didSelectAnalyze = close;
              return static_cast<ViewController*>(content);
          });
    QPointer<MainTabBarController> self(this);
    analyzeObserver_ = NotificationCenter::defaultCenter().addObserver(
        NotificationName::didSelectAnalyzeSession, [self](const Notification& notification) {
            if (self)
                self->didSelectAnalyzeSessionWithNotfication(notification);
        });
    placePopupBar();

    // For the rest of the process, as the metronome screen does.
    MetronomeManager::shared().listen(patch::metronome::downbeat, this,
        [this](float value, const std::string& source) { receiveFloat(value, source); });
    setDesktopAppearance(&DesktopAppearance::shared());
    setRecorder(nullptr);
}

void MainTabBarController::setTabImages()
{
    QTabBar* bar = tabs_->tabBar();
    bar->setIconSize(QSize(tabIconPoints, tabIconPoints));
    bar->setExpanding(true);
    bar->setDrawBase(false);
    const QString names[] = { QStringLiteral("tab_tuner"), QStringLiteral("tab_metronome"),
        QStringLiteral("tab_recorder"), QStringLiteral("tab_settings") };
    const QString hints[] = { tr("Tuner"), tr("Metronome"), tr("Recorder"), tr("Settings") };
    for (int index = 0; index < tabs_->count(); ++index) {
        // No titles in either state; the name stays as a hint for the pointer and readers.
        tabs_->setTabText(index, QString());
        tabs_->setTabToolTip(index, hints[index]);
        tabs_->tabBar()->setAccessibleTabName(index, hints[index]);
        tabs_->setTabIcon(index, tabIcon(names[index], devicePixelRatioF()));
    }
    recorderImage_ = names[recorderTab];
}

void MainTabBarController::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    placePopupBar();
}

void MainTabBarController::placePopupBar()
{
    placeRecorderIcon();
    const QWidget* bar = tabs_->tabBar();
    const int barTop = bar->isVisible() ? bar->mapTo(this, QPoint(0, 0)).y() : height();
    popupBar_->setGeometry(0, barTop - popupBar_->height(), width(), popupBar_->height());
    popupBar_->raise();
}

MainTabBarController::~MainTabBarController() { analyzeObserver_.dispose(); }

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

TunerToneGeneratorViewController* MainTabBarController::tunerToneGeneratorVC()
{
    return qobject_cast<TunerToneGeneratorViewController*>(screen(tunerTab));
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
    navigation->setPopupBarRoom(popupBarRoom_);
    navigation->setSavingRecording(recorder().isFinishing());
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

bool MainTabBarController::chooseTab(int index)
{
    if (index < 0 || index >= tabs_->count() || !shouldSelectTab(index))
        return false;
    setSelectedIndex(index);
    didSelectTab(index);
    return true;
}

bool MainTabBarController::chooseByWheel(QWheelEvent* event)
{
    const QPoint turn = event->angleDelta();
    // A wheel turned sideways counts as one turned up or down.
    const int delta = std::abs(turn.y()) >= std::abs(turn.x()) ? turn.y() : turn.x();
    wheelTurn_ += delta;
    if (std::abs(wheelTurn_) < wheelStep)
        return true;
    // Up or left goes to the tab before, as the bar itself would; no wrapping round.
    const int target = selectedIndex() + (wheelTurn_ > 0 ? -1 : 1);
    wheelTurn_ = 0;
    if (target >= 0 && target < tabs_->count())
        chooseTab(target);
    return true;
}

void MainTabBarController::setRecorder(Recorder* recorder)
{
    recorder_ = recorder ? recorder : defaultRecorder_.get();
    QPointer<MainTabBarController> self(this);
    recorder_->setOnStateChange([self] {
        if (self)
            self->followRecorder();
    });
    followRecorder();
}

void MainTabBarController::followRecorder()
{
    const bool recording = recorder().isRecording();
    const QString image = recording ? QStringLiteral("tab_recording") : QStringLiteral("tab_recorder");
    if (image != recorderImage_)
        setRecorderImage(image);
    if (sessionsNav_)
        sessionsNav_->setSavingRecording(recorder().isFinishing());
}

MainTabBarController::Recorder& MainTabBarController::recorder() const { return *recorder_; }

void MainTabBarController::startRecording()
{
    // The recorder tab can be shown while a take runs (a quick action, a session screen's
    // "record again"): pressing the strip then stops the take, as the tab would.
    if (recorder().isRecording()) {
        stopRecordingFromTab();
        return;
    }
    VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(QStringLiteral("Start Session"), sessionsPage));
    TuningManager::shared().resetHistory();
    if (!recorder().toggleRecording()) {
        followRecorder();
        return;
    }
    // The musician goes back to the tuner or metronome used last.
    setSelectedIndex(previousTabIndex_);
    followRecorder();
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
    followRecorder();
}

void MainTabBarController::setRecorderImage(const QString& name)
{
    recorderImage_ = name;
    delete recordingIcon_.data();
    if (name == QLatin1String("tab_recorder")) {
        tabs_->setTabIcon(recorderTab, tabIcon(name, devicePixelRatioF()));
        return;
    }
    // Drawn in its own colours, over the tab, so that its opacity can pulse on its own.
    tabs_->setTabIcon(recorderTab, QIcon());
    auto* icon = new QLabel(tabs_->tabBar());
    icon->setObjectName(QStringLiteral("recordingTabIcon"));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setPixmap(tabImage(name, std::nullopt, devicePixelRatioF()));
    icon->setFixedSize(tabIconPoints, tabIconPoints);
    auto* opacity = new QGraphicsOpacityEffect(icon);
    icon->setGraphicsEffect(opacity);
    recordingIcon_ = icon;
    placeRecorderIcon();
    icon->show();

    // 0.1 to 1 over 0.5 s and back, eased at both ends, for as long as the icon lives.
    auto* pulse = new QSequentialAnimationGroup(icon);
    pulse->setObjectName(QString::fromLatin1(pulseName));
    for (const auto& [from, to] : { std::pair { 0.1, 1.0 }, std::pair { 1.0, 0.1 } }) {
        auto* half = new QPropertyAnimation(opacity, "opacity", pulse);
        half->setStartValue(from);
        half->setEndValue(to);
        half->setDuration(500);
        half->setEasingCurve(QEasingCurve::InOutSine);
        pulse->addAnimation(half);
    }
    pulse->setLoopCount(-1);
    startAnimation(pulse, *scheduler_);
}

QAbstractAnimation* MainTabBarController::recorderPulse() const
{
    return recordingIcon_ ? recordingIcon_->findChild<QAbstractAnimation*>(QString::fromLatin1(pulseName)) : nullptr;
}

void MainTabBarController::placeRecorderIcon()
{
    if (!recordingIcon_)
        return;
    const QRect tab = tabs_->tabBar()->tabRect(recorderTab);
    QRect icon(QPoint(), recordingIcon_->size());
    icon.moveCenter(tab.center());
    recordingIcon_->setGeometry(icon);
}

void MainTabBarController::openRecordedSession(const QString& id)
{
    SessionStore& store = store_ ? *store_ : SessionStore::shared();
    SessionRef session = store.session(id);
    if (!session)
        return;
    auto* sessionScreen = new SessionViewController(session, true, false);
    sessionScreen->setClock(*scheduler_);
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

void MainTabBarController::didSelectTab(int index)
{
    const char* shown = nullptr;
    switch (index) {
    case tunerTab:
        shown = "Show Tuner";
        previousTabIndex_ = tunerTab;
        break;
    case metronomeTab:
        shown = "Show Metronome";
        previousTabIndex_ = metronomeTab;
        break;
    case settingsTab:
        shown = "Show Settings";
        break;
    default:
        break;
    }
    if (shown)
        VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(QString::fromLatin1(shown), mainPage));
}

void MainTabBarController::didSelectAnalyzeSessionWithNotfication(const Notification& notification)
{
    showPlayer(notification);
}

void MainTabBarController::showPlayer(const Notification& notification) { popupHost_->showPlayer(notification); }

void MainTabBarController::setScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }

void MainTabBarController::receiveFloat(float value, const std::string& source)
{
    if (source != patch::metronome::downbeat)
        return;
    const std::optional<int> beat = wholeBeat(value);
    if (!beat)
        return;
    // Queued on the tab bar: dropped if it is gone by then.
    QMetaObject::invokeMethod(
        this, [this, beat = *beat] { flashTabBar(beat); }, Qt::QueuedConnection);
}

void MainTabBarController::flashTabBar(int downbeat)
{
    const Settings& settings = Settings::shared();
    // With location 1 only the metronome screen flashes.
    if (!settings.bMetronomeFlash.value() || settings.metronomeFlashLocation == 1)
        return;
    const QString keyPath = downbeat == 1 && settings.bAccentBeatOne ? QStringLiteral("Tuner.targetTuneColor")
                                                                     : QStringLiteral("Global.tintColor");
    std::optional<QColor> colour;
    if (const std::optional<QColor> themed = ThemeManager::shared().color(keyPath))
        colour = lightenedColor(*themed, flashLightening);
    setBarTint(colour);
    flashEnd_.dispose();
    QPointer<MainTabBarController> self(this);
    flashEnd_ = scheduler_->schedule(flashDuration, [self] {
        if (self)
            self->setBarTint(QColor(Qt::black));
    });
}

void MainTabBarController::setBarTint(std::optional<QColor> tint)
{
    barTint_ = tint;
    // The application's style sheet makes the bar black; a tint is laid over it here.
    QString sheet;
    if (tint)
        sheet = QStringLiteral("QTabBar, QTabBar::tab { background-color: %1; }").arg(tint->name(QColor::HexArgb));
    tabs_->tabBar()->setStyleSheet(sheet);
}

void MainTabBarController::setDesktopAppearance(DesktopAppearance* appearance)
{
    disconnect(appearanceConnection_);
    appearance_ = appearance;
    if (appearance)
        appearanceConnection_ = connect(appearance, &DesktopAppearance::interfaceStyleChanged, this,
            [this](InterfaceStyle) { updateThemeForTraitCollection(); });
}

void MainTabBarController::updateThemeForTraitCollection()
{
    if (!appearance_ || !Settings::shared().bThemeAuto)
        return;
    VeltoroThemeManager::followDeviceAppearance(appearance_->interfaceStyle());
}

void MainTabBarController::keepScreenAwake(ApplicationEvents& events, ScreenSaverInhibitor& inhibitor, QObject* context)
{
    QPointer<ScreenSaverInhibitor> held(&inhibitor);
    auto let = [held] {
        if (held)
            held->uninhibit();
    };
    QObject::connect(&events, &ApplicationEvents::didBecomeActive, context, [held] {
        if (held)
            held->inhibit();
    });
    QObject::connect(&events, &ApplicationEvents::didEnterBackground, context, let);
    QObject::connect(&events, &ApplicationEvents::willTerminate, context, let);
    if (events.isActive())
        inhibitor.inhibit();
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
        if (press->button() == Qt::LeftButton && index >= 0) {
            // The click is taken here whatever the rule says, so that did-select follows
            // the selection, also of the tab already selected.
            chooseTab(index);
            return true;
        }
    }
    // The bar would switch tabs on the wheel by itself, past the rule.
    if (watched == tabs_->tabBar() && event->type() == QEvent::Wheel)
        return chooseByWheel(static_cast<QWheelEvent*>(event));
    // So would the container on Ctrl+Tab and Ctrl+Shift+Tab (wrapping round).
    if (watched == tabs_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool next = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        const bool back = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && !next);
        if ((next || back) && (key->modifiers() & Qt::ControlModifier) && tabs_->count() > 1) {
            const int count = tabs_->count();
            chooseTab((selectedIndex() + (next ? 1 : count - 1)) % count);
            return true;
        }
    }
    if (watched == tabs_->tabBar() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeRecorderIcon();
    return ViewController::eventFilter(watched, event);
}
