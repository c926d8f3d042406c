/*
 * Draws the stored practice days as a bar chart, reading only one window of them from the
 * database: firstVisible_ is where the window starts among all days and shownDayCount() is how
 * many days it holds. setupChart builds the chart once and sets the window from the current count.
 * loadShownDays refills both bar sets, the day labels and the value scale for that window, and
 * applyVisibleRange then brings the axis range, the scroll bar and the drawn value labels into
 * line with it. The scroll bar and drags on the plot both go through scrollToIndex, and a change
 * of plot area refits the labels and moves the drawn values.
 */
#include "practice/PracticeHistoryGraphCell.h"

#include "model/Database.h"
#include "model/DatabaseService.h"
#include "model/Formatting.h"
#include "platform/LocalCalendar.h"
#include "platform/WallClock.h"
#include "platform/gui/ThemeBinding.h"
#include "platform/gui/ThemeManager.h"
#include "practice/PracticeLog.h"
#include "ui_PracticeHistoryGraphCell.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QHash>
#include <QLegend>
#include <QLegendMarker>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollBar>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

QColor themeColor(const char* keyPath, const QColor& fallback)
{
    // Falls back when the theme manager yields no colour for keyPath.
    return ThemeManager::shared().color(QString::fromLatin1(keyPath)).value_or(fallback);
}

// The parts that are there, a space between them.
QString joined(const QStringList& parts)
{
    // Empty parts are dropped so that no double spaces appear: {"18", "Dec", "", ""} gives "18
    // Dec".
    QStringList present;
    for (const QString& part : parts)
        if (!part.isEmpty())
            present.append(part);
    return present.join(' ');
}

// Starts from a default QFont and sets only its size and weight.
QFont systemFont(qreal pointSize, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

} // namespace

PracticeHistoryGraphCell::PracticeHistoryGraphCell(QWidget* parent)
    : PracticeHistoryGraphCell(DatabaseService::shared().realm(), WallClock::system(), parent)
{
}

PracticeHistoryGraphCell::PracticeHistoryGraphCell(Database& realm, const WallClock& wallClock, QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::PracticeHistoryGraphCell)
    , realm_(realm)
    , wallClock_(wallClock)
{
    // The widget pointers are taken after setupUi has created them, because awakeFromNib and
    // setupChart use barChartView and scrollBar_.
    ui_->setupUi(this);
    barChartView = ui_->barChartView;
    contentHolderView = ui_->contentHolderView;
    titleLabel = ui_->titleLabel;
    scrollBar_ = ui_->scrollBar;
    awakeFromNib();
}

PracticeHistoryGraphCell::~PracticeHistoryGraphCell() { delete ui_; }

void PracticeHistoryGraphCell::awakeFromNib()
{
    // The chart is built before theme updates are observed, since applyTheme dereferences chart_,
    // the axes and the sets.
    setupChart();
    observeThemeUpdates();
    ThemeBinding::backgroundColor(contentHolderView, QStringLiteral("Global.backgroundColor"));
    ThemeBinding::textColor(titleLabel, QStringLiteral("Global.textColor"));
}

