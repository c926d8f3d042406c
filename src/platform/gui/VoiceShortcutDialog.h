#pragma once

#include "platform/SceneRequest.h"
#include "platform/gui/ViewController.h"

#include <QPointer>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;
class VoiceShortcutCenter;

// The common part of the add and edit dialogs of a voice shortcut: a title, the phrase,
// and the command line that runs the request, read-only with "Copy". The command names
// the running program by its absolute path, each argument quoted for a POSIX shell.
// Presented as a card; its buttons end it through its delegate.
class VoiceShortcutDialog : public ViewController {
    Q_OBJECT
public:
    static constexpr QSize cardSize { 360, 300 };

    QString phrase() const;
    void setPhrase(const QString& phrase);
    QString commandLine() const;

    QLabel* titleLabel() const { return titleLabel_; }
    QLineEdit* phraseField() const { return phraseField_; }
    QLineEdit* commandField() const { return commandField_; }
    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // The command line running a request with the given program.
    static QString commandLine(const UserActivity& intent, const QString& program);
    // One argument as a POSIX shell reads it back unchanged.
    static QString shellQuoted(const QString& argument);

protected:
    VoiceShortcutDialog(const QString& title, const UserActivity& intent, VoiceShortcutCenter& center);
    // Adds a button to the row at the bottom, before "Cancel".
    QPushButton* addButton(const QString& text);
    // Buttons that need a phrase are disabled while it is empty.
    void requirePhrase(QPushButton* button);
    // The dialog's default action, drawn as such: the button Return (or Enter on the
    // keypad) presses, as in every prompt, unless another button has the focus.
    void setDefaultButton(QPushButton* button);
    void keyPressEvent(QKeyEvent* event) override;
    // Opens typing into the phrase, all of it selected: what is typed replaces it, and
    // Return presses the default button.
    void viewDidAppear(bool animated) override;
    VoiceShortcutCenter& center() const { return center_; }
    virtual void cancel() = 0;

private:
    VoiceShortcutCenter& center_;
    QLabel* titleLabel_;
    QLineEdit* phraseField_;
    QLineEdit* commandField_;
    QPushButton* copyButton_;
    QPushButton* cancelButton_;
    QHBoxLayout* buttons_;
    QPointer<QPushButton> defaultButton_;
};
