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
// just above the bottom edge and moves up while the popup player bar is shown. It is also
// the split view's delegate: collapsing drops the empty placeholder but keeps a real
// screen.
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
    // Distance of the strip's bottom edge from this screen's bottom edge (negative is up).
    int startRecordingBottomOffset() const { return bottomOffset_; }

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

private:
    void startRecordingAction();
    void moveStrip(bool raised);
    void placeStrip();

    StartRecordingStrip* strip_;
    QPushButton* button_;
    SessionsRecordDelegate* recordDelegate_ = nullptr;
    QPointer<QObject> recordDelegateLifetime_;
    int bottomOffset_ = restingOffsetPhone;
    QPointer<QVariantAnimation> animation_;
    std::vector<Disposable> observers_;
};
