/*
 * Wires the interface file's widgets into a stepper control. Each button's valueChanged step goes
 * through valueChangedAction, which adds, clamps, then tells the delegate and emits valueChanged;
 * setCurrentValue on its own only updates the label.
 */
#include "ui/MiniControlPlusMinusView.h"

#include "platform/gui/ThemeBinding.h"
#include "ui/StepperButton.h"
#include "ui_MiniControlPlusMinusView.h"

MiniControlPlusMinusView::MiniControlPlusMinusView(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::MiniControlPlusMinusView)
{
    ui_->setupUi(this);
    view = ui_->view;
    valueLabel = ui_->valueLabel;
    textLabel = ui_->textLabel;
    minusBtn = ui_->minusBtn;
    plusBtn = ui_->plusBtn;

    view->setAutoFillBackground(false);
    view->setAttribute(Qt::WA_TranslucentBackground);
    plusBtn->type = int(StepperButtonType::up);
    minusBtn->type = int(StepperButtonType::down);
    // Rounded corners and a light shade while held.
    const QString buttonStyle
        = QStringLiteral("StepperButton { border: none; border-radius: 4px; background: transparent; }"
                         "StepperButton:pressed { background: rgba(0, 0, 0, 38); }");
    for (StepperButton* button : { plusBtn, minusBtn }) {
        button->setStyleSheet(buttonStyle);
        // The button is captured so the step read is the one from the button that fired.
        connect(button, &StepperButton::valueChanged, this, [this, button] { valueChangedAction(button); });
    }
    ThemeBinding::textColor(valueLabel, QStringLiteral("Global.textColor"));
    ThemeBinding::textColor(textLabel, QStringLiteral("Global.secondaryTextColor"));
    ThemeBinding::textColor(plusBtn, QStringLiteral("Global.textColor"));
    ThemeBinding::textColor(minusBtn, QStringLiteral("Global.textColor"));
    // Shows 0 at start without clamping, even when min is above 0.
    setCurrentValue(0);
}

// ui_ is owned as a raw pointer, so it is deleted here.
MiniControlPlusMinusView::~MiniControlPlusMinusView() { delete ui_; }

void MiniControlPlusMinusView::setCurrentValue(int value)
{
    currentValue_ = value;
    valueLabel->setText(QString::number(value));
}

void MiniControlPlusMinusView::valueChangedAction(StepperButton* sender)
{
    // Add first, then clamp: with min 0, max 10, value 9 and a step of 3, the label is set to 12
    // and then to 10.
    setCurrentValue(currentValue_ + sender->value);
    if (currentValue_ < min)
        setCurrentValue(min);
    else if (currentValue_ > max)
        setCurrentValue(max);
    // The delegate hears the clamped value before any connected slot does.
    if (MiniControlPlusMinusViewDelegate* listener = delegate())
        listener->miniControlValueChanged(this, currentValue_);
    emit valueChanged(currentValue_);
}

void MiniControlPlusMinusView::setScheduler(Scheduler& scheduler)
{
    minusBtn->setScheduler(scheduler);
    plusBtn->setScheduler(scheduler);
}
