/*
 * Builds and drives the scrolling piano: a 2560-pixel keyboard in a scroll view that cannot be
 * scrolled directly, plus a navigator whose mover marks the visible part and whose offset sets the
 * keyboard's. Keyboard touches return as delegate calls to noteOn, noteOff and noteDoubleTap,
 * which apply the six-note limit and sustain, then forward to the tone generator service. Any
 * resize of this view, the navigator holder or the keyboard's viewport runs layoutPass. Until
 * settled_ is set, half a second after setup, each pass recentres both views; afterwards
 * transition keeps the navigator's ratio. Settings subscriptions kept in disposeBag redraw the
 * keyboard, clear the notes or move the note-key mark.
 */
#include "tuner/PianoView.h"

#include "audio/ToneGeneratorService.h"
#include "model/Scale.h"
#include "model/Settings.h"
#include "model/VeltoroAnalytics.h"
#include "platform/gui/ThemeBinding.h"
#include "platform/gui/ThemeManager.h"
#include "tuner/PianoKeyboardView.h"
#include "tuner/TemperamentKeyChange.h"
#include "tuner/VkScrollView.h"
#include "ui_PianoView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

namespace {

void logPianoButton(const char* name)
{
    VeltoroAnalytics::shared().log(VeltoroAppEvent::buttonClicked(QString::fromUtf8(name), QStringLiteral("Tuner")));
}

// Creating the layout with container as parent installs it on container, and addWidget reparents
// child into it, so with zero margins and spacing the child fills the container exactly.
void pinInside(QWidget* container, QWidget* child)
{
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}

// A colour missing from the theme keeps the keyboard's current value, at first its built-in
// default; blackKeyOff is never themed.
void applyKeyboardColours(PianoKeyboardView* keyboard)
{
    ThemeManager& theme = ThemeManager::shared();
    keyboard->keyOnColor = theme.color(QStringLiteral("Piano.selectedNoteColor")).value_or(keyboard->keyOnColor);
    keyboard->whiteKeyOff = theme.color(QStringLiteral("Piano.whiteNoteColor")).value_or(keyboard->whiteKeyOff);
    keyboard->keyNoteColor = theme.color(QStringLiteral("Piano.keyNoteColor")).value_or(keyboard->keyNoteColor);
}

} // namespace

// The outlet pointers are copied before setupViews and setupBindings because both reach the
// widgets only through them.
PianoView::PianoView(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::PianoView)
{
    ui_->setupUi(this);
    miniScrollViewHolderView = ui_->miniScrollViewHolderView;
    miniScrollView = ui_->miniScrollView;
    miniViewContentView = ui_->miniViewContentView;
    scrollView = ui_->scrollView;
    scrollViewContentView = ui_->scrollViewContentView;
    sustainBtn = ui_->sustainBtn;
    mover = ui_->mover;
    miniScrollContentView_ = ui_->miniScrollContentView;
    setupViews();
    setupBindings();
}

// Ending the subscriptions first keeps their callbacks, which all use this, from running while the
// view is being torn down.
PianoView::~PianoView()
{
    disposeBag.disposeAll();
    delete ui_;
}

// First octave 0 and eight octaves give MIDI 24 to 120 (C1 to C9) by the keyboard's formula, and 8
// × 320 = 2560 pixels wide; the height is the content view's at the first call, and pinInside
// later gives the keyboard its parent.
PianoKeyboardView* PianoView::keyboard()
{
    if (!keyboard_) {
        keyboard_
            = new PianoKeyboardView(octaveCount * octaveWidth, scrollViewContentView->height(), 0, octaveCount, true);
        keyboard_->setDelegate(this);
        applyKeyboardColours(keyboard_);
        keyboard_->keyBorder = 2;
        keyboard_->setDrawLabels(true);
        keyboard_->keyCornerRadius = 3;
    }
    return keyboard_;
}

