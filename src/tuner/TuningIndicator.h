#pragma once

#include "platform/DisposeBag.h"
#include "platform/Scheduler.h"

#include <QWidget>
#include <optional>

class QLabel;
class TunerTriangleView;
class TuningIndicatorPlotView;
namespace Ui {
class TuningIndicator;
}

// The tuner's graphic read-out: a needle of two moving triangles over a fixed scale, the
// centre band of the in-tune zone, an out-of-tune band from the centre to the needle, an
// in-tune band that appears once a note has stayed in tune and widens the longer it stays,
// two range labels, and the trace of the recent readings. Two complete layouts come from
// the interface file TuningIndicator.ui; one is visible at a time.
//
// The members named ...Constraint hold the extents and offsets of the bands and the needle
// along the cents axis (from the left edge in the vertical layout, from the top in the
// horizontal one); the children are placed from them. Main thread only.
class TuningIndicator : public QWidget {
    Q_OBJECT
public:
    enum class Orientation { vertical = 0, horizontal = 1 };

    explicit TuningIndicator(QWidget* parent = nullptr);
    ~TuningIndicator() override;

    float inTuneWidth = 0;
    float previousCentsOffset = 0;
    DisposeBag disposeBag;
    float carrotHeight = 8;
    Orientation orientation = Orientation::vertical;

    // Outlets of the vertical layout (cents axis along the width, sharp to the right).
    QWidget* verticalView = nullptr;
    QWidget* verticalCenterView = nullptr;
    float verticalCenterViewWidthConstraint = 0;
    TunerTriangleView* verticalTriangleStaticTop = nullptr;
    TunerTriangleView* verticalTriangleStaticBottom = nullptr;
    TunerTriangleView* verticalTriangleMovingTop = nullptr;
    TunerTriangleView* verticalTriangleMovingBottom = nullptr;
    float verticalTriangleMovingTopLeftConstraint = 0;
    float verticalTriangleMovingBottomLeftConstraint = 0;
    QWidget* verticalOutOfTuneView = nullptr;
    float verticalOutOfTuneViewWidthConstraint = 0;
    float verticalOutOfTuneViewLeftConstraint = 0;
    QWidget* verticalInTuneView = nullptr;
    float verticalInTuneViewWidthConstraint = 0;
    TuningIndicatorPlotView* verticalPlotView = nullptr;
    QLabel* horizontalCentsPositiveLabel = nullptr;
    QLabel* horizontalCentsNegativeLabel = nullptr;
    // Outlets of the horizontal layout (cents axis along the height, sharp upward).
    QWidget* horizontalView = nullptr;
    QWidget* horizontalCenterView = nullptr;
    float horizontalCenterViewWidthConstraint = 0;
    TunerTriangleView* horizontalTriangleStaticLeft = nullptr;
    TunerTriangleView* horizontalTriangleStaticRight = nullptr;
    TunerTriangleView* horizontalTriangleMovingLeft = nullptr;
    TunerTriangleView* horizontalTriangleMovingRight = nullptr;
    float horizontalTriangleMovingTopLeftConstraint = 0;
    float horizontalTriangleMovingBottomLeftConstraint = 0;
    QWidget* horizontalOutOfTuneView = nullptr;
    float horizontalOutOfTuneViewWidthConstraint = 0;
    float horizontalOutOfTuneViewLeftConstraint = 0;
    QWidget* horizontalInTuneView = nullptr;
    float horizontalInTuneViewWidthConstraint = 0;
    TuningIndicatorPlotView* horizontalPlotView = nullptr;
    QLabel* verticalCentsPositiveLabel = nullptr;
    QLabel* verticalCentsNegativeLabel = nullptr;

    // The readings come through a 1/30 s throttle on this clock (the main one by default).
    void setScheduler(Scheduler& scheduler);

    using QWidget::update;
    void update(std::optional<float> cents);
    void applyOrientation();
    void moveNeedle(float cents);
    void updateOutOfTuneBand(float cents);
    void updateCentsLabels();
    void updateCenterBand();
    void updateInTuneWidth();
    void updateInTuneBand();
    float pixelsPerCent() const;
    // Puts the volume envelope beneath each trace, or takes it away.
    void showVolume();
    void hideVolume();

    // The length of the cents axis of the current layout.
    float axisLength() const;
    TuningIndicatorPlotView* currentPlotView() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupBindings();
    void layoutChildren();
    std::optional<float> newestCents() const;

    Ui::TuningIndicator* ui_;
    Scheduler* scheduler_;
};
