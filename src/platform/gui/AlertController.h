#pragma once

#include "platform/AlertPresenter.h"
#include "platform/gui/ViewController.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <deque>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// Shows an Alert as a small card centred over the presenting screen: the title in bold,
// the message, the text fields and a button per action. Two actions sit side by side,
// any other number stack from top to bottom. The cancel action is bold and comes first
// (on the left) side by side, last (at the bottom) when stacked, so it is always at the
// same place the thumb expects; a destructive action is red, the others in the alert's own
// tint when it has one, else the theme's.
// A button dismisses the alert; its handler runs once the alert has gone, with the
// fields' texts as they were. A click beside the card does nothing: an alert is answered.
class AlertController : public ViewController {
    Q_OBJECT
public:
    explicit AlertController(Alert alert, QWidget* parent = nullptr);

    const Alert& alert() const { return alert_; }
    // A flat button filling its cell, in the given tint or else the theme's (red when
    // destructive), bold for cancel; action sheets use the same.
    static QPushButton* makeActionButton(
        const Alert::Action& action, QWidget* parent, qreal fontScale, const std::optional<QColor>& tint = {});
    // The alert's own tint for its buttons, when it has one.
    std::optional<QColor> tintColor() const;
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* messageLabel() const { return messageLabel_; }
    QList<QLineEdit*> textFields() const { return textFields_; }
    // In the order they are shown (left to right, top to bottom).
    QList<QPushButton*> actionButtons() const { return actionButtons_; }
    // The button of the alert's action at this index.
    QPushButton* buttonForAction(int index) const;

    // The style to present it with: 270 points wide, as tall as its content, corners of 14.
    PresentationStyle presentationStyle() const;
    static constexpr int width = 270;

    bool shouldDismissModalCard(bool keyboardShowing) override;

protected:
    void viewDidAppear(bool animated) override;
    // In an alert with text fields, Return chooses its first default action (a prompt's
    // "Save"); Escape chooses the cancel action, or closes such a prompt unanswered when it
    // has none.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int actionIndex);

    Alert alert_;
    QLabel* titleLabel_;
    QLabel* messageLabel_;
    QList<QLineEdit*> textFields_;
    QList<QPushButton*> actionButtons_;
    QList<int> buttonActions_; // action index of each button
    bool chosen_ = false;
};

// Shows the application's alerts with AlertController over the top-most screen of the
// root screen it is given (the main window's current screen). While an alert is up, a new
// one waits its turn: two quick alerts never stack, and each shows once the one before has
// been answered, in the order they came. With no screen to show it on, the alert is only
// logged.
class AlertControllerPresenter : public AlertPresenter {
public:
    explicit AlertControllerPresenter(std::function<ViewController*()> rootScreen);
    void present(const Alert& alert) override;

    // Alerts waiting for the one on screen to be answered.
    std::size_t waitingCount() const { return waiting_.size(); }
    // Takes back the alerts that match, once what they say is no longer true: those waiting
    // never show, and the one on screen goes away unanswered (no action runs). How many.
    int withdraw(const std::function<bool(const Alert&)>& matches) override;
    // Whether an alert that matches is on screen (and not going) or waits its turn.
    bool holds(const std::function<bool(const Alert&)>& matches) const;

private:
    void showNext();

    std::function<ViewController*()> rootScreen_;
    std::deque<Alert> waiting_;
    QPointer<AlertController> shown_;
    // Held while the presenter lives, so a late "gone" of its alert finds it or nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