// Creates the big keyboard if it does not exist yet, so a test can set the clock before any touch.
void PianoView::setScheduler(Scheduler& scheduler) { keyboard()->setScheduler(scheduler); }

// Monophonic and without a delegate, so nothing it would report reaches the tone generator; its
// width is the navigator content's at the first call.
PianoKeyboardView* PianoView::miniKeyboard()
{
    if (!miniKeyboard_) {
        miniKeyboard_
            = new PianoKeyboardView(miniViewContentView->width(), miniViewContentView->height(), 0, octaveCount, false);
        applyKeyboardColours(miniKeyboard_);
        miniKeyboard_->keyBorder = 1;
        miniKeyboard_->setDrawLabels(false);
        miniKeyboard_->keyCornerRadius = 0;
    }
    return miniKeyboard_;
}

void PianoView::setupViews()
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    ThemeBinding::backgroundColor(this, QStringLiteral("Global.backgroundColor"));
    setAutoFillBackground(true);

    // The big keyboard moves only through syncScroll, driven by the navigator.
    scrollView->setScrollEnabled(false);

    bindSustainBackground(QStringLiteral("Global.backgroundColor"));
    ThemeBinding::textColor(sustainBtn, QStringLiteral("Global.textColor"));
    sustainBtn->setText(QStringLiteral("sustain"));
    QFont font = sustainBtn->font();
    font.setPixelSize(14);
    sustainBtn->setFont(font);
    connect(sustainBtn, &QPushButton::clicked, this, [this] { toggleSustain(sustainBtn); });

    miniScrollViewHolderView->setAutoFillBackground(true);
    // Black shows through the navigator's transparent scroll view and content behind the mini
    // keyboard.
    QPalette black = miniScrollViewHolderView->palette();
    black.setColor(QPalette::Window, Qt::black);
    miniScrollViewHolderView->setPalette(black);
    miniScrollView->setAutoFillBackground(false);
    miniScrollView->viewport()->setAutoFillBackground(false);
    miniScrollContentView_->setAutoFillBackground(false);
    mover->setAttribute(Qt::WA_StyledBackground);
    mover->setStyleSheet(QStringLiteral(
        "background: rgba(255, 255, 255, 46); border: 2px solid rgba(255, 255, 255, 210); border-radius: 3px;"));
    connect(miniScrollView, &ScrollView::didScroll, this, [this] { syncScroll(miniScrollView); });
    // These filters feed eventFilter, which tells a tap on the navigator from a drag.
    for (QWidget* tapped : { miniScrollView->viewport(), miniScrollContentView_, mover })
        tapped->installEventFilter(this);
    // The navigator and the keyboard follow the sizes the layout gives their frames.
    miniScrollViewHolderView->installEventFilter(this);
    scrollView->viewport()->installEventFilter(this);

    // The fixed width and the matching content size make the scroll range cover the whole 2560
    // pixels.
    keyboard()->setFixedWidth(octaveCount * octaveWidth);
    pinInside(scrollViewContentView, keyboard());
    scrollViewContentView->resize(keyboard()->width(), scrollViewContentView->height());

    setupMiniKeyboard();

    miniScrollView->contentView = miniViewContentView;
    // By the time this fires the layout has given the frames their real sizes; until then every
    // layoutPass recentres, and after it size changes go through transition.
    QTimer::singleShot(500, this, [this] {
        centreScrollViews();
        syncScroll(miniScrollView);
        settled_ = true;
    });
    // Sets the first note-key mark, since the subscriptions only react to later changes.
    updateNoteKey();
}

void PianoView::setupMiniKeyboard()
{
    // Mouse presses pass through the mini keyboard to what lies under it, so the navigator still
    // scrolls and gets taps.
    miniKeyboard()->setAttribute(Qt::WA_TransparentForMouseEvents);
    pinInside(miniViewContentView, miniKeyboard());
}