void PracticeHistoryGraphCell::setupChart()
{
    chart_ = new QChart;
    chart_->setBackgroundVisible(false);
    chart_->setPlotAreaBackgroundVisible(false);
    chart_->setDropShadowEnabled(false);
    chart_->setMargins(QMargins(0, 0, 0, 0));
    chart_->layout()->setContentsMargins(0, 0, 0, 0);
    // Without animation, a reload during scrolling redraws at once.
    chart_->setAnimationOptions(QChart::NoAnimation);

    durationSet_ = new QBarSet(QStringLiteral("Practice"));
    goalSet_ = new QBarSet(QStringLiteral("Goal"));
    // Bars that meet their goal are selected in loadShownDays and take the selected colour, so
    // this grey marks days below their goal.
    durationSet_->setColor(Qt::darkGray);
    durationSet_->setBorderColor(Qt::transparent);
    goalSet_->setColor(QColor(170, 170, 170, 110));
    goalSet_->setBorderColor(Qt::transparent);
    series_ = new QBarSeries;
    series_->append(durationSet_);
    series_->append(goalSet_);
    // Values over the bars are drawn by the cell (placeValueLabels), as durations.
    series_->setLabelsVisible(false);
    // The two sets share 0.8 of each category's width, and placeValueLabels reads this value to
    // find each bar's centre.
    series_->setBarWidth(0.8);
    chart_->addSeries(series_);

    xAxis_ = new QBarCategoryAxis;
    xAxis_->setLabelsFont(systemFont(10));
    // Labels are not truncated because fitDayLabels breaks them into lines instead.
    xAxis_->setTruncateLabels(false);
    xAxis_->setGridLineVisible(false);
    xAxis_->setLineVisible(false);
    xAxis_->setMinorGridLineVisible(false);
    chart_->addAxis(xAxis_, Qt::AlignBottom);
    series_->attachAxis(xAxis_);
    yAxis_ = new QValueAxis;
    // The hidden value axis still sets the bar heights and is what mapToPosition uses to place the
    // value labels.
    yAxis_->setVisible(false);
    chart_->addAxis(yAxis_, Qt::AlignLeft);
    series_->attachAxis(yAxis_);

    QLegend* legend = chart_->legend();
    legend->setVisible(true);
    legend->setAlignment(Qt::AlignTop);
    legend->setMarkerShape(QLegend::MarkerShapeCircle);
    legend->setFont(systemFont(10, QFont::Medium));
    legend->setBackgroundVisible(false);

    // The view comes with a chart of its own, which it gives up without deleting.
    QChart* initialChart = barChartView->chart();
    barChartView->setChart(chart_);
    // The old chart is deleted only when it is a different object from the one just set.
    if (initialChart != chart_)
        delete initialChart;
    barChartView->setRenderHint(QPainter::Antialiasing);
    barChartView->setRubberBand(QChartView::NoRubberBand);
    barChartView->setBackgroundBrush(Qt::NoBrush);
    barChartView->setFrameShape(QFrame::NoFrame);
    barChartView->setStyleSheet(QStringLiteral("background: transparent"));
    // Mouse events on the viewport drive drag scrolling in eventFilter.
    barChartView->viewport()->installEventFilter(this);
    // A new plot area changes each day's pixel width and the bars' pixel positions, so the labels
    // are refitted and the values moved.
    connect(chart_, &QChart::plotAreaChanged, this, [this] {
        fitDayLabels();
        placeValueLabels();
    });

    // A click only reports the day: the sets keep their selection, which marks goals met.
    connect(durationSet_, &QBarSet::clicked, this, [this](int index) { chartValueSelected(index); });
    connect(goalSet_, &QBarSet::clicked, this, [this](int index) { chartValueSelected(index); });
    // applyVisibleRange blocks this signal while it sets the value, so syncing the bar does not
    // call back into scrollToIndex.
    connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int value) { scrollToIndex(value); });

    // The range is fixed by the days stored now, the newest in view; only those are read.
    const int days = int(realm_.count<PracticeTracker>());
    // With 20 days this gives a range of 7 and a first index of 13, showing days 13 to 19; with 3
    // days the range is 3 from 0; with none, both are 0.
    visibleRange_ = std::min(days, maximumVisibleDays);
    firstVisible_ = std::max(0, days - visibleRange_);
    updateChartData();
    applyTheme();
}

void PracticeHistoryGraphCell::updateChartData()
{
    // Only the total is recounted here, so days added later extend the scroll range without
    // changing visibleRange_.
    totalDays_ = int(realm_.count<PracticeTracker>());
    loadShownDays();
}

int PracticeHistoryGraphCell::shownDayCount() const
{
    // A cell set up without days shows later ones up to what one view holds.
    return std::min(totalDays_, visibleRange_ > 0 ? visibleRange_ : maximumVisibleDays);
}

