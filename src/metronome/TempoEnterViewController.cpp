#include "metronome/TempoEnterViewController.h"

#include "platform/gui/ThemeBinding.h"
#include "ui/Banners.h"
#include "ui_TempoEnterViewController.h"

#include <QKeyEvent>
#include <QValidator>
#include <cstdio>
#include <cstdlib>

namespace {

// What an edit inserted: the new text without the start and end it shares with the old one.
QString insertedText(const QString& before, const QString& after)
{
    qsizetype start = 0;
    while (start < before.size() && start < after.size() && before[start] == after[start])
        ++start;
    qsizetype end = 0;
    while (end < before.size() - start && end < after.size() - start
        && before[before.size() - 1 - end] == after[after.size() - 1 - end])
        ++end;
    return after.mid(start, after.size() - start - end);
}

// Judges each edit of the field against the text before it (the field already holds the
// new text when it asks): an edit that inserted anything but digits is refused whole.
class DigitFilter : public QValidator {
public:
    DigitFilter(QLineEdit* field, const QString* lastText)
        : QValidator(field)
        , lastText_(lastText)
    {
    }
    State validate(QString& input, int&) const override
    {
        return TempoEnterViewController::shouldChangeCharacters(insertedText(*lastText_, input)) ? Acceptable : Invalid;
    }

private:
    const QString* lastText_;
};

} // namespace

TempoEnterViewController::TempoEnterViewController(QWidget* parent)
    : ViewController(parent)
    , ui_(new Ui::TempoEnterViewController)
{
    ui_->setupUi(this);
    titleLabel = ui_->titleLabel;
    textField = ui_->textField;
    closeButton = ui_->closeButton;
    saveButton = ui_->saveButton;
    if (!titleLabel || !textField || !closeButton || !saveButton)
        std::abort();

    ThemeBinding::textColor(textField, QStringLiteral("Global.textColor"));
    ThemeBinding::backgroundColor(this, QStringLiteral("Global.backgroundColor"));
    setAutoFillBackground(true);
    ThemeBinding::textColor(titleLabel, QStringLiteral("Global.textColor"));
    ThemeBinding::textColor(closeButton, QStringLiteral("Global.tintColor"));
    ThemeBinding::textColor(saveButton, QStringLiteral("Global.tintColor"));

    // The digit filter over every edit, typed, pasted or dropped.
    lastText_ = textField->text();
    textField->setValidator(new DigitFilter(textField, &lastText_));
    connect(textField, &QLineEdit::textChanged, this, [this](const QString& text) { lastText_ = text; });
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(closeButton, &QToolButton::clicked, this, [this] { didSelectDone(); });
}

TempoEnterViewController::~TempoEnterViewController() { delete ui_; }

bool TempoEnterViewController::shouldChangeCharacters(const QString& replacement)
{
    for (QChar character : replacement) {
        if (character < QLatin1Char('0') || character > QLatin1Char('9'))
            return false;
    }
    return true;
}

void TempoEnterViewController::save()
{
    bool ok = false;
    const qlonglong number = textField->text().toLongLong(&ok, 10);
    if (!ok)
        return;
    if (number < lowestTempo || number > highestTempo) {
        showNotification(QStringLiteral("Tempo"), QStringLiteral("Enter a number between 1 and 400"));
        return;
    }
    if (saveAction)
        saveAction(int(number));
    dismiss(true);
}

void TempoEnterViewController::didSelectDone() { dismiss(true); }

void TempoEnterViewController::keyPressEvent(QKeyEvent* event)
{
    // Escape is the close button. Return (or Enter) is the save button, as in every prompt;
    // the field passes it on here once it has ended the typing.
    switch (event->key()) {
    case Qt::Key_Escape:
        didSelectDone();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        saveButton->click();
        return;
    default:
        break;
    }
    ViewController::keyPressEvent(event);
}

bool TempoEnterViewController::shouldDismissModalCard(bool keyboardShowing)
{
    std::puts("Dismissing View Controller");
    std::fflush(stdout);
    return !keyboardShowing;
}

void TempoEnterViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    textField->setFocus(Qt::OtherFocusReason);
}
