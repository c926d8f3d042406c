/*
 * Builds the practice screen as a four-section collection view, with a header strip over it that
 * fades in as the content scrolls. The constructor runs setupUi and then wires the outlets;
 * viewDidLoad loads the note statistics once and reloads the view. After that, each cell is built
 * on demand by cellForItem. Live values arrive through subscriptions: the header duration follows
 * the service's running count, and each statistic tile observes one property of the stored streak
 * record. The destructor disposes those subscriptions before it detaches and deletes the
 * collection view.
 */
#include "practice/PracticeTrackerViewController.h"

#include "audio/TuningManager.h"
#include "model/Database.h"
#include "model/DatabaseService.h"
#include "model/Formatting.h"
#include "model/Settings.h"
#include "platform/LocalCalendar.h"
#include "platform/Resources.h"
#include "platform/WallClock.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/ThemeBinding.h"
#include "practice/CurrentPracticeCell.h"
#include "practice/HighlightCollectionViewCell.h"
#include "practice/HighlightShareCollectionViewCell.h"
#include "practice/PracticeGoalPickerViewController.h"
#include "practice/PracticeHistoryGraphCell.h"
#include "practice/PracticeTrackerNoteHistoryCell.h"
#include "practice/PracticeTrackerService.h"
#include "ui/CollectionView.h"
#include "ui/LabelExtension.h"
#include "ui/ViewAlpha.h"
#include "ui_PracticeTrackerViewController.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Returns the widget unchanged so it can be assigned inline; a null widget aborts the process
// instead of failing later at first use.
template <typename T> T* outlet(T* view)
{
    // A view missing from the interface file is a fault of the resources.
    if (!view)
        std::abort();
    return view;
}

// Height in pixels of the shadow strip that resizeEvent places directly below the header.
constexpr int headerShadowHeight = 3;

// The header strip's shadow (black, offset (0, 1), radius 1, opacity 0.2): a strip under
// the header that fades out downwards and follows the header's alpha.
class HeaderShadow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The gradient spans the widget's own height, so the strip fades from 20% black at its top
        // edge to fully transparent at its bottom; the widget's overall fade comes from ViewAlpha.
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(0, 0, 0, int(0.2 * 255)));
        gradient.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(rect(), gradient);
    }
};

// One statistic tile: its caption, the SVG name under images/, the streak field it shows, and
// whether that value is formatted as a duration or as a plain count.
struct Tile {
    const char* title;
    const char* image;
    qint64 PracticeTrackerStreak::*property;
    bool duration;
};

// Indexed by item number in section 1: items 0 to 4 read these five entries in this order, and
// item 5 is the share cell, which never reaches this table.
const Tile tiles[] = {
    { "Completed\nPractices", "star_large", &PracticeTrackerStreak::practiceCount, false },
    { "7-day\nAverage", "average_large", &PracticeTrackerStreak::averageDay7, true },
    { "Longest\nPractice", "clock_large", &PracticeTrackerStreak::longestDuration, true },
    { "Longest\nStreak", "lightening_large", &PracticeTrackerStreak::longestStreak, false },
    { "Current\nStreak", "lightening_large", &PracticeTrackerStreak::currentStreak, false },
};

// Renders at size times the device pixel ratio so the image stays sharp on high-density screens;
// an unreadable SVG yields a transparent pixmap of the right size rather than no image.
QPixmap tileImage(const char* name, const QSize& size, qreal devicePixelRatio)
{
    QSvgRenderer renderer(Resources::path(QStringLiteral("images/%1.svg").arg(QString::fromLatin1(name))));
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    if (!renderer.isValid())
        return pixmap;
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

// Each note's mean is sum divided by count in floating point, so a sum of 30 over 4 lists gives
// 7.5; entries are added in the order the database returns them.
PracticeTrackerViewController::NoteTable noteMeans(const std::vector<Database::NoteSum>& sums)
{
    PracticeTrackerViewController::NoteTable table;
    for (const Database::NoteSum& sum : sums)
        table.setValue(double(sum.sum) / double(sum.count), sum.note);
    return table;
}

} // namespace

