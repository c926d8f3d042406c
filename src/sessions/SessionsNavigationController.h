#pragma once

#include "platform/Disposable.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/SplitView.h"
#include "sessions/SessionsRecordDelegate.h"

#include <QPointer>
#include <functional>
#include <vector>

class QPushButton;
class QVariantAnimation;
class StartRecordingStrip;

// The recorder tab's navigation screen: the session list and what is pushed on it, with
// the "Start Recording" strip floating over every screen of the stack. The strip rests
// just above the bottom edge and moves up by the popup player bar's height while the bar
// is shown, less the room its host already keeps for the bar below this screen, so that it
// rises by the bar's height once. A session screen in the stack (a detail the split view
// pushed when it collapsed) ends above the strip, so its playback bar stays in reach. It
// is also the split view's delegate: collapsing drops the empty placeholder but keeps a
// real screen.
class SessionsNavigationController : public NavigationController, public SplitViewDelegate {
    Q_OBJECT
public:
    explicit SessionsNavigationController(ViewController* root = nullptr, QWidget* parent = nullptr);
    ~SessionsNavigationController() override;

    // Held weakly: a delegate that goes away is simply no longer asked.
    void setRecordDelegate(SessionsRecordDelegate* delegate, QObject* lifetime);
    SessionsRecordDelegate* recordDelegate() const;

    QWidget* startRecordingView() const;
    QPushButton* startRecordingButton() const;
    // While the last take is being saved the strip says so and starts nothing.
    void setSavingRecording(bool saving);
    bool isSavingRecording() const { return saving_; }
    // Distance of the strip's bottom edge from this screen's bottom edge (negative is up).
    int startRecordingBottomOffset() const;
    // The room the host keeps clear for the popup player bar below this screen (its page
    // ends above the bar): the strip's own move for the bar is lessened by it.
    void setPopupBarRoom(int points);

    static constexpr int stripHeight = 88;
    static constexpr int buttonHeight = 56;
    static constexpr int stripMargin = 16;
    static constexpr int restingOffsetPhone = -49;
    static constexpr int restingOffsetTablet = -59;
    static constexpr int raisedOffsetPhone = -101;
    static constexpr int raisedOffsetTablet = -111;
    static constexpr int moveMilliseconds = 200;

    // SplitViewDelegate.
    bool collapseSecondaryOntoPrimary(SplitView* splitView, ViewController* secondary) override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;
    int screenBottomInset(const ViewController* screen) const override;

private:
    void startRecordingAction();
    void moveStrip(bool raised);
    void placeStrip();

    StartRecordingStrip* strip_;
    QPushButton* button_;
    SessionsRecordDelegate* recordDelegate_ = nullptr;
    QPointer<QObject> recordDelegateLifetime_;
    // The strip's constraint: resting, raised, or moving between the two.
    int bottomOffset_ = restingOffsetPhone;
    int restingOffset_ = restingOffsetPhone;
    int popupBarRoom_ = 0;
    bool saving_ = false;
    QPointer<QVariantAnimation> animation_;
    std::vector<Disposable> observers_;
};
