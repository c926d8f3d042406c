#pragma once

#include "platform/Disposable.h"
#include "platform/gui/TopMostScreen.h"
#include "platform/gui/ViewController.h"
#include "sessions/SessionsRecordDelegate.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class ApplicationEvents;
class DesktopAppearance;
class PopupBar;
class PopupPlayerHost;
class QAbstractAnimation;
class QLabel;
class QTabWidget;
class QWheelEvent;
class Scheduler;
class ScreenSaverInhibitor;
class SessionStore;
class SessionsNavigationController;
class SplitView;
class TunerToneGeneratorViewController;
struct Notification;

// The main screen: the four tabs (tuner, metronome, recorder, settings), the recorder
// tab's split view, the start and stop of recordings from the recorder tab, the
// metronome's beat flash on the bar, the popup player bar, and the theme following the
// desktop's light or dark appearance.
//
// The bar is black with icon-only tabs spanning it ("tab_tuner", "tab_metronome",
// "tab_recorder", "tab_settings" from the resources' images); while a recording runs the
// recorder tab shows "tab_recording" in its own colours, pulsing.
//
// A tab's screen is made the first time the tab is selected and then kept; the selected
// tab's screen appears with the container and whenever its tab is selected, and
// disappears when another one is. A click on the recorder tab while a recording runs
// stops it instead of showing the tab; selecting a tab from code never does.
class MainTabBarController : public ViewController, public ScreenContainer, public SessionsRecordDelegate {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QWidget*()>;

    // The tags of the tabs, which are also their indexes.
    enum Tab { tunerTab = 0, metronomeTab = 1, recorderTab = 2, settingsTab = 3 };

    // How the container reaches the recorder (RecordService::shared() by default).
    class Recorder {
    public:
        virtual ~Recorder() = default;
        // Starts or stops; false only when a start failed (the user was told).
        virtual bool toggleRecording() = 0;
        virtual bool isRecording() const = 0;
        // A stopped take whose file and session are still being made; no take starts then.
        virtual bool isFinishing() const { return false; }
        virtual void setOnRecordComplete(std::function<void(const QString& sessionId)> completion) = 0;
        // Called whenever a take starts, ends (however it ends: also on its own, when the
        // device stopped or the disk filled) or has finished being saved. A recorder that never ends on its own may
        // leave it unset; the tab bar looks again after each toggle either way.
        virtual void setOnStateChange(std::function<void()> changed) { (void)changed; }
    };

    explicit MainTabBarController(QWidget* parent = nullptr);
    ~MainTabBarController() override;

    QTabWidget* tabs() const { return tabs_; }
    // The screen of a tab, made now if it was not yet.
    QWidget* screen(int index);
    // The tuner tab's screen (made now if it was not yet).
    TunerToneGeneratorViewController* tunerToneGeneratorVC();
    // Replaces how a tab's screen is made, for a tab whose screen does not exist yet.
    void setScreenFactory(int index, ScreenFactory factory);

    int selectedIndex() const;
    // Selects from code: never passes the should-select rule.
    void setSelectedIndex(int index);
    // The tuner (0) or metronome (1) tab selected last; 0 at start.
    int previousTabIndex() const { return previousTabIndex_; }

    // The should-select rule, asked for every choice of a tab by the musician (a click, the
    // wheel over the bar, Ctrl+Tab).
    bool shouldSelectTab(int index);
    // A tab chosen by the musician: the should-select rule, then the selection and the
    // did-select rule. False when the rule kept the selection.
    bool chooseTab(int index);
    // The did-select rule, after a click selected a tab: logs "Show Tuner", "Show
    // Metronome" or "Show Settings" on page "Main" (the recorder tab logs nothing).
    void didSelectTab(int index);

    // The recorder tab's screens (made on first use).
    SessionsNavigationController* sessionsNav();
    SplitView* recorderSplitView();

    // SessionsRecordDelegate. While a recording runs it stops it, as the recorder tab does.
    void startRecording() override;
    void stopRecordingFromTab();
    // The recorder tab's image ("tab_recorder", or "tab_recording" while recording) and
    // its pulse while recording (null otherwise).
    QString recorderTabImage() const { return recorderImage_; }
    QAbstractAnimation* recorderPulse() const;
    // Opens a stored session's screen after a recording, on the top-most screen.
    void openRecordedSession(const QString& id);

