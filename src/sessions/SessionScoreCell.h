#pragma once

#include "model/SessionStore.h"
#include "platform/DisposeBag.h"
#include "platform/Scheduler.h"

#include <QEasingCurve>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class CircleGradientProgressView;
class QLabel;
class QPushButton;
class QVariantAnimation;

namespace Ui {
class SessionScoreCell;
}

// The score card at the top of a session's screen: the score ring, the score, its praise,
// a sentence about the session and a share button. The host sets `session`, calls
// configure(), and calls animateScore() whenever the card is about to show. The first
// display of a session plays the entrance and stores that it did.
class SessionScoreCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* reuseIdentifier = "SessionScoreCell";

    explicit SessionScoreCell(QWidget* parent = nullptr);
    ~SessionScoreCell() override;

    QPointer<QLabel> scoreLabel;
    QPointer<QLabel> messageLabel;
    QPointer<QLabel> messageDetailLabel;
    QPointer<QLabel> descriptionLabel;
    QPointer<QPushButton> shareButton; // wired by the session screen
    QPointer<CircleGradientProgressView> percentCircleView;
    SessionRef session;

    // Everything the card moves and fades; the cell's own offset is this view's.
    QWidget* contentView() const { return contentView_; }

    void configure();
    void animateScore();
    QString summaryText() const;

    // "in tune", "sharp" or "flat"; with check, a value strictly inside the in-tune
    // tolerance of the settings is in tune. NaN is flat.
    static QString tendencyWord(bool check, double value);
    // The whole-number score of a percentage: truncated; not finite or beyond a 64-bit
    // integer counts as 0.
    static qint64 score(double percentInTune);
    // The count-up runs only for scores up to this; a damaged larger one shows at once.
    static constexpr qint64 maximumCountedScore = 100;

    // The clock of the count-up and every animation (the ring's too); the main one by default.
    void setScheduler(Scheduler& scheduler);
    // Where hasAnimated is written; SessionStore::shared() by default.
    void setSessionStore(SessionStore& store) { store_ = &store; }

    // The card's vertical offset within the cell, the labels' offsets and the share
    // button's scale, as the entrance animates them.
    double contentOffset() const { return contentOffset_; }
    double messageOffset() const { return messageOffset_; }
    double descriptionOffset() const { return descriptionOffset_; }
    double shareButtonScale() const { return shareScale_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutContent();
    void countUp(qint64 step, qint64 score, Scheduler::Duration interval);
    void storeHasAnimated();
    // After the delay, `begin` reads the current state and gives the step that moves it
    // on; the step then runs with the eased progress (0 to 1) over the duration.
    void animateAfter(
        double delay, double duration, const QEasingCurve& easing, std::function<std::function<void(double)>()> begin);

    Ui::SessionScoreCell* ui_;
    QWidget* contentView_ = nullptr;
    Scheduler* scheduler_ = &Scheduler::main();
    SessionStore* store_ = nullptr;
    double contentOffset_ = 0;
    double messageOffset_ = 0;
    double descriptionOffset_ = 0;
    double shareScale_ = 1;
    QSize ringImageSize_;
    // The count-up's next step and the entrance's delayed starts, cancelled with the card.
    Disposable countStep_;
    DisposeBag entranceSteps_;
};
