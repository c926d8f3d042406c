#pragma once

#include "platform/DisposeBag.h"
#include "tuner/PianoKeyboardDelegate.h"
#include "ui/ThemeProtocol.h"
#include "ui/TouchKeepingView.h"

#include <QPointer>
#include <QWidget>

class PianoKeyboardView;
class QPushButton;
class Scheduler;
class ScrollView;
class VkScrollView;
namespace Ui {
class PianoView;
}

// The scrolling piano: an eight-octave keyboard (C1 to C9) much wider than the view,
// with a small navigator above it whose "mover" window marks the visible part; dragging
// or tapping the navigator moves the big keyboard. Keys sound through the tone
// generator's service; sustain keeps notes sounding and lets a tap switch one off; a
// double tap makes a key's pitch class the temperament key. The outlets come from the
// interface file PianoView.ui. Main thread only.
class PianoView : public QWidget, public PianoKeyboardDelegate, public ThemeProtocol, public TouchKeepingView {
    Q_OBJECT
public:
    explicit PianoView(QWidget* parent = nullptr);
    ~PianoView() override;

    // True once set-up has centred the piano (half a second after it is laid out).
    bool isSettled() const { return settled_; }

    // A layout constraint's constant: the desktop places the navigator's parts in code.
    struct LayoutConstraint {
        qreal constant = 0;
    };

    // Outlets of the interface file.
    QWidget* miniScrollViewHolderView = nullptr;
    VkScrollView* miniScrollView = nullptr;
    QWidget* miniViewContentView = nullptr;
    ScrollView* scrollView = nullptr;
    QWidget* scrollViewContentView = nullptr;
    QPushButton* sustainBtn = nullptr;
    LayoutConstraint moverWidthConstraint;
    LayoutConstraint leftMoverWidthConstraint;
    LayoutConstraint rightMoverWidthConstraint;
    QWidget* mover = nullptr;

    bool isSustaining = false;
    DisposeBag disposeBag;

    static constexpr int octaveWidth = 320;
    static constexpr int octaveCount = 8;

    // The big keyboard and the navigator's, created on first use.
    PianoKeyboardView* keyboard();
    PianoKeyboardView* miniKeyboard();

    void applyTheme() override;
    void updateNoteKey();
    void handleMiniTap(const QPointF& positionInHolder);
    void toggleSustain(QPushButton* button);
    void updateToneGeneratorState();
    void syncScroll(ScrollView* scrolled);
    // Plays one reference note with sustain, silencing everything else first.
    void playNote(int note);
    // Keeps the navigator's position across a change of size.
    void transition();
    // The clock that times the big keyboard's taps: the main scheduler unless a test gives its own.
    void setScheduler(Scheduler& scheduler);

    void noteOn(int note) override;
    void noteOff(int note) override;
    void noteDoubleTap(int note) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupViews();
    void setupMiniKeyboard();
    void setupBindings();
    void layoutPass();
    void layOutNavigator();
    void centreScrollViews();
    void redrawKeyboards();
    void bindSustainBackground(const QString& keyPath);
    void clearNotes();

    Ui::PianoView* ui_;
    PianoKeyboardView* keyboard_ = nullptr;
    PianoKeyboardView* miniKeyboard_ = nullptr;
    QWidget* miniScrollContentView_ = nullptr;
    // Until set-up has centred the piano, every layout pass centres it again.
    bool settled_ = false;
    // A press on the navigator, to tell a tap from a drag.
    std::optional<QPointF> miniPress_;
};