void PianoView::setupBindings()
{
    Settings& settings = Settings::shared();
    // distinctUntilChanged keeps an equal repeated value from redrawing or, for transposition,
    // from silencing the piano.
    disposeBag.insert(settings.tuningNotation.asObservable().distinctUntilChanged().subscribe(
        [this](const Notation&) { keyboard()->update(); }));
    disposeBag.insert(settings.transposition.asObservable().distinctUntilChanged().subscribe(
        [this](const Instrument&) { clearNotes(); }));
    disposeBag.insert(settings.temperament.asObservable().distinctUntilChanged().subscribe(
        [this](const Temperament&) { updateNoteKey(); }));
    disposeBag.insert(settings.bUseEqualTemperament.asObservable().distinctUntilChanged().subscribe(
        [this](bool) { updateNoteKey(); }));
    // A key chosen in the settings forms moves the mark as well as one set by a double tap.
    disposeBag.insert(settings.temperamentKey.asObservable().distinctUntilChanged().subscribe(
        [this](const MusicalKey&) { updateNoteKey(); }));
    observeThemeUpdates();
}

// allNotesOff requests no redraw, hence the update at the end; the service is cleared whatever the
// reports to noteOff did, and with onKeys now empty the state becomes off.
void PianoView::clearNotes()
{
    keyboard()->allNotesOff();
    ToneGeneratorService::shared().clearAllNotes();
    updateToneGeneratorState();
    keyboard()->update();
}

// Only the three themed colours are re-read on both keyboards; the sustain button follows the
// theme through its own binding.
void PianoView::applyTheme()
{
    for (PianoKeyboardView* each : { keyboard(), miniKeyboard() }) {
        applyKeyboardColours(each);
        each->update();
    }
}

// A keyless temperament marks pitch class 0; otherwise the mark is the temperament key's position,
// the same on both keyboards.
void PianoView::updateNoteKey()
{
    int key = 0;
    if (!TemperamentKeyChange::isKeyless())
        key = Settings::shared().temperamentKey.value().position();
    keyboard()->setNoteKey(key);
    miniKeyboard()->setNoteKey(key);
}

void PianoView::bindSustainBackground(const QString& keyPath)
{
    // The fill is kept as a binding, so a theme change repaints the button; HexArgb keeps the
    // colour's alpha in the style sheet.
    ThemeManager::shared().bindColor(
        sustainBtn, QStringLiteral("sustainBackground"), keyPath, [this](const QColor& color) {
            sustainBtn->setStyleSheet(
                QStringLiteral("QPushButton { background-color: %1; border: none; border-radius: 2px; }")
                    .arg(color.name(QColor::HexArgb)));
        });
}

// Turning sustain off silences everything, sustained notes included; turning it on leaves sounding
// notes as they are.
void PianoView::toggleSustain(QPushButton*)
{
    isSustaining = !isSustaining;
    if (!isSustaining) {
        bindSustainBackground(QStringLiteral("Global.backgroundColor"));
        clearNotes();
        logPianoButton("Stop Sustain Piano Generator");
    } else {
        bindSustainBackground(QStringLiteral("Global.tintColor"));
        logPianoButton("Start Sustain Piano Generator");
    }
}

void PianoView::updateToneGeneratorState()
{
    const std::set<int>& onKeys = keyboard()->onKeys;
    // Only two cases change the state: no key on means off, and keys on while sustaining means on;
    // keys on without sustain leave it as it was.
    if (onKeys.empty())
        ToneGeneratorService::shared().state = ToneGeneratorState::off;
    else if (isSustaining)
        ToneGeneratorService::shared().state = ToneGeneratorState::on;
}

