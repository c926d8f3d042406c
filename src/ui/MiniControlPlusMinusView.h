#pragma once

#include "ui/MiniControlPlusMinusViewDelegate.h"
#include "ui/WeakDelegate.h"

#include <QWidget>

class QLabel;
class Scheduler;
class StepperButton;
namespace Ui {
class MiniControlPlusMinusView;
}

// A small numeric control: a value label between a minus and a plus stepper button, with
// a caption. Each step adds to the value, clamps it to min...max and tells the delegate.
// Its content comes from the interface file MiniControlPlusMinusView.ui.
class MiniControlPlusMinusView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int min MEMBER min)
    Q_PROPERTY(int max MEMBER max)
    Q_PROPERTY(int currentValue READ currentValue WRITE setCurrentValue)
public:
    explicit MiniControlPlusMinusView(QWidget* parent = nullptr);
    ~MiniControlPlusMinusView() override;

    // Outlets of the interface file.
    QWidget* view = nullptr;
    QLabel* valueLabel = nullptr;
    QLabel* textLabel = nullptr;
    StepperButton* minusBtn = nullptr;
    StepperButton* plusBtn = nullptr;

    int min = 0;
    int max = 0;

    int currentValue() const { return currentValue_; }
    // Shows the value; no clamping, no delegate call, no signal.
    void setCurrentValue(int value);

    // Held weakly: a delegate that is a QObject is dropped when it is destroyed.
    MiniControlPlusMinusViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(MiniControlPlusMinusViewDelegate* delegate) { delegate_.set(delegate); }

    // One step from a stepper button.
    void valueChangedAction(StepperButton* sender);

    // The clock of both buttons' repeats: the main scheduler unless a test gives its own.
    void setScheduler(Scheduler& scheduler);

signals:
    void valueChanged(int value);

private:
    Ui::MiniControlPlusMinusView* ui_;
    int currentValue_ = 0;
    WeakDelegate<MiniControlPlusMinusViewDelegate> delegate_;
};
