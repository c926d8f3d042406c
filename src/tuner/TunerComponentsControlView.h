#pragma once

#include "tuner/TunerComponentsControlViewDelegate.h"
#include "tuner/TunerComponentsControlViewSelectionDelegate.h"
#include "ui/WeakDelegate.h"

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

class QAbstractAnimation;
class QToolButton;
namespace Ui {
class TunerComponentsControlView;
}

// The strip above the tone generator: buttons that show the piano or the hexagonal keys,
// one that folds the keyboard area away or brings it back (remembered in the settings),
// and the tone-generator settings button, whose target the tuner screen sets. Its content
// comes from the interface file TunerComponentsControlView.ui. Main thread only.
class TunerComponentsControlView : public QWidget {
    Q_OBJECT
public:
    explicit TunerComponentsControlView(QWidget* parent = nullptr);
    ~TunerComponentsControlView() override;

    // Outlets of the interface file.
    QToolButton* toneGeneratorSettingsButton = nullptr;
    QToolButton* toggleToneGeneratorButton = nullptr;
    QWidget* backgroundView = nullptr;
    QToolButton* showPianoButton = nullptr;
    QToolButton* showToneGeneratorButton = nullptr;

    TunerComponentsControlViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(TunerComponentsControlViewDelegate* delegate) { delegate_.set(delegate); }
    TunerComponentsControlViewSelectionDelegate* selectionDelegate() const { return selectionDelegate_.get(); }
    void setSelectionDelegate(TunerComponentsControlViewSelectionDelegate* delegate)
    {
        selectionDelegate_.set(delegate);
    }

    TunerComponentsControlViewState state = TunerComponentsControlViewState::expanded;

    // Stores the state and animates the strip to it.
    void applyState();

    // The strip's spring: 0.4 s, damping 0.65, initial velocity 0.5.
    static constexpr int springDurationMs = 400;
    static QEasingCurve springCurve();

    // The angle of the fold button's arrow: 0 expanded, π compacted.
    qreal toggleRotation = 0;

public slots:
    void toggleToneGenerator();
    void showPianoAction();
    void showToneGeneratorAction();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void select(TunerComponent component, const char* eventName);

    Ui::TunerComponentsControlView* ui_;
    WeakDelegate<TunerComponentsControlViewDelegate> delegate_;
    WeakDelegate<TunerComponentsControlViewSelectionDelegate> selectionDelegate_;
    QPointer<QAbstractAnimation> animation_;
};
