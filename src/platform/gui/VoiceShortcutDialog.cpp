/*
 * Builds a dialog screen where the user types a phrase and sees, read-only, the shell command line
 * that starts this program with an intent and an optional tempo, plus a button that copies that
 * line. Callers add their own buttons, which sit before Cancel. A caller can tie a button to a
 * non-blank phrase and pick a default button that Return presses. Once the screen has appeared,
 * the phrase field takes the focus with its text selected.
 */
#include "platform/gui/VoiceShortcutDialog.h"

#include "platform/gui/ThemeBinding.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

// The child widgets are created without parents; adding them to layouts installed on this widget
// reparents them. The title uses the label's own font, made bold and 1.3 times its point size.
VoiceShortcutDialog::VoiceShortcutDialog(const QString& title, const UserActivity& intent, VoiceShortcutCenter& center)
    : center_(center)
    , titleLabel_(new QLabel(title))
    , phraseField_(new QLineEdit)
    , commandField_(new QLineEdit)
    , copyButton_(new QPushButton(tr("Copy")))
    , cancelButton_(new QPushButton(tr("Cancel")))
    , buttons_(new QHBoxLayout)
{
    ThemeBinding::backgroundColor(this, QStringLiteral("Global.backgroundColor"));
    ThemeBinding::textColor(this, QStringLiteral("Global.textColor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    QFont font = titleLabel_->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    titleLabel_->setFont(font);
    layout->addWidget(titleLabel_);

    layout->addWidget(new QLabel(tr("Phrase")));
    phraseField_->setObjectName(QStringLiteral("phraseField"));
    layout->addWidget(phraseField_);

    auto* commandLabel = new QLabel(tr("Command that runs it (for a keyboard shortcut or a voice-control program)"));
    commandLabel->setWordWrap(true);
    layout->addWidget(commandLabel);
    auto* commandRow = new QHBoxLayout;
    commandField_->setObjectName(QStringLiteral("commandField"));
    commandField_->setReadOnly(true);
    commandField_->setText(commandLine(intent, QCoreApplication::applicationFilePath()));
    // Puts the cursor at the start, so a command wider than the field shows the program and its
    // first arguments.
    commandField_->setCursorPosition(0);
    commandRow->addWidget(commandField_, 1);
    commandRow->addWidget(copyButton_);
    layout->addLayout(commandRow);
    connect(copyButton_, &QPushButton::clicked, this,
        [this] { QApplication::clipboard()->setText(commandField_->text()); });

    layout->addStretch(1);
    buttons_->addStretch(1);
    buttons_->addWidget(cancelButton_);
    layout->addLayout(buttons_);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
}

QString VoiceShortcutDialog::phrase() const { return phraseField_->text(); }

void VoiceShortcutDialog::setPhrase(const QString& phrase) { phraseField_->setText(phrase); }

QString VoiceShortcutDialog::commandLine() const { return commandField_->text(); }

// Each new button goes just before Cancel, so Cancel stays last. For example, adding A and then B
// gives stretch, A, B, Cancel.
QPushButton* VoiceShortcutDialog::addButton(const QString& text)
{
    auto* button = new QPushButton(text);
    buttons_->insertWidget(buttons_->indexOf(cancelButton_), button);
    return button;
}

// Enables the button only while the phrase has a non-space character. This is checked on every
// edit and once now for the current text. Because the button is the connection's context, the
// connection ends when the button is deleted.
void VoiceShortcutDialog::requirePhrase(QPushButton* button)
{
    const auto update = [this, button] { button->setEnabled(!phraseField_->text().trimmed().isEmpty()); };
    connect(phraseField_, &QLineEdit::textChanged, button, update);
    update();
}

// Only one button at a time carries the default flag. Passing null clears the default, leaving
// Return nothing to press unless a button has the focus.
void VoiceShortcutDialog::setDefaultButton(QPushButton* button)
{
    if (defaultButton_)
        defaultButton_->setDefault(false);
    defaultButton_ = button;
    if (button)
        button->setDefault(true);
}

// Selecting all lets typing replace a phrase set beforehand with setPhrase.
void VoiceShortcutDialog::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    phraseField_->setFocus(Qt::OtherFocusReason);
    phraseField_->selectAll();
}

void VoiceShortcutDialog::keyPressEvent(QKeyEvent* event)
{
    // The fields pass Return on once they have ended the typing. A focused button is the
    // one Return presses; otherwise the default (a disabled one ignores the click).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        // Return and Enter are consumed even when there is no button to press.
        if (QPushButton* button = focused && isAncestorOf(focused) ? focused : defaultButton_.data())
            button->click();
        return;
    }
    ViewController::keyPressEvent(event);
}

// Every word is quoted as needed, the program path included. For example, with program
// /usr/bin/app, an intent name of Play and tempo 120, the result is /usr/bin/app --intent Play
// --tempo 120, while a path containing a space comes out in single quotes.
QString VoiceShortcutDialog::commandLine(const UserActivity& intent, const QString& program)
{
    QStringList arguments { program, QStringLiteral("--intent"),
        SceneRequests::intentNameForClass(intent.intentClassName) };
    if (intent.tempo)
        arguments << QStringLiteral("--tempo") << *intent.tempo;
    for (QString& argument : arguments)
        argument = shellQuoted(argument);
    return arguments.join(QLatin1Char(' '));
}

// Words made only of the listed characters are returned unchanged. Anything else is wrapped in
// single quotes, including the empty string, since the pattern needs at least one character. For
// example, it's becomes 'it'\''s'.
QString VoiceShortcutDialog::shellQuoted(const QString& argument)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=@%+,-]+$"));
    if (plain.match(argument).hasMatch())
        return argument;
    // Inside single quotes nothing is special but the quote itself, which is closed,
    // escaped and reopened.
    QString quoted = argument;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