void PianoView::noteOn(int note)
{
    PianoKeyboardView* keys = keyboard();
    // At most six notes sound: the keyboard has already counted this one.
    if (keys->onKeys.size() >= 7) {
        keys->programmaticNoteOff(note);
        return;
    }
    if (isSustaining) {
        if (keys->isProgrammaticallyOn(note)) {
            // A tap on a sustained key stops it.
            keys->programmaticNoteOff(note);
            noteOff(note);
            return;
        }
        // Marking the note as set in code makes noteOff keep it sounding when the finger lifts.
        keys->programmaticNoteOn(note);
    }
    // The note is already in onKeys, so while sustaining the state turns on before the service
    // plays it.
    updateToneGeneratorState();
    ToneGeneratorService::shared().noteOn(note);
}

void PianoView::noteOff(int note)
{
    PianoKeyboardView* keys = keyboard();
    // The release of a sustained key puts it back on the keyboard and leaves the tone playing; the
    // second tap on it reaches noteOn and stops it.
    if (isSustaining && keys->isProgrammaticallyOn(note)) {
        keys->programmaticNoteOn(note);
        return;
    }
    // Clears any leftover mark, so a note released outside sustain cannot stay marked as set in
    // code.
    keys->programmaticNoteOff(note);
    updateToneGeneratorState();
    ToneGeneratorService::shared().noteOff(note);
}

void PianoView::noteDoubleTap(int note)
{
    int key = 0;
    // In a keyless temperament the mark goes back to 0 and no key is applied.
    if (!TemperamentKeyChange::isKeyless()) {
        key = Scale::pitchClass(note);
        TemperamentKeyChange::apply(key);
    }
    keyboard()->setNoteKey(key);
    miniKeyboard()->setNoteKey(key);
}

// clearNotes empties both sets of the keyboard, so noteOn below finds the note unmarked and
// sustains it rather than stopping it.
void PianoView::playNote(int note)
{
    clearNotes();
    // A reference note is held: sustain goes on and stays on, however often this runs.
    if (!isSustaining)
        toggleSustain(sustainBtn);
    noteOn(note);
}

void PianoView::syncScroll(ScrollView* scrolled)
{
    if (scrolled != miniScrollView)
        return;
    // Worked example: navigator content 600 in a 400 viewport gives miniRange 200; keyboard 2560
    // in a 1280 viewport gives range 1280; navigator offset 50 gives (1 − 0.25) × 1280 = 960.
    const qreal miniRange = miniScrollView->contentSize().width() - miniScrollView->viewport()->width();
    const qreal range = scrollViewContentView->width() - scrollView->viewport()->width();
    // The navigator runs opposite to the keyboard: its offset 0 shows the keyboard's right end.
    const qreal x = (1 - miniScrollView->contentOffset().x() / miniRange) * range;
    // A miniRange of 0 makes the quotient infinite or NaN; the keyboard offset is then left as it
    // was.
    if (std::isfinite(x))
        scrollView->setContentOffset(QPoint(qRound(x), 0));
    // A viewport wider than the keyboard makes range negative, and so the offset; it is held at 0.
    if (scrollView->contentOffset().x() < 0)
        scrollView->setContentOffset(QPoint(0, scrollView->contentOffset().y()));
}

