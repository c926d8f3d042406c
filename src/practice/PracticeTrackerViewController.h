#pragma once

#include "model/OrderedDictionary.h"
#include "platform/DisposeBag.h"
#include "platform/gui/ViewController.h"
#include "ui/CollectionViewDataSource.h"
#include "ui/CollectionViewMultiLayoutDelegate.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QWidget>

class CollectionView;
class Database;
class NavigationController;
class PracticeTrackerService;
class WallClock;

namespace Ui {
class PracticeTrackerViewController;
}

// The practice screen: today's practice time and goal, five statistic tiles and a share
// tile, the practice-history graph and one row per played note with its mean deviation
// today, this week and last week. A header strip with today's running time fades in as
// the content is scrolled up. The only thing it changes is the daily goal; it logs no
// analytics events.
class PracticeTrackerViewController : public ViewController,
                                      public CollectionViewDataSource,
                                      public CollectionViewMultiLayoutDelegate {
    Q_OBJECT
public:
    using NoteTable = OrderedDictionary<qint64, double>;
    // The four note tables: every note, and the notes of today, this week and last week.
    struct NoteStatistics {
        NoteTable all;
        NoteTable today;
        NoteTable thisWeek;
        NoteTable lastWeek;
    };
    // The texts of one note row.
    struct NoteRow {
        QString note;
        QString today;
        QString thisWeek;
        QString lastWeek;
    };

    static constexpr int sectionCount = 4;
    static constexpr qreal headerFadeStart = 100;
    static constexpr qreal headerFadeLength = 100;
    static constexpr int goalPickerCornerRadius = 12;
    static constexpr qreal unitPointSize = 18;

    // Reads the process's practice service, database and clock.
    explicit PracticeTrackerViewController(QWidget* parent = nullptr);
    PracticeTrackerViewController(
        PracticeTrackerService& service, Database& realm, const WallClock& wallClock, QWidget* parent = nullptr);
    ~PracticeTrackerViewController() override;

    // Pushes a new practice screen onto a navigation screen (the settings tab's).
    static PracticeTrackerViewController* push(NavigationController* navigationController, bool animated = true);

    QPointer<CollectionView> collectionView;
    QPointer<QWidget> headerView;
    QPointer<QLabel> headerPracticeDuration;
    QPointer<QLabel> headerPracticeTitleLabel;

    const NoteTable& allNoteHistoryDict() const { return statistics_.all; }
    const NoteTable& todayNoteHistoryDict() const { return statistics_.today; }
    const NoteTable& thisWeekNoteHistoryDict() const { return statistics_.thisWeek; }
    const NoteTable& lastWeekNoteHistoryDict() const { return statistics_.lastWeek; }

    // Actions.
    void changeGoalAction();
    void practiceHelpInfoAction(QObject* sender);
    void scrollViewDidScroll();
    void presentGoalPicker();

    // Per-note means over every stored note list, and over the lists of the sessions of
    // today, this week (days starting after seven days before now) and last week (days
    // starting between fourteen and seven days before now), each in ascending note order.
    static NoteStatistics loadNoteStatistics(const Database& database, const QDateTime& now);
    static NoteRow noteRow(qint64 note, int transposition, const NoteStatistics& statistics);
    // The note's name and octave, "-" when it is below MIDI note 0.
    static QString noteLabelText(qint64 note);
    // A mean truncated toward zero, "-" when there is none or it is no integer.
    static QString meanText(std::optional<double> mean);
    static qreal headerAlpha(qreal contentOffset);
    // "25m", "1h 5m": hours and minutes, unit letters at unitPointSize.
    static void showDuration(QLabel* label, qint64 seconds);

    // Collection view.
    int numberOfSections(CollectionView*) override { return sectionCount; }
    int numberOfItemsInSection(CollectionView* collectionView, int section) override;
    QWidget* cellForItem(CollectionView* collectionView, const IndexPath& indexPath) override;
    CollectionViewMultiLayout::Layout layoutForSection(int section) override;
    QSizeF sizeForItem(
        CollectionView* collectionView, CollectionViewMultiLayout* layout, const IndexPath& indexPath) override;
    std::optional<qreal> interitemSpacingForSection(CollectionView*, CollectionViewMultiLayout*, int section) override;
    std::optional<qreal> lineSpacingForSection(CollectionView*, CollectionViewMultiLayout*, int section) override;
    std::optional<QMarginsF> insetForSection(CollectionView*, CollectionViewMultiLayout*, int section) override;
    std::optional<qreal> headerHeightForSection(CollectionView*, CollectionViewMultiLayout*, int) override { return 0; }
    std::optional<qreal> footerHeightForSection(CollectionView*, CollectionViewMultiLayout*, int) override { return 0; }

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void connectOutlets();
    QWidget* highlightCell(int item);

    Ui::PracticeTrackerViewController* ui_;
    PracticeTrackerService& service_;
    Database& realm_;
    const WallClock& wallClock_;
    DisposeBag disposeBag_;
    NoteStatistics statistics_;
};