void PracticeHistoryGraphCell::loadShownDays()
{
    const int shown = shownDayCount();
    // Keeps the window inside the stored days, for example at most 3 with 10 days and 7 shown,
    // even after days have been removed.
    firstVisible_ = std::clamp(firstVisible_, 0, std::max(0, totalDays_ - shown));
    // The bars follow the order of these rows.
    const std::vector<PracticeTracker> rows = realm_.practiceDays(firstVisible_, shown);

    xAxisFormatter.dates.clear();
    for (const PracticeTracker& row : rows)
        xAxisFormatter.dates.push_back(row.date);

    const QColor target = themeColor("Tuner.targetTuneColor", Qt::blue);
    QList<qreal> durations;
    QList<qreal> goals;
    qreal highest = 0;
    for (const PracticeTracker& row : rows) {
        durations.append(qreal(row.duration));
        goals.append(qreal(row.goal));
        highest = std::max({ highest, qreal(row.duration), qreal(row.goal) });
    }
    // Selection goes by bar index, so it is cleared first; otherwise a mark from the previous
    // window would stay on the bar in the same place.
    durationSet_->deselectAllBars();
    if (durationSet_->count() > 0)
        durationSet_->remove(0, durationSet_->count());
    if (goalSet_->count() > 0)
        goalSet_->remove(0, goalSet_->count());
    durationSet_->append(durations);
    goalSet_->append(goals);
    durationSet_->setSelectedColor(target);
    // A goal is met when duration >= goal, so 1800 against a goal of 1800 is marked, and a goal of
    // 0 is always met.
    for (int i = 0; i < int(rows.size()); ++i)
        if (rows[size_t(i)].duration >= rows[size_t(i)].goal)
            durationSet_->selectBar(i);

    // The count of earlier records of the first day keeps "(n)" numbering continuous when a day's
    // records are split across the window's edge.
    shownLabels_ = dayLabels(xAxisFormatter.dates, wallClock_.now(), earlierRecordsOfFirstShownDay());
    fitDayLabels();
    // Scaled to the days in view, with room above the highest bar for its value label.
    yAxis_->setRange(0, highest > 0 ? highest * 1.2 : 1);
    applyVisibleRange();
}

// Counts how many records of the first shown day's date lie before the window, so that its labels
// can continue that day's numbering.
int PracticeHistoryGraphCell::earlierRecordsOfFirstShownDay() const
{
    if (xAxisFormatter.dates.empty() || firstVisible_ == 0)
        return 0;
    // The records of a day lie together in date order; count from the nearer end of the index.
    const QDateTime dayStart = LocalCalendar::startOfDay(xAxisFormatter.dates.front());
    const QString date = QStringLiteral("date");
    // Example: with 20 days and firstVisible_ 15, 6 records from that day on means 14 lie before
    // it, giving 1; with firstVisible_ 10 and 8 records before the day, the result is 2.
    if (firstVisible_ > totalDays_ / 2) {
        const qint64 fromDayOn = realm_.count<PracticeTracker>(
            DatabaseQuery().where(date, DatabaseQuery::Comparison::greaterOrEqual, dayStart));
        // The result is never below 0.
        return std::max(0, firstVisible_ - int(totalDays_ - fromDayOn));
    }
    const qint64 beforeDay
        = realm_.count<PracticeTracker>(DatabaseQuery().where(date, DatabaseQuery::Comparison::less, dayStart));
    return std::max(0, firstVisible_ - int(beforeDay));
}

// Colours the legend, the axis labels and the drawn value labels with the theme's text colour,
// then repaints the chart.
void PracticeHistoryGraphCell::applyTheme()
{
    const QColor text = themeColor("Global.textColor", Qt::white);
    chart_->legend()->setLabelColor(text);
    xAxis_->setLabelsColor(text);
    durationSet_->setLabelColor(text);
    goalSet_->setLabelColor(text);
    for (QGraphicsSimpleTextItem* label : std::as_const(valueLabels_))
        label->setBrush(text);
    chart_->update();
}

void PracticeHistoryGraphCell::chartValueSelected(int index)
{
    // With no days in view there is no bar to name.
    if (xAxisFormatter.dates.empty())
        return;
    // The bar's place among all the days.
    qCInfo(lcPractice) << "Selected bar" << firstVisible_ + index;
}

// Gives the one-line text of each shown label, however the axis currently breaks them.
QStringList PracticeHistoryGraphCell::categories() const
{
    QStringList labels;
    for (const DayLabel& label : shownLabels_)
        labels.append(label.text());
    return labels;
}