// Delegates to the injectable constructor with the process-wide service, this thread's database
// and the system clock.
PracticeTrackerViewController::PracticeTrackerViewController(QWidget* parent)
    : PracticeTrackerViewController(
        PracticeTrackerService::shared(), DatabaseService::shared().realm(), WallClock::system(), parent)
{
}

PracticeTrackerViewController::PracticeTrackerViewController(
    PracticeTrackerService& service, Database& realm, const WallClock& wallClock, QWidget* parent)
    : ViewController(parent)
    , ui_(new Ui::PracticeTrackerViewController)
    , service_(service)
    , realm_(realm)
    , wallClock_(wallClock)
{
    // setupUi must come first, because connectOutlets reads the widgets it creates.
    ui_->setupUi(this);
    connectOutlets();
}

PracticeTrackerViewController::~PracticeTrackerViewController()
{
    // The subscriptions go before the labels they write to, and the cells (with their
    // bindings) before the data source they came from.
    disposeBag_.disposeAll();
    // The layout's delegate and the view's data source both point back at this object, so they are
    // cleared before the collection view is deleted.
    if (auto* layout = dynamic_cast<CollectionViewMultiLayout*>(collectionView->collectionViewLayout()))
        layout->setDelegate(nullptr);
    collectionView->setDataSource(nullptr);
    delete collectionView;
    delete ui_;
}

// Does nothing and returns null when there is no navigation controller; otherwise it returns the
// screen it pushed.
PracticeTrackerViewController* PracticeTrackerViewController::push(
    NavigationController* navigationController, bool animated)
{
    if (!navigationController)
        return nullptr;
    auto* screen = new PracticeTrackerViewController;
    NavigationItem::of(screen)->setTitle(QStringLiteral("Practice"));
    navigationController->pushViewController(screen, animated);
    return screen;
}

void PracticeTrackerViewController::connectOutlets()
{
    collectionView = outlet(ui_->collectionView);
    auto layout = std::make_unique<CollectionViewMultiLayout>();
    layout->setDelegate(this);
    collectionView->setCollectionViewLayout(std::move(layout));
    collectionView->setDataSource(this);
    collectionView->setAutoFillBackground(false);
    collectionView->viewport()->setAutoFillBackground(false);
    collectionView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every scroll-bar value change recomputes the alpha of the header and its shadow.
    connect(collectionView->verticalScrollBar(), &QScrollBar::valueChanged, this,
        &PracticeTrackerViewController::scrollViewDidScroll);

    headerView = outlet(ui_->headerView);
    // Header and shadow start fully transparent and only appear once the content has been scrolled
    // past headerFadeStart.
    ViewAlpha::set(headerView, 0);
    ThemeBinding::backgroundColor(headerView, QStringLiteral("Global.backgroundColor"));
    // The shadow is a direct child of this controller, looked up again by its object name in
    // resizeEvent and scrollViewDidScroll; it ignores the mouse so clicks reach the content below
    // it.
    auto* shadow = new HeaderShadow(this);
    shadow->setObjectName(QStringLiteral("headerShadow"));
    shadow->setAttribute(Qt::WA_TransparentForMouseEvents);
    ViewAlpha::set(shadow, 0);

    headerPracticeDuration = outlet(ui_->headerPracticeDuration);
    ThemeBinding::textColor(headerPracticeDuration, QStringLiteral("Global.textColor"));
    // A guarded pointer, because the subscription may fire after the label has been destroyed; the
    // lambda checks it before every write.
    QPointer<QLabel> durationLabel = headerPracticeDuration;
    service_.duration()
        .asObservable()
        .distinctUntilChanged()
        .subscribe([durationLabel](const qint64& seconds) {
            if (durationLabel)
                showDuration(durationLabel, seconds);
        })
        .disposed(disposeBag_);

    headerPracticeTitleLabel = outlet(ui_->headerPracticeTitleLabel);
    ThemeBinding::textColor(headerPracticeTitleLabel, QStringLiteral("Global.secondaryTextColor"));
    ThemeBinding::textColor(ui_->practiceHelpButton, QStringLiteral("Global.tintColor"));
    // Passes the help button in as the sender; the action itself currently has an empty body.
    connect(ui_->practiceHelpButton, &QToolButton::clicked, this,
        [this] { practiceHelpInfoAction(ui_->practiceHelpButton); });
}

void PracticeTrackerViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    ThemeBinding::backgroundColor(this, QStringLiteral("Global.tintColor"));
    // The note tables are computed once, against the clock's current time, and are not refreshed
    // while the screen stays open.
    statistics_ = loadNoteStatistics(realm_, wallClock_.now());
    collectionView->reloadData();
}

void PracticeTrackerViewController::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    // The collection view fills the whole controller, and the header keeps its own height across
    // the full width.
    collectionView->setGeometry(rect());
    headerView->setGeometry(0, 0, width(), headerView->height());
    if (auto* shadow = findChild<QWidget*>(QStringLiteral("headerShadow"), Qt::FindDirectChildrenOnly)) {
        shadow->setGeometry(0, headerView->height(), width(), headerShadowHeight);
        // The shadow is raised first and the header after it, so the header ends up topmost and
        // the shadow sits above the content.
        shadow->raise();
    }
    headerView->raise();
}

void PracticeTrackerViewController::changeGoalAction() { presentGoalPicker(); }

void PracticeTrackerViewController::practiceHelpInfoAction(QObject*) { }

void PracticeTrackerViewController::scrollViewDidScroll()
{
    const qreal alpha = headerAlpha(collectionView->contentOffset().y());
    ViewAlpha::set(headerView, alpha);
    if (auto* shadow = findChild<QWidget*>(QStringLiteral("headerShadow"), Qt::FindDirectChildrenOnly))
        ViewAlpha::set(shadow, alpha);
}

qreal PracticeTrackerViewController::headerAlpha(qreal contentOffset)
{
    // Linear fade across the offset range 100 to 200: an offset of 150 gives (150 - 100) / 100 =
    // 0.5, 50 clamps to 0, and 250 clamps to 1.
    return std::clamp((contentOffset - headerFadeStart) / headerFadeLength, 0.0, 1.0);
}

void PracticeTrackerViewController::presentGoalPicker()
{
    auto* picker = new PracticeGoalPickerViewController(service_);
    QPointer<PracticeTrackerViewController> screen(this);
    PracticeTrackerService* service = &service_;
    // Minutes become seconds before reaching the service, so 25 becomes 1500. The guarded screen
    // pointer lets the goal still be stored even if this screen has already gone, with the reload
    // simply skipped.
    picker->didSelectGoalCallback = [screen, service](int minutes) {
        service->setGoal(qint64(minutes) * 60);
        if (screen)
            screen->collectionView->reloadData();
    };
    // Falls back to 340 by 300 when the picker reports no valid size.
    QSize size = picker->size().isValid() ? picker->size() : QSize(340, 300);
    // Wide enough for its title beside "Close" in the fonts of this desktop.
    size.setWidth(std::max(size.width(), picker->minimumSizeHint().width()));
    present(picker, PresentationStyle::modalCard(size, goalPickerCornerRadius), true);
}

void PracticeTrackerViewController::showDuration(QLabel* label, qint64 seconds)
{
    // Sets the whole text at the label's font first, then shrinks only the ranges matched for the
    // letters h, m and s to unitPointSize.
    label->setText(formatAbbreviatedDuration(seconds, false));
    QFont unitFont = label->font();
    unitFont.setPointSizeF(unitPointSize);
    for (const char* unit : { "h", "m", "s" })
        LabelExtension::setFont(label, unitFont, LabelExtension::rangeOfText(label, QString::fromLatin1(unit)));
}

// ---- Note statistics ------------------------------------------------------------------

