#pragma once

#include "platform/gui/ShapeLayer.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace Ui {
class PracticeTrackerNoteHistoryCell;
}

// One practised note on the practice screen: its name and octave and its mean deviation
// today, this week and last week, on a rounded card with a soft shadow.
class PracticeTrackerNoteHistoryCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* reuseIdentifier = "PracticeTrackerNoteHistoryCell";
    static constexpr qreal cardInset = 16;
    static constexpr qreal cardCornerRadius = 8;

    explicit PracticeTrackerNoteHistoryCell(QWidget* parent = nullptr);
    ~PracticeTrackerNoteHistoryCell() override;

    QPointer<QLabel> noteLabel;
    QPointer<QLabel> todayLabel;
    QPointer<QLabel> thisWeekLabel;
    QPointer<QLabel> lastWeekLabel;

    // The card, below the labels; its shadow is painted around it with shadowPath.
    ShapeLayer shadowLayer;
    QPainterPath shadowPath;
    QColor shadowColor = Qt::black;
    QPointF shadowOffset { 0, 0 };
    qreal shadowOpacity = 0.35;
    qreal shadowRadius = 2;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void awakeFromNib();
    void layoutSubviews();

    Ui::PracticeTrackerNoteHistoryCell* ui_;
};