void PracticeHistoryGraphCell::fitDayLabels()
{
    // Until the graph is laid out no label is drawn: one line each.
    const QRectF plot = chart_->plotArea();
    // When there are no labels or the plot has not been laid out, an unlimited width makes the
    // first, one-line layout fit; a 350-pixel plot with 7 days gives each day 50.
    const qreal dayWidth = shownLabels_.empty() || plot.isEmpty() ? std::numeric_limits<qreal>::max()
                                                                  : plot.width() / qreal(shownLabels_.size());
    const QStringList fitted = fittedDayLabels(shownLabels_, xAxis_->labelsFont(), dayWidth);
    // This runs on every plot-area change and every reload, so the axis is rebuilt only when the
    // fitted texts differ.
    if (fitted == xAxis_->categories())
        return;
    xAxis_->clear();
    xAxis_->append(fitted);
    // The new categories need the range set again to their first and last entries.
    applyVisibleRange();
}

void PracticeHistoryGraphCell::scrollToIndex(int firstVisible)
{
    // With 20 days and 7 shown, a request for 50 becomes 13; an index that is already shown reads
    // nothing.
    const int clamped = std::clamp(firstVisible, 0, std::max(0, totalDays_ - shownDayCount()));
    if (clamped == firstVisible_)
        return;
    firstVisible_ = clamped;
    loadShownDays();
}

void PracticeHistoryGraphCell::applyVisibleRange()
{
    // The axis holds the days in view; the scroll bar stands for all of them.
    const QStringList labels = xAxis_->categories();
    if (!labels.isEmpty())
        xAxis_->setRange(labels.front(), labels.back());
    const int range = shownDayCount();
    const QSignalBlocker blocker(scrollBar_);
    // With 20 days and 7 shown, the bar runs from 0 to 13 with a page step of 7; it is hidden when
    // every day fits in view.
    scrollBar_->setRange(0, std::max(0, totalDays_ - range));
    scrollBar_->setPageStep(std::max(1, range));
    scrollBar_->setValue(firstVisible_);
    scrollBar_->setVisible(totalDays_ > range);
    placeValueLabels();
}

// Keeps one text item per bar and reuses items across reloads, deleting surplus items or creating
// missing ones.
void PracticeHistoryGraphCell::placeValueLabels()
{
    const QList<QBarSet*> sets { durationSet_, goalSet_ };
    const int days = durationSet_->count();
    const int wanted = days * int(sets.size());
    while (valueLabels_.size() > wanted)
        delete valueLabels_.takeLast();
    const QColor text = themeColor("Global.textColor", Qt::white);
    while (valueLabels_.size() < wanted) {
        // As children of the chart, the items are drawn in its scene above the plot.
        auto* label = new QGraphicsSimpleTextItem(chart_);
        label->setFont(systemFont(9));
        label->setBrush(text);
        label->setZValue(10);
        valueLabels_.append(label);
    }
    // The bars of a day share barWidth around its centre, one slot per set.
    const qreal slot = series_->barWidth() / sets.size();
    for (int day = 0; day < days; ++day) {
        for (int set = 0; set < sets.size(); ++set) {
            QGraphicsSimpleTextItem* label = valueLabels_[day * int(sets.size()) + set];
            const qreal value = sets[set]->at(day);
            label->setText(valueText(value));
            // The sets hold only the days in view.
            const bool inView = !chart_->plotArea().isEmpty();
            // Before layout, mapToPosition has no area to map into, so every value stays hidden.
            label->setVisible(inView);
            if (!inView)
                continue;
            // Day 2 gives x = 1.8 for the practice bar and 2.2 for the goal bar, the centres of
            // their slots.
            const qreal x = day - series_->barWidth() / 2 + slot * (set + 0.5);
            const QPointF top = chart_->mapToPosition(QPointF(x, value), series_);
            const QRectF box = label->boundingRect();
            // The label is centred over the bar's top and sits 1 pixel above it.
            label->setPos(top.x() - box.width() / 2, top.y() - box.height() - 1);
        }
    }
}

QStringList PracticeHistoryGraphCell::shownValueLabels() const
{
    // Only visible labels are included, so the list is empty before the plot is laid out.
    QStringList texts;
    for (const QGraphicsSimpleTextItem* label : valueLabels_)
        if (label->isVisible())
            texts.append(label->text());
    return texts;
}

QString PracticeHistoryGraphCell::valueText(qreal seconds)
{
    // Negative values count as 0 and values are rounded to whole seconds; the second argument is
    // true only below 60, so 44.6 becomes 45 with seconds shown.
    const auto whole = qint64(std::llround(std::max<qreal>(0, seconds)));
    return formatAbbreviatedDuration(whole, whole < 60);
}

