#pragma once

#include "platform/gui/TopMostScreen.h"
#include "platform/gui/ViewController.h"
#include "sessions/SessionsRecordDelegate.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <memory>

class PopupBar;
class PopupPlayerHost;
class QTabWidget;
class SessionStore;
class SessionsNavigationController;
class SplitView;
class TunerToneGeneratorViewController;

// The main screen: the four tabs (tuner, metronome, recorder, settings), the recorder
// tab's split view, and the start and stop of recordings from the recorder tab.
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
        virtual void setOnRecordComplete(std::function<void(const QString& sessionId)> completion) = 0;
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

    // The should-select rule, asked for a click on a tab.
    bool shouldSelectTab(int index);

    // The recorder tab's screens (made on first use).
    SessionsNavigationController* sessionsNav();
    SplitView* recorderSplitView();

    // SessionsRecordDelegate.
    void startRecording() override;
    void stopRecordingFromTab();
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

    // The device-appearance rule, applied when the scene becomes active (filled in with
    // the tab bar's theme work).
    void updateThemeForTraitCollection() { }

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
    std::unique_ptr<PopupPlayerHost> popupHost_;
};