PracticeTrackerViewController::NoteStatistics PracticeTrackerViewController::loadNoteStatistics(
    const Database& database, const QDateTime& now)
{
    // A session counts for a period by the start of its day, so each period is a run of
    // whole days: the database adds up the notes of the sessions dated within it.
    const auto dayAfter = [](const QDateTime& moment) { return LocalCalendar::day(moment).addDays(1).startOfDay(); };
    // Example with now on a Tuesday at 15:00: this week starts at 00:00 on the Wednesday six days
    // earlier. Last week starts at 00:00 on the Wednesday thirteen days earlier and ends at that
    // same six-days-ago Wednesday. Only if weekAgo fell exactly on midnight would lastWeekTo be
    // weekAgo itself.
    const QDateTime weekAgo = now.addDays(-7);
    const QDateTime twoWeeksAgo = now.addDays(-14);
    // This week: days that start after the moment a week ago, so from the day after its day.
    const QDateTime thisWeekFrom = dayAfter(weekAgo);
    // Last week: days that start after the moment two weeks ago and before the moment a week
    // ago, so up to that moment's day, which counts only when it is not its very start.
    const QDateTime lastWeekTo = LocalCalendar::startOfDay(weekAgo) == weekAgo ? weekAgo : thisWeekFrom;
    // Built in the struct's field order: every note list, then today (from today's start to
    // tomorrow's start), this week (with no upper bound), and last week.
    return { noteMeans(database.noteSums()),
        noteMeans(database.noteSums(LocalCalendar::startOfDay(now), dayAfter(now))),
        noteMeans(database.noteSums(thisWeekFrom, std::nullopt)),
        noteMeans(database.noteSums(dayAfter(twoWeeksAgo), lastWeekTo)) };
}

QString PracticeTrackerViewController::noteLabelText(qint64 note)
{
    // Negative notes and notes outside the int range that TuningManager::note accepts both show
    // "-".
    if (note < 0 || note > std::numeric_limits<int>::max())
        return QStringLiteral("-");
    // Floor division: notes 0 to 11 lie in octave -1.
    const qint64 shifted = note - 12;
    // Example: note 60 gives shifted 48 and octave 4, while note 5 gives shifted -7 and -((7 + 11)
    // / 12) = -1.
    const qint64 octave = shifted >= 0 ? shifted / 12 : -((-shifted + 11) / 12);
    return TuningManager::note(int(note)).name + QString::number(octave);
}

QString PracticeTrackerViewController::meanText(std::optional<double> mean)
{
    // Beyond the integer range a conversion would be undefined.
    constexpr double limit = 9223372036854775808.0; // 2^63
    // A missing, infinite or NaN mean shows "-", and so does any value at or beyond ±2^63.
    if (!mean || !std::isfinite(*mean) || *mean >= limit || *mean <= -limit)
        return QStringLiteral("-");
    // The cast truncates toward zero, so 7.9 shows "7" and -2.5 shows "-2".
    return QString::number(qint64(*mean));
}

PracticeTrackerViewController::NoteRow PracticeTrackerViewController::noteRow(
    qint64 note, int transposition, const NoteStatistics& statistics)
{
    // Only the label is transposed; the three lookups use the stored key. With note 60 and
    // transposition 2, the label reads as note 58 while the means are still those of 60.
    return { noteLabelText(note - transposition), meanText(statistics.today.valueForKey(note)),
        meanText(statistics.thisWeek.valueForKey(note)), meanText(statistics.lastWeek.valueForKey(note)) };
}

// ---- Collection view ------------------------------------------------------------------

int PracticeTrackerViewController::numberOfItemsInSection(CollectionView*, int section)
{
    // Section 0 is current practice, 1 is five tiles plus share, 2 is the history graph, and 3 has
    // one row per note in the all table.
    switch (section) {
    case 1:
        return 6;
    case 3:
        return int(statistics_.all.size());
    default:
        return 1;
    }
}