void PianoView::handleMiniTap(const QPointF& positionInHolder)
{
    const qreal moverWidth = mover->width();
    const qreal range = miniScrollView->viewport()->width() - moverWidth;
    // The mover is centred under the tap: in a 400 viewport with a 200 mover, range is 200; a tap
    // at x 300 gives 200 − (300 − 100) = 0, and a tap at x 50 gives 250, held at 200.
    qreal offset = std::min(range - (positionInHolder.x() - moverWidth * 0.5), range);
    if (offset <= 0)
        offset = 0;
    // Owned by this and deleted when stopped; each step moves the navigator, and the last
    // syncScroll makes sure the keyboard ends where it stopped.
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(miniScrollView->contentOffset().x());
    animation->setEndValue(int(std::round(offset)));
    animation->setDuration(250);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { miniScrollView->setContentOffset(QPoint(value.toInt(), 0)); });
    connect(animation, &QVariantAnimation::finished, this, [this] { syncScroll(miniScrollView); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PianoView::transition()
{
    const QPointF ratio = miniScrollView->contentOffsetRatio;
    // Asked before the new layout: a navigator grown past its old content clamps the
    // offset to 0 on the way, which is not a choice to keep the right end.
    const bool scrolled = miniScrollView->contentOffset().x() != 0;
    // The layout may change miniRange; scrollToRatio brings the navigator back to the same
    // fraction of it, and syncScroll then places the keyboard to match.
    layOutNavigator();
    if (scrolled)
        miniScrollView->scrollToRatio(ratio);
    syncScroll(miniScrollView);
}

void PianoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPass();
}

// Both keyboards are redrawn after every pass, since their sizes may have changed.
void PianoView::layoutPass()
{
    if (!settled_) {
        layOutNavigator();
        centreScrollViews();
        syncScroll(miniScrollView);
    } else {
        // Once set up, a change of size keeps the piano where it was rather than jumping
        // back to the middle (a desktop window changes size often).
        transition();
    }
    redrawKeyboards();
}

void PianoView::layOutNavigator()
{
    const QRect holder = miniScrollViewHolderView->rect();
    miniViewContentView->setGeometry(holder);
    miniScrollView->setGeometry(holder);
    // The big content keeps 2560 pixels and takes the viewport's height, so the keyboard's height
    // follows the view.
    scrollViewContentView->resize(octaveCount * octaveWidth, scrollView->viewport()->height());

    // Worked example: a 1280 viewport over 2560 gives ratio 0.5; a 400 navigator gives a 200
    // mover, margins of 200 on each side and content 600 wide, so the mover sits at x 200 and
    // miniRange is 200.
    const qreal ratio = qreal(scrollView->viewport()->width()) / scrollViewContentView->width();
    const qreal frameWidth = miniScrollView->viewport()->width();
    moverWidthConstraint.constant = ratio * frameWidth;
    leftMoverWidthConstraint.constant = -ratio * frameWidth;
    rightMoverWidthConstraint.constant = -ratio * frameWidth;
    // The mover between two margins of the navigator's width less the mover's.
    const int moverWidth = qRound(moverWidthConstraint.constant);
    const int leftMargin = qRound(frameWidth + leftMoverWidthConstraint.constant);
    const int rightMargin = qRound(frameWidth + rightMoverWidthConstraint.constant);
    miniScrollContentView_->resize(leftMargin + moverWidth + rightMargin, holder.height());
    mover->setGeometry(leftMargin, 0, moverWidth, holder.height());
}

void PianoView::centreScrollViews()
{
    // Half the navigator's range, 100 in the example; each caller then runs syncScroll, which sets
    // the keyboard to (1 − 0.5) × range, its middle.
    miniScrollView->setContentOffset(
        QPoint(qRound((miniScrollView->viewport()->width() - moverWidthConstraint.constant) * 0.5), 0));
    scrollView->setContentOffset(QPoint(qRound(scrollView->viewport()->width() * 0.5), 0));
}

void PianoView::redrawKeyboards()
{
    keyboard()->update();
    miniKeyboard()->update();
}

bool PianoView::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is not consumed; the pass runs as soon as either frame gets its new size.
    if (event->type() == QEvent::Resize && (watched == miniScrollViewHolderView || watched == scrollView->viewport())) {
        layoutPass();
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            miniPress_ = mouse->globalPosition();
    } else if (event->type() == QEvent::MouseButtonRelease && miniPress_) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF pressed = *miniPress_;
        miniPress_.reset();
        // A drag scrolls the navigator; only a press that stayed put is a tap.
        if ((mouse->globalPosition() - pressed).manhattanLength() < QApplication::startDragDistance())
            handleMiniTap(miniScrollViewHolderView->mapFromGlobal(mouse->globalPosition()));
    }
    return QWidget::eventFilter(watched, event);
}