bool PracticeHistoryGraphCell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == barChartView->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            dragStart_ = mouse->position();
            dragStartIndex_ = firstVisible_;
            break;
        }
        case QEvent::MouseMove:
            // Moves act only between a press and its release; with visibleRange_ 0 dragging does
            // nothing.
            if (dragStart_ && visibleRange_ > 0) {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                const qreal dayWidth = chart_->plotArea().width() / visibleRange_;
                if (dayWidth > 0) {
                    // Dragging to the right brings older days in from the left.
                    const int shift = int(std::lround((mouse->position().x() - dragStart_->x()) / dayWidth));
                    scrollToIndex(dragStartIndex_ - shift);
                }
            }
            break;
        case QEvent::MouseButtonRelease:
            dragStart_.reset();
            break;
        default:
            break;
        }
    }
    // Events are passed on, so the chart still sees clicks on its bars.
    return QWidget::eventFilter(watched, event);
}

QString PracticeHistoryGraphCell::DayLabel::text() const { return joined({ day, month, year, number }); }

// The year appears only for days outside the year of now; the first day's count starts at
// earlierOnFirstDay, so two records of 18 Dec followed by one of 19 Dec, with one earlier record,
// read "18 Dec (2)", "18 Dec (3)" and "19 Dec".
std::vector<PracticeHistoryGraphCell::DayLabel> PracticeHistoryGraphCell::dayLabels(
    const std::vector<QDateTime>& dates, const QDateTime& now, int earlierOnFirstDay)
{
    const QLocale locale;
    const int currentYear = LocalCalendar::day(now).year();
    std::vector<DayLabel> labels;
    QHash<QDate, int> seen;
    bool first = true;
    for (const QDateTime& date : dates) {
        const QDate day = LocalCalendar::day(date);
        DayLabel label { locale.toString(day, QStringLiteral("d")), locale.toString(day, QStringLiteral("MMM")),
            day.year() == currentYear ? QString() : locale.toString(day, QStringLiteral("yyyy")), QString() };
        if (first)
            seen[day] = earlierOnFirstDay;
        first = false;
        const int count = ++seen[day];
        if (count > 1)
            label.number = QStringLiteral("(%1)").arg(count);
        labels.push_back(label);
    }
    return labels;
}

// Tries the layouts from fewest to most lines and keeps the first in which every line of every
// label, plus the gap, fits within dayWidth; if none fits, the last one's texts are returned.
QStringList PracticeHistoryGraphCell::fittedDayLabels(
    const std::vector<DayLabel>& labels, const QFont& font, qreal dayWidth)
{
    // Room between neighbours, so that two labels never touch.
    constexpr qreal gap = 4;
    const QFontMetricsF metrics(font);
    using Lines = QList<QStringList>;
    // From one line to a part a line: which parts share a line.
    const std::function<Lines(const DayLabel&)> layouts[] = {
        [](const DayLabel& l) {
            return Lines { { l.day, l.month, l.year, l.number } };
        },
        [](const DayLabel& l) {
            return Lines { { l.day, l.month }, { l.year, l.number } };
        },
        [](const DayLabel& l) {
            return Lines { { l.day, l.month }, { l.year }, { l.number } };
        },
        [](const DayLabel& l) {
            return Lines { { l.day }, { l.month }, { l.year }, { l.number } };
        },
    };
    const auto join = [](const Lines& lines) {
        QStringList texts;
        for (const QStringList& line : lines) {
            const QString text = joined(line);
            // Lines left empty, such as a missing year, are dropped, so "18 Dec" with no year or
            // number stays one line.
            if (!text.isEmpty())
                texts.append(text);
        }
        return texts;
    };
    QStringList fitted;
    for (const auto& layout : layouts) {
        fitted.clear();
        bool fits = true;
        for (const DayLabel& label : labels) {
            const QStringList lines = join(layout(label));
            for (const QString& line : lines)
                fits = fits && metrics.horizontalAdvance(line) + gap <= dayWidth;
            // Lines of a broken label centred on one another, as one-line labels are on their day.
            fitted.append(lines.size() > 1
                    ? QStringLiteral("<center>%1</center>").arg(lines.join(QStringLiteral("<br>")))
                    : lines.value(0));
        }
        if (fits)
            break;
    }
    return fitted;
}