QWidget* PracticeTrackerViewController::cellForItem(CollectionView*, const IndexPath& indexPath)
{
    switch (indexPath.section) {
    case 0: {
        // A fresh cell on each call; its goal button opens the goal picker.
        auto* cell = new CurrentPracticeCell(service_);
        connect(cell->goalButton, &QPushButton::clicked, this, &PracticeTrackerViewController::changeGoalAction);
        cell->updateGoalTitle();
        return cell;
    }
    case 1:
        if (indexPath.item == 5)
            return new HighlightShareCollectionViewCell;
        return highlightCell(indexPath.item);
    case 2: {
        auto* cell = new PracticeHistoryGraphCell(realm_, wallClock_);
        cell->updateChartData();
        return cell;
    }
    default: {
        auto* cell = new PracticeTrackerNoteHistoryCell;
        // The row's key comes from the all table. A note absent from today's, this week's or last
        // week's table therefore shows "-" in that column.
        const qint64 note = statistics_.all[indexPath.item].key;
        const NoteRow row = noteRow(note, Settings::shared().transposition.value().transposition, statistics_);
        cell->noteLabel->setText(row.note);
        cell->todayLabel->setText(row.today);
        cell->thisWeekLabel->setText(row.thisWeek);
        cell->lastWeekLabel->setText(row.lastWeek);
        return cell;
    }
    }
}

QWidget* PracticeTrackerViewController::highlightCell(int item)
{
    auto* cell = new HighlightCollectionViewCell;
    const QString key = QString::fromLatin1(PracticeTrackerService::streakKey);
    // With no stored streak record the tile stays blank (no title, image or observer), and it does
    // not fill in later unless the cell is rebuilt.
    if (!realm_.exists<PracticeTrackerStreak>(key))
        return cell;
    const Tile& tile = tiles[item];
    cell->titleLabel->setText(QString::fromLatin1(tile.title));
    cell->imageView->setPixmap(
        tileImage(tile.image, cell->imageView->maximumSize(), cell->imageView->devicePixelRatioF()));
    QPointer<QLabel> label = cell->valueLabel;
    const bool duration = tile.duration;
    // The observation lasts as long as the cell's own dispose bag, so updates stop when that bag
    // is disposed.
    realm_.observeProperty<PracticeTrackerStreak>(key, tile.property)
        .subscribe([label, duration](const std::optional<qint64>& value) {
            if (!label)
                return;
            if (!value) {
                // The record went: a duration tile empties, a count keeps its last value.
                if (duration)
                    label->setText(QString());
                return;
            }
            if (duration)
                showDuration(label, *value);
            else
                label->setText(QString::number(*value));
        })
        .disposed(*cell->disposeBag);
    return cell;
}

CollectionViewMultiLayout::Layout PracticeTrackerViewController::layoutForSection(int section)
{
    // Two columns for the tile section, one for every other section.
    return CollectionViewMultiLayout::Layout::flow(section == 1 ? 2 : 1);
}

QSizeF PracticeTrackerViewController::sizeForItem(
    CollectionView* view, CollectionViewMultiLayout* layout, const IndexPath& indexPath)
{
    // Fixed height per section, indexed 0 to 3.
    static constexpr qreal heights[sectionCount] = { 208, 97, 290, 88 };
    const int section = indexPath.section;
    const QMarginsF inset = *insetForSection(view, layout, section);
    const int columns = layoutForSection(section).column;
    const qreal spacing = *interitemSpacingForSection(view, layout, section);
    // The layout scales the answer to its column width, so the width given is that width.
    const qreal width
        = std::floor((view->bounds().width() - inset.left() - inset.right() - spacing * (columns - 1)) / columns);
    // A width too small to hold a column yields 1 by 0 rather than a zero or negative width.
    if (width <= 0)
        return QSizeF(1, 0);
    return QSizeF(width, heights[section]);
}

std::optional<qreal> PracticeTrackerViewController::interitemSpacingForSection(
    CollectionView*, CollectionViewMultiLayout*, int section)
{
    // The 16-point gaps apply only between tiles; every other section packs its items with no
    // spacing.
    return section == 1 ? 16 : 0;
}

std::optional<qreal> PracticeTrackerViewController::lineSpacingForSection(
    CollectionView*, CollectionViewMultiLayout*, int section)
{
    return section == 1 ? 16 : 0;
}

std::optional<QMarginsF> PracticeTrackerViewController::insetForSection(
    CollectionView*, CollectionViewMultiLayout*, int section)
{
    // QMarginsF is (left, top, right, bottom).
    return section == 1 ? QMarginsF(16, 0, 16, 16) : QMarginsF();
}
