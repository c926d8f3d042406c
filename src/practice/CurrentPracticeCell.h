#pragma once

#include "platform/DisposeBag.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <optional>

class DocumentCollectionListener;
struct DocumentQuerySnapshot;
class PracticeTrackerService;

namespace Ui {
class CurrentPracticeCell;
}

// The first cell of the practice screen: today's practice time, live while the practice
// timer runs, with its unit letters set smaller than the digits; the daily goal as the
// title of a button (the practice screen is its target and opens the goal picker); and
// the weekly community figure from the document store's "practicetracker" collection,
// kept current while the cell lives.
class CurrentPracticeCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* reuseIdentifier = "CurrentPracticeCell";
    static constexpr const char* communityCollection = "practicetracker";
    // The point size of the unit letters ("h", "m", "s") of today's time.
    static constexpr qreal unitPointSize = 24;

    // Reads the process's practice service.
    explicit CurrentPracticeCell(QWidget* parent = nullptr);
    CurrentPracticeCell(PracticeTrackerService& service, QWidget* parent = nullptr);
    ~CurrentPracticeCell() override;

    QPointer<QToolButton> currentPracticeHelpButton;
    QPointer<QPushButton> goalButton;
    QPointer<QLabel> currentPracticeLabel;
    QPointer<QLabel> totalPracticeLabel;

    // "Goal: " and the service's goal in hours and minutes.
    void updateGoalTitle();
    void helpAction();

private:
    void awakeFromNib();
    void showDuration(qint64 seconds);
    void showCommunityFigure(const std::optional<DocumentQuerySnapshot>& snapshot, const QString& error);

    Ui::CurrentPracticeCell* ui_;
    PracticeTrackerService& service_;
    DocumentCollectionListener* communityListener_ = nullptr;
    DisposeBag disposeBag_;
};
