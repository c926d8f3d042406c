#pragma once

#include "model/NoteHistory.h"
#include "platform/gui/ShapeLayer.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class CombinedChartView;
class QLabel;

namespace Ui {
class SessionNoteHistoryCell;
}

// One row of a session's note statistics: a card naming the note, its share of time in
// tune, its average deviation on a colour that says whether that is in tune, how often it
// was played, and the envelope of its attack, sustain and release. The host sets
// `noteHistory` and calls configure() whenever the row is about to show.
class SessionNoteHistoryCell : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* reuseIdentifier = "SessionNoteHistoryCell";

    // The card behind the row, with its shadow.
    struct CardLayer : ShapeLayer {
        QColor shadowColor = Qt::black;
        QPointF shadowOffset;
        qreal shadowOpacity = 0;
        qreal shadowRadius = 3;
        QPainterPath shadowPath;
    };

    // The envelope's vertical reach in cents; the axis leaves room around it.
    static constexpr double envelopeLimit = 18;

    explicit SessionNoteHistoryCell(QWidget* parent = nullptr);
    ~SessionNoteHistoryCell() override;

    QPointer<QLabel> deviationLabel;
    QPointer<QLabel> noteLabel;
    QPointer<QLabel> percentLabel;
    QPointer<QLabel> playCountLabel;
    QPointer<CombinedChartView> attackSustainReleaseGraphView;
    QPointer<QLabel> attackLabel;
    QPointer<QLabel> sustainLabel;
    QPointer<QLabel> releaseLabel;
    std::optional<CardLayer> shadowLayer;
    std::optional<NoteHistory> noteHistory;

    void configure();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setupChart();
    void layoutSubviews();

    Ui::SessionNoteHistoryCell* ui_;
};