    // Seams for tests: the recorder and the store sessions are fetched from.
    void setRecorder(Recorder* recorder);
    Recorder& recorder() const;
    void setSessionStore(SessionStore* store) { store_ = store; }

    // ScreenContainer.
    ViewController* selectedScreen() const override;

    // The popup player bar docked above the tab bar, and what shows a session's player in
    // it on "didSelectAnalyzeSession".
    PopupBar* popupBar() const { return popupBar_; }
    PopupPlayerHost& popupPlayerHost() const { return *popupHost_; }
    // The observer of "didSelectAnalyzeSession": hands the notification to showPlayer.
    void didSelectAnalyzeSessionWithNotfication(const Notification& notification);
    // Shows the session the notification carries in the popup bar; ignores any other.
    virtual void showPlayer(const Notification& notification);

    // The beat flash: the patch's "downbeatFromPd" values, as the dispatcher delivers
    // them, are handled on a later turn of the main loop; a value that is no whole beat
    // number (not finite, out of the integer range) is dropped.
    void receiveFloat(float value, const std::string& source);
    // Tints the bar for 0.1 s when the flash is on and its location is not 1.
    void flashTabBar(int downbeat);
    // The bar's tint: black, a flash colour, or none while a flash finds no colour.
    std::optional<QColor> barTintColor() const { return barTint_; }
    // The flash ends on this clock (the main one by default), and the session screens the
    // bar opens run their confetti and play-back read-out on it.
    void setScheduler(Scheduler& scheduler);

    // The device-appearance rule: while bThemeAuto is on, a dark desktop switches to
    // "OriginalDark", a light one to "OriginalLight", an unspecified one changes nothing.
    // Applied when the scene becomes active and whenever the desktop's appearance changes.
    virtual void updateThemeForTraitCollection();
    // Where the desktop's appearance is read (DesktopAppearance::shared() by default).
    void setDesktopAppearance(DesktopAppearance* appearance);

    // The idle timer off: the screensaver is held off while the watched window is shown
    // and not minimised, and let go when it is minimised or hidden and at quit.
    static void keepScreenAwake(ApplicationEvents& events, ScreenSaverInhibitor& inhibitor, QObject* context);

protected:
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TabPage {
        QWidget* page = nullptr;
        ScreenFactory factory;
        QPointer<QWidget> screen;
    };
    void addScreenTab(const QString& title, ScreenFactory factory);
    void selectionChanged(int index);
    QWidget* makeRecorderScreen();
    static ViewController* controller(QWidget* screen);
    void placePopupBar();
    void setTabImages();
    void setRecorderImage(const QString& name);
    // The recorder tab's icon and the strip follow the recorder's real state (the strip
    // says so while a stopped take is being saved).
    void followRecorder();
    bool chooseByWheel(QWheelEvent* event);
    void placeRecorderIcon();
    void setBarTint(std::optional<QColor> tint);

    QTabWidget* tabs_;
    QList<TabPage> tabList_;
    int appeared_ = -1;
    bool onScreen_ = false;
    int previousTabIndex_ = 0;
    std::unique_ptr<Recorder> defaultRecorder_;
    Recorder* recorder_ = nullptr;
    SessionStore* store_ = nullptr;
    QPointer<SessionsNavigationController> sessionsNav_;
    QPointer<SplitView> splitView_;
    PopupBar* popupBar_;
    // The room every tab's page keeps clear for the popup bar now.
    int popupBarRoom_ = 0;
    std::unique_ptr<PopupPlayerHost> popupHost_;
    Disposable analyzeObserver_;
    Scheduler* scheduler_;
    Disposable flashEnd_;
    std::optional<QColor> barTint_ = QColor(Qt::black);
    QPointer<DesktopAppearance> appearance_;
    QMetaObject::Connection appearanceConnection_;
    QString recorderImage_;
    // The recorder tab's icon while recording, over the tab, with its pulse.
    QPointer<QLabel> recordingIcon_;
    // Eighths of a degree the wheel turned over the bar since the last tab it chose.
    int wheelTurn_ = 0;
};
