/*
 * Shows a finished session's score card: a ring filled to the percentage in tune with the score
 * inside it, a praise message, a summary sentence and a share button. configure fills the texts
 * and the ring from the session's statistics. animateScore plays the entrance the first time a
 * session is shown (a count-up, fade-ins, offsets easing to zero and a spring on the share button)
 * and stores hasAnimated, so later showings skip straight to the final numbers. layoutContent
 * places every widget by hand from the offset, alpha and scale fields that the animations change,
 * and each animation step calls it again. setScheduler has to come before animateScore.
 */
#include "sessions/SessionScoreCell.h"

#include "audio/SessionStatistics.h"
#include "model/Formatting.h"
#include "model/Settings.h"
#include "platform/ErrorReporter.h"
#include "platform/Resources.h"
#include "platform/gui/ScheduledAnimation.h"
#include "platform/gui/ThemeBinding.h"
#include "sessions/PraiseMessage.h"
#include "ui/CircleGradientProgressView.h"
#include "ui/ViewAlpha.h"
#include "ui_SessionScoreCell.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStringList>
#include <QSvgRenderer>
#include <QVariantAnimation>
#include <cmath>
#include <limits>

namespace {

// These fixed pixel sizes are used by both sizeHint and layoutContent, and the two have to stay in
// agreement.
constexpr int ringSize = 180;
constexpr int ringTop = 12;
constexpr int sideMargin = 24;
constexpr int shareWidth = 200;
constexpr int shareHeight = 40;

// A damped spring (damping ratio 0.5, initial velocity 6 over the whole move per second)
// over the share button's 0.5 s: it overshoots and settles by the end.
qreal springEasing(qreal progress)
{
    // Returning exactly 1 at the end means the button settles at full scale, whatever swing is
    // left over.
    if (progress >= 1)
        return 1;
    constexpr double damping = 0.5;
    constexpr double duration = 0.5;
    // Stiff enough that the swing has died down to a thousandth at the end.
    const double omega = std::log(1000.0) / damping;
    const double dampedOmega = omega * std::sqrt(1 - damping * damping);
    // A speed of 6 per second over 0.5 s is 3 per unit of progress, the unit this formula works
    // in.
    const double velocity = 6 * duration;
    const double decay = std::exp(-damping * omega * progress);
    // At progress 0 the decay is 1, the cosine is 1 and the sine is 0, so the curve starts at 0.
    return 1
        - decay
        * (std::cos(dampedOmega * progress)
            + (damping * omega - velocity) / dampedOmega * std::sin(dampedOmega * progress));
}

QPixmap scoreRingImage(QSize size)
{
    const QString path = Resources::path(QStringLiteral("images/score_progress_bg.svg"));
    // An empty pixmap comes back when the resource is missing, the size is empty or the SVG is
    // invalid.
    if (path.isEmpty() || size.isEmpty())
        return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    // Rendering at twice the size with a device pixel ratio of 2 keeps the logical size `size`.
    QPixmap pixmap(size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QRect scaledAboutCentre(const QRect& rect, double scale)
{
    const QPointF centre = QRectF(rect).center();
    // The centre stays fixed and a negative scale is clamped to 0. For example,
    // QRect(88,300,200,40) at 0.5 becomes QRect(138,310,100,20).
    const QSizeF size = QSizeF(rect.size()) * std::max(scale, 0.0);
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()).toRect();
}

} // namespace

SessionScoreCell::SessionScoreCell(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::SessionScoreCell)
{
    ui_->setupUi(this);
    // These members point into the Designer-built widget tree. The tree owns the widgets, and the
    // destructor deletes only ui_.
    contentView_ = ui_->contentView;
    scoreLabel = ui_->scoreLabel;
    messageLabel = ui_->messageLabel;
    messageDetailLabel = ui_->messageDetailLabel;
    descriptionLabel = ui_->descriptionLabel;
    shareButton = ui_->shareButton;
    percentCircleView = ui_->percentCircleView;

    ThemeBinding::textColor(scoreLabel, QStringLiteral("Global.textColor"));
    ThemeBinding::textColor(messageLabel, QStringLiteral("Global.textColor"));
    ThemeBinding::textColor(messageDetailLabel, QStringLiteral("Global.secondaryTextColor"));
    ThemeBinding::textColor(descriptionLabel, QStringLiteral("Global.secondaryTextColor"));
    shareButton->setAutoFillBackground(true);
    shareButton->setFlat(true);
    ThemeBinding::backgroundColor(shareButton, QStringLiteral("Tuner.targetTuneColor"));
    ThemeBinding::paletteRole(shareButton, QPalette::Button, QStringLiteral("Tuner.targetTuneColor"));
    QPalette sharePalette = shareButton->palette();
    // The share button's text stays white whatever the theme does; the other colours follow the
    // theme keys.
    sharePalette.setColor(QPalette::ButtonText, Qt::white);
    shareButton->setPalette(sharePalette);

    // The widgets are placed once here so they have positions before the first resize.
    layoutContent();
}

SessionScoreCell::~SessionScoreCell()
{
    // Disposing the pending count step and the delayed entrance starts means none of them runs
    // once the cell is gone.
    countStep_.dispose();
    entranceSteps_.disposeAll();
    delete ui_;
}

void SessionScoreCell::setScheduler(Scheduler& scheduler)
{
    // animateScore needs scheduler_: countUp and every delayed start dereference it.
    scheduler_ = &scheduler;
    percentCircleView->setScheduler(scheduler);
}

qint64 SessionScoreCell::score(double percentInTune)
{
    // 2^63 is exact as a double; anything at or beyond it (or NaN) does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(percentInTune) || percentInTune >= limit || percentInTune < -limit)
        return 0;
    // The cast truncates toward zero, so 87.9 gives 87 and -0.5 gives 0.
    return static_cast<qint64>(percentInTune);
}

QString SessionScoreCell::tendencyWord(bool check, double value)
{
    // Without the check a value is never "in tune", and 0 counts as "flat" because only a positive
    // value is "sharp".
    if (check) {
        const Settings& settings = Settings::shared();
        const float tolerance
            = SessionStatistics::inTuneTolerance(settings.tuningWidth.value(), settings.vibratoWidth.value());
        // With the check, a value within the tolerance set by the tuning and vibrato widths counts
        // as in tune.
        if (std::abs(value) < tolerance)
            return QStringLiteral("in tune");
    }
    return value > 0 ? QStringLiteral("sharp") : QStringLiteral("flat");
}

void SessionScoreCell::configure()
{
    // An invalidated row or one without statistics leaves the previous texts on screen.
    if (!session || session->isInvalidated() || !session->data)
        return;
    const SessionData& data = *session->data;
    messageLabel->setText(praiseMessage(score(data.percentInTune)));
    descriptionLabel->setText(summaryText());
    // The ring takes a fraction: a percentage of 87.5 fills 0.875 of it.
    percentCircleView->setPercent(data.percentInTune / 100.0);
    layoutContent();
}

QString SessionScoreCell::summaryText() const
{
    if (!session || !session->data)
        return {};
    const SessionData& data = *session->data;

    QStringList parts;
    // Without note entries the averages do not exist; saying "flat" three times would be wrong.
    if (const auto count = data.noteHistory.size(); count > 0) {
        double attack = 0, sustain = 0, release = 0;
        for (const NoteHistory& note : data.noteHistory) {
            attack += note.averageAttackDeviation;
            sustain += note.averageSustainDeviation;
            release += note.averageReleaseDeviation;
        }
        const std::pair<const char*, double> averages[] = {
            { "attack notes ", attack / double(count) },
            { "sustain notes ", sustain / double(count) },
            { "release notes ", release / double(count) },
        };
        // Tendencies that are in tune are left out. For example, a sharp attack, an in-tune
        // sustain and a flat release give "attack notes sharp" and "release notes flat".
        for (const auto& [part, average] : averages) {
            const QString word = tendencyWord(true, average);
            if (word != QLatin1String("in tune"))
                parts << QLatin1String(part) + word;
        }
    }
    QString tendency;
    if (!parts.isEmpty()) {
        // With one part, last is 0 and the whole list joins as a single item. With three parts,
        // last is 1, giving "a" followed by "b and c", which join as "a, b and c". With two parts,
        // last is 0, giving "a and b".
        const qsizetype last = parts.size() == 1 ? 0 : parts.size() - 2;
        QStringList joined = parts.mid(0, last);
        joined << parts.mid(last).join(QStringLiteral(" and "));
        tendency = QStringLiteral(" You tended to ") + joined.join(QStringLiteral(", ")) + '.';
    }

    // A duration the formatter cannot express leaves this part of the sentence empty.
    const QString duration = DateComponentsFormatter().string(session->duration).value_or(QString());
    // The time is rounded to a tenth of a second: 1.26 becomes 1.3, and 0.04 becomes 0, which
    // drops the "took" clause.
    const double time = std::round(data.averageTimeUntilInTune * 10) / 10;
    // The numbers go in by their own formatting, so a "%" in the duration text could
    // never be read as a placeholder.
    QString sentence = QStringLiteral("You played for ") + duration + QStringLiteral(" and were in tune ")
        + QString::number(score(data.percentInTune)) + QStringLiteral("% of the time. On average you played ")
        + QString::asprintf("%.1f", double(std::abs(data.averageDeviation))) + QStringLiteral(" cents ")
        + (data.averageDeviation > 0 ? QStringLiteral("sharp") : QStringLiteral("flat"));
    if (time > 0)
        sentence += QStringLiteral(" and took ") + QString::asprintf("%.1f", time)
            + QStringLiteral(" seconds to center the pitch.");
    else
        sentence += '.';
    return sentence + tendency;
}

void SessionScoreCell::animateScore()
{
    if (!session || !session->data)
        return;
    const qint64 finalScore = score(session->data->percentInTune);
    // A session whose entrance has already played shows its final number straight away, with no
    // entrance.
    if (session->data->hasAnimated) {
        scoreLabel->setText(QString::number(finalScore));
        return;
    }

    // A score below 1 shows "0" and leaves the ring and the content alone, but the message, the
    // description and the share button still make their entrance.
    if (finalScore < 1) {
        scoreLabel->setText(QStringLiteral("0"));
    } else {
        if (finalScore <= maximumCountedScore) {
            // The count is spread over about 0.7 s: a score of 70 gives steps 10,000 µs apart.
            // Scores above maximumCountedScore are shown at once.
            const auto interval = std::chrono::microseconds(static_cast<qint64>(0.7 / double(finalScore) * 1e6));
            countUp(0, finalScore, interval);
        } else {
            scoreLabel->setText(QString::number(finalScore));
        }
        percentCircleView->animateProgress();
        ViewAlpha::set(contentView_, 0);
        // The content starts lower down, so the ring sits in the middle of the cell: a 400-pixel
        // cell with the 180-pixel ring gives an offset of 110.
        contentOffset_ = height() / 2.0 - percentCircleView->height() / 2.0;
        layoutContent();
        animateAfter(0, 0.3, QEasingCurve::InOutQuad, [this] {
            // Each begin callback reads its starting values when its animation starts, not when it
            // was scheduled.
            const double from = ViewAlpha::get(contentView_);
            return [this, from](double t) { ViewAlpha::set(contentView_, from + (1 - from) * t); };
        });
    }

    // The timeline is the content fading in at 0 s, the message at 0.5 s, the content sliding up
    // at 1.0 s, the description at 1.2 s and the share button at 1.4 s.
    const QEasingCurve easeInOut(QEasingCurve::InOutQuad);
    ViewAlpha::set(messageLabel, 0);
    ViewAlpha::set(messageDetailLabel, 0);
    messageOffset_ = 25;
    layoutContent();
    animateAfter(0.5, 0.3, easeInOut, [this] {
        const double fromAlpha = ViewAlpha::get(messageLabel);
        const double fromOffset = messageOffset_;
        return [this, fromAlpha, fromOffset](double t) {
            ViewAlpha::set(messageLabel, fromAlpha + (1 - fromAlpha) * t);
            ViewAlpha::set(messageDetailLabel, fromAlpha + (1 - fromAlpha) * t);
            messageOffset_ = fromOffset * (1 - t);
            layoutContent();
        };
    });
    // The slide is skipped when contentOffset_ is already 0.
    if (contentOffset_ != 0) {
        animateAfter(1.0, 0.6, easeInOut, [this] {
            const double from = contentOffset_;
            return [this, from](double t) {
                contentOffset_ = from * (1 - t);
                layoutContent();
            };
        });
    }
    ViewAlpha::set(descriptionLabel, 0);
    descriptionOffset_ = 20;
    layoutContent();
    animateAfter(1.2, 0.3, easeInOut, [this] {
        const double fromAlpha = ViewAlpha::get(descriptionLabel);
        const double fromOffset = descriptionOffset_;
        return [this, fromAlpha, fromOffset](double t) {
            ViewAlpha::set(descriptionLabel, fromAlpha + (1 - fromAlpha) * t);
            descriptionOffset_ = fromOffset * (1 - t);
            layoutContent();
        };
    });
    // The button starts at 1% of its size, centred, and grows about that centre through
    // scaledAboutCentre.
    shareScale_ = 0.01;
    ViewAlpha::set(shareButton, 0);
    layoutContent();
    QEasingCurve spring;
    // springEasing goes past 1 partway through, so the scale briefly exceeds 1.
    spring.setCustomType(springEasing);
    animateAfter(1.4, 0.5, spring, [this] {
        const double fromAlpha = ViewAlpha::get(shareButton);
        const double fromScale = shareScale_;
        return [this, fromAlpha, fromScale](double t) {
            // The spring overshoots the scale; the alpha stops at 1.
            ViewAlpha::set(shareButton, std::min(1.0, fromAlpha + (1 - fromAlpha) * t));
            shareScale_ = fromScale + (1 - fromScale) * t;
            layoutContent();
        };
    });

    // The flag is stored as soon as the entrance is scheduled, not when it ends, so a cell shown
    // again mid-entrance gets the final numbers.
    storeHasAnimated();
}

void SessionScoreCell::countUp(qint64 step, qint64 score, Scheduler::Duration interval)
{
    // Steps run on the GUI thread one interval apart, and stop with the cell.
    countStep_ = scheduler_->schedule(interval, [cell = QPointer<SessionScoreCell>(this), step, score, interval] {
        if (!cell)
            return;
        cell->scoreLabel->setText(QString::number(step));
        if (step < score)
            cell->countUp(step + 1, score, interval);
    });
}

void SessionScoreCell::animateAfter(
    double delay, double duration, const QEasingCurve& easing, std::function<std::function<void(double)>()> begin)
{
    auto start = [cell = QPointer<SessionScoreCell>(this), duration, easing, begin = std::move(begin)] {
        if (!cell)
            return;
        // The begin callback runs only now, so its starting values are the ones current at the
        // start.
        std::function<void(double)> step = begin();
        auto* animation = new QVariantAnimation(cell);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        // The duration in seconds becomes milliseconds: 0.3 gives 300.
        animation->setDuration(int(std::lround(duration * 1000)));
        animation->setEasingCurve(easing);
        QObject::connect(animation, &QVariantAnimation::valueChanged, cell,
            [step](const QVariant& value) { step(value.toDouble()); });
        // Applying 1.0 on finish leaves each animation at its exact end state.
        QObject::connect(animation, &QVariantAnimation::finished, cell, [step] { step(1.0); });
        // The animation is parented to the cell and deletes itself when it stops.
        startAnimation(animation, *cell->scheduler_, QAbstractAnimation::DeleteWhenStopped);
    };
    // With no delay the animation starts synchronously. Delayed starts are collected in
    // entranceSteps_, which the destructor disposes.
    if (delay <= 0)
        start();
    else
        scheduler_->schedule(std::chrono::microseconds(std::lround(delay * 1e6)), std::move(start))
            .disposed(entranceSteps_);
}

void SessionScoreCell::storeHasAnimated()
{
    // A store set on the cell takes precedence over the shared one. This assumes a session, which
    // animateScore has already checked.
    SessionStore& store = store_ ? *store_ : SessionStore::shared();
    const QString key = session->id;
    DatabaseError error;
    const bool stored = store.write(
        [&](DatabaseWrite& write) {
            // Read again inside the transaction: the row or its statistics may be gone.
            const std::optional<Session> current = store.database().object<Session>(key);
            // If the row or its statistics have gone, nothing is written.
            if (!current || !current->data)
                return;
            SessionData data = *current->data;
            data.hasAnimated = true;
            write.update(data);
        },
        &error);
    // A failure is logged and reported only. The flag stays unset, so the entrance plays again the
    // next time the session is shown.
    if (!stored) {
        qWarning().noquote() << "Could not store that the score was shown:" << error.description();
        ErrorReporter::recordError(QStringLiteral("score card"), error.description());
    }
}

QSize SessionScoreCell::sizeHint() const
{
    // Before the cell has a width, 375 is assumed.
    const int width = this->width() > 0 ? this->width() : 375;
    const int textWidth = std::max(1, width - 2 * sideMargin);
    const int descriptionHeight = descriptionLabel->heightForWidth(textWidth);
    // The sum mirrors layoutContent: with a 20-pixel description it comes to
    // 12+90+20+34+22+12+20+16+40+20 = 286.
    return { width,
        ringTop + ringSize / 2 + 20 + 34 + 22 + 12 + std::max(descriptionHeight, 20) + 16 + shareHeight + 20 };
}

void SessionScoreCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void SessionScoreCell::layoutContent()
{
    const int w = width();
    // The whole content moves down by contentOffset_ while it slides in.
    contentView_->setGeometry(0, int(std::lround(contentOffset_)), w, height());
    // The ring is a half circle over the top of its square; the score sits inside it.
    const int ringX = (w - ringSize) / 2;
    percentCircleView->setGeometry(ringX, ringTop, ringSize, ringSize);
    // The SVG is rendered again only when the ring's size changes.
    if (ringImageSize_ != percentCircleView->size()) {
        ringImageSize_ = percentCircleView->size();
        percentCircleView->backgroundImageView()->setPixmap(scoreRingImage(ringImageSize_));
    }
    // The score's top is 12+90−52 = 50 and its height is 56, so it ends at 106, inside the upper
    // half of the ring.
    scoreLabel->setGeometry(ringX, ringTop + ringSize / 2 - 52, ringSize, 56);

    int y = ringTop + ringSize / 2 + 20;
    // The message offset moves both labels without changing the running y, so the widgets below do
    // not move.
    const int messageShift = int(std::lround(messageOffset_));
    messageLabel->setGeometry(sideMargin, y + messageShift, w - 2 * sideMargin, 34);
    y += 34;
    messageDetailLabel->setGeometry(sideMargin, y + messageShift, w - 2 * sideMargin, 22);
    y += 22 + 12;
    const int textWidth = std::max(1, w - 2 * sideMargin);
    const int descriptionHeight = std::max(descriptionLabel->heightForWidth(textWidth), 20);
    descriptionLabel->setGeometry(sideMargin, y + int(std::lround(descriptionOffset_)), textWidth, descriptionHeight);
    y += descriptionHeight + 16;
    // The share button is scaled about its own centre, so it grows in place.
    shareButton->setGeometry(scaledAboutCentre(QRect((w - shareWidth) / 2, y, shareWidth, shareHeight), shareScale_));
}
