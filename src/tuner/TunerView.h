#pragma once

#include "platform/DisposeBag.h"

#include <QWidget>

class QToolButton;
class TuningIndicator;
struct Instrument;
namespace Ui {
class TunerView;
}

// The strip of the tuner screen around the tuning indicator: buttons showing the reference
// pitch, the temperament with its key, a toggle for equal temperament for the moment, the
// transposition, the note names, the tuner settings and the switch of the volume trace.
// The titles follow the settings as they change. Content from the interface file TunerView.ui.
// Main thread only.
class TunerView : public QWidget {
    Q_OBJECT
public:
    explicit TunerView(QWidget* parent = nullptr);
    ~TunerView() override;

    // Outlets of the interface file.
    QWidget* view = nullptr;
    QToolButton* referenceAButton = nullptr;
    QToolButton* temperamentButton = nullptr;
    TuningIndicator* tuningIndicatorView = nullptr;
    QToolButton* equalTemperamentToggleButton = nullptr;
    QToolButton* transpositionButton = nullptr;
    QToolButton* notationButton = nullptr;
    QToolButton* settingsButton = nullptr;
    QToolButton* drawVolumeButton = nullptr;
    DisposeBag disposeBag;

    // Redisplays the strip and its tuning indicator.
    void setNeedsDisplay();

    void toggleTemperament();
    void toggleDrawVolume();

    // "Equal Temperament" and "Perfect 5ths" as they are; any other temperament with its
    // key in the current notation: "Name (Key)".
    static QString temperamentTitle();
    // The instrument's name (or "Transposition" for a key chosen by itself) with the key it
    // sounds in, in the current notation.
    static QString transpositionTitle(const Instrument& instrument);

private:
    Ui::TunerView* ui_;
};
