#pragma once

#include "platform/DisposeBag.h"
#include "ui/ThemeProtocol.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class Database;
class QBarCategoryAxis;
class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QGraphicsSimpleTextItem;
class QScrollBar;
class QValueAxis;
class WallClock;

namespace Ui {
class PracticeHistoryGraphCell;
}

// The practice screen's bar graph of the stored practice days, oldest on the left: each
// day's practice time, dark grey below its goal and in the theme's target colour from
// the goal on, beside the day's goal. Up to seven days are in view, the newest at first;
// dragging the plot or the scroll bar below it reaches older days. Only the days in view
// are read (through the date index) and held, so years of days cost what a week does.
class PracticeHistoryGraphCell : public QWidget, public ThemeProtocol {
    Q_OBJECT
public:
    static constexpr const char* reuseIdentifier = "PracticeHistoryGraphCell";
    static constexpr int maximumVisibleDays = 7;

    // Reads the calling thread's database and, for labels, the system's clock.
    explicit PracticeHistoryGraphCell(QWidget* parent = nullptr);
    PracticeHistoryGraphCell(Database& realm, const WallClock& wallClock, QWidget* parent = nullptr);
    ~PracticeHistoryGraphCell() override;

    QPointer<QChartView> barChartView;
    QPointer<QWidget> contentHolderView;
    QPointer<QLabel> titleLabel;

    void setupChart();
    // Reloads the practice days in view into the graph; the visible range stays as set up.
    void updateChartData();
    void applyTheme() override;
    // A bar was clicked: logs its index; without data nothing happens.
    void chartValueSelected(int index);

    // What the graph shows (the days in view), for its owner and tests; the labels of the
    // days each on one line, as the axis draws them where days are wide enough.
    QBarSet* durationSet() const { return durationSet_; }
    QBarSet* goalSet() const { return goalSet_; }
    QBarCategoryAxis* xAxis() const { return xAxis_; }
    QStringList categories() const;
    // Days in view (0 without days at set-up), and the place of the first of them among
    // all the days (as the scroll bar counts them).
    int visibleRange() const { return visibleRange_; }
    int firstVisibleIndex() const { return firstVisible_; }
    int dayCount() const { return totalDays_; }
    void scrollToIndex(int firstVisible);
    QScrollBar* scrollBar() const { return scrollBar_; }

    // The value over each bar in view, in bar order (a day's practice, then its goal).
    QStringList shownValueLabels() const;
    // A bar's value as a musician reads it: "25m", "1h 5m"; seconds below a minute ("45s").
    static QString valueText(qreal seconds);

    // A day's label in its parts: "18", "Dec", the year for days outside the current one
    // ("2016"), and "(2)", "(3)" for further records of a day.
    struct DayLabel {
        QString day;
        QString month;
        QString year;
        QString number;
        // On one line: "18 Dec 2016 (2)".
        QString text() const;
    };
    // The label of each day, unique as the category axis needs (counting
    // `earlierOnFirstDay` records of the first day before these).
    static std::vector<DayLabel> dayLabels(
        const std::vector<QDateTime>& dates, const QDateTime& now, int earlierOnFirstDay = 0);
    // The labels as the axis draws them under days `dayWidth` wide: on one line when every
    // one fits, else broken into as few lines as lets each line fit (the year, then a
    // record's number, then the month go to lines of their own). The axis reads "<br>"
    // as a line break.
    static QStringList fittedDayLabels(const std::vector<DayLabel>& labels, const QFont& font, qreal dayWidth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void awakeFromNib();
    void loadShownDays();
    int shownDayCount() const;
    int earlierRecordsOfFirstShownDay() const;
    void applyVisibleRange();
    // Gives the axis the shown days' labels broken into lines for the width a day has now.
    void fitDayLabels();
    // Puts each bar's value over it, for the days in view.
    void placeValueLabels();

    Ui::PracticeHistoryGraphCell* ui_;
    Database& realm_;
    const WallClock& wallClock_;
    // The dates of the shown days, in bar order.
    struct ChartXAxisFormatter {
        std::vector<QDateTime> dates;
    };
    ChartXAxisFormatter xAxisFormatter;
    std::vector<DayLabel> shownLabels_;
    DisposeBag disposeBag;

    QChart* chart_ = nullptr;
    QBarSeries* series_ = nullptr;
    QBarSet* durationSet_ = nullptr;
    QBarSet* goalSet_ = nullptr;
    QBarCategoryAxis* xAxis_ = nullptr;
    QValueAxis* yAxis_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    // Drawn by us: the graph's own labels can only show the raw number of seconds.
    QList<QGraphicsSimpleTextItem*> valueLabels_;
    int visibleRange_ = 0;
    int firstVisible_ = 0;
    int totalDays_ = 0;
    // A drag on the plot: where it began and the first visible day then.
    std::optional<QPointF> dragStart_;
    int dragStartIndex_ = 0;
};
