#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>

namespace Ui {
class TempoEnterViewController;
}

// The small card in which a tempo is typed. The field takes digits only; saving hands a
// tempo from 2 to 399 to saveAction and closes, anything else in range of a number shows
// a banner and stays open, and a text that is no number is ignored.
//
// Closing goes through dismissHandler, which the presenter sets.
class TempoEnterViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int lowestTempo = 2;
    static constexpr int highestTempo = 399;

    explicit TempoEnterViewController(QWidget* parent = nullptr);
    ~TempoEnterViewController() override;

    QPointer<QLabel> titleLabel;
    QPointer<QLineEdit> textField;
    QPointer<QToolButton> closeButton;
    QPointer<QPushButton> saveButton;

    std::function<void(int tempo)> saveAction;
    // Closes the card (animated); set by whoever presents it.
    std::function<void()> dismissHandler;

    // Whether a change of the field replacing some text by this one is allowed: only
    // digits, or nothing (a deletion).
    static bool shouldChangeCharacters(const QString& replacement);
    void save();
    // The close action: closes without saving.
    void didSelectDone();
    // Asked before a click outside the card closes it: not while the field is being typed in.
    bool shouldDismissModalCard(bool keyboardShowing);
    // Gives the field the focus, as when the card has appeared.
    void viewDidAppear();

private:
    void dismiss();

    Ui::TempoEnterViewController* ui_;
    QString lastText_;
};
