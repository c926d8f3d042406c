#pragma once

#include "platform/gui/ViewController.h"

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
// It is presented as a card; it closes itself by dismissing that card.
class TempoEnterViewController : public ViewController {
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

    // Whether a change of the field replacing some text by this one is allowed: only
    // digits, or nothing (a deletion).
    static bool shouldChangeCharacters(const QString& replacement);
    void save();
    // The close action: closes without saving.
    void didSelectDone();
    // Asked before a click outside the card closes it: not while the field is being typed in.
    bool shouldDismissModalCard(bool keyboardShowing) override;

protected:
    // The field takes the focus once the card is up.
    void viewDidAppear(bool animated) override;
    // Escape closes the card without saving, as the close button does; Return (or Enter)
    // saves, as the save button does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    Ui::TempoEnterViewController* ui_;
    QString lastText_;
};
