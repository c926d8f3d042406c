/*
 * Runs the voice-shortcut settings screen. loadShortcuts asks the shared VoiceShortcutCenter for
 * every shortcut, and its answer drives buildForm, which fills a new Form with add rows and
 * shortcut rows before setForm installs it. Each row's cell holds an AddVoiceShortcutButton whose
 * delegate is this screen, so the button asks it to present the add or edit dialog, and the dialog
 * reports back through the delegate methods here. A finished add, an update or a delete logs an
 * analytics event, dismisses the dialog and fetches the list again. A cancel only dismisses the
 * dialog.
 */
#include "settings/ShortcutSettingsViewController.h"

#include "model/MusicalKey.h"
#include "model/Notation.h"
#include "model/PlayConcertAIntent.h"
#include "model/PlayConcertBFlatIntent.h"
#include "model/PlayConcertFIntent.h"
#include "model/Scale.h"
#include "model/Settings.h"
#include "model/StartMetronomeIntent.h"
#include "model/VeltoroAnalytics.h"
#include "model/VeltoroAppEvent.h"
#include "platform/Log.h"
#include "platform/gui/ButtonRow.h"
#include "platform/gui/Form.h"
#include "platform/gui/NavigationController.h"
#include "platform/gui/TopMostScreen.h"
#include "ui/Banners.h"

#include <QPointer>
#include <algorithm>

namespace {

// Ties an intent class name, compared with a shortcut's intentClassName, to the title its add row
// and its analytics events use.
struct Request {
    QString intentClass;
    QString title; // the add row's title, also the name in the add and edit events
};

// Built once on first call from a temporary of each intent class; the list order is the order of
// the add rows.
const QList<Request>& requests()
{
    static const QList<Request> all {
        { QLatin1String(PlayConcertAIntent().className()), QStringLiteral("Play Concert A") },
        { QLatin1String(PlayConcertFIntent().className()), QStringLiteral("Play Concert F") },
        { QLatin1String(PlayConcertBFlatIntent().className()), QStringLiteral("Play Concert B Flat") },
        { QLatin1String(StartMetronomeIntent().className()), QStringLiteral("Start Metronome") },
    };
    return all;
}

// Empty when there is no shortcut, no intent or a class outside requests(); finish then logs no
// add or edit event.
QString eventName(const std::optional<VoiceShortcut>& voiceShortcut)
{
    if (!voiceShortcut || !voiceShortcut->intent)
        return {};
    for (const Request& request : requests()) {
        if (request.intentClass == voiceShortcut->intent->intentClassName)
            return request.title;
    }
    return {};
}

// The scale at the same position in scales() as the current tuning notation in
// Notation::allCases() names the note, and the key's position in MusicalKey::allCases() picks the
// note within that scale.
QString concertPhrase(MusicalKey::Value key)
{
    const QList<Notation>& notations = Notation::allCases();
    const qsizetype position = notations.indexOf(Settings::shared().tuningNotation.value());
    // A notation missing from allCases() gives -1, which falls back to the first scale.
    const Scale& scale = scales().at(position < 0 ? 0 : position);
    return QStringLiteral("Concert ") + scale.note(MusicalKey::allCases().indexOf(MusicalKey(key))).name;
}

} // namespace

ShortcutSettingsViewController::ShortcutSettingsViewController(QWidget* parent)
    : SettingsBaseViewController(parent)
{
    setObjectName(QStringLiteral("shortcutSettingsViewController"));
}

void ShortcutSettingsViewController::viewDidLoad()
{
    SettingsBaseViewController::viewDidLoad();
    NavigationItem::of(this)->setTitle(tr("Voice Shortcuts"));
    // Fills the form later, when the centre answers.
    loadShortcuts();
}

void ShortcutSettingsViewController::viewWillAppear(bool animated)
{
    SettingsBaseViewController::viewWillAppear(animated);
    // Only redraws the current form; the list is fetched again only after an add, update or
    // delete.
    reload();
}

void ShortcutSettingsViewController::viewDidAppear(bool animated)
{
    SettingsBaseViewController::viewDidAppear(animated);
    // Logged on every appearance, not only the first.
    logAppEvent(VeltoroAppEvent::pageViewed(QStringLiteral("Siri Shortcuts Settings")));
}

// A and F are named through concertPhrase; B flat has a fixed phrase; every other class, unknown
// ones included, gets the metronome phrase.
QString ShortcutSettingsViewController::suggestedPhrase(const QString& intentClass)
{
    if (intentClass == QLatin1String(PlayConcertAIntent().className()))
        return concertPhrase(MusicalKey::A);
    if (intentClass == QLatin1String(PlayConcertFIntent().className()))
        return concertPhrase(MusicalKey::F);
    if (intentClass == QLatin1String(PlayConcertBFlatIntent().className()))
        return QStringLiteral("Concert B Flat");
    return QStringLiteral("Start Metronome");
}

void ShortcutSettingsViewController::loadShortcuts()
{
    // The answer can arrive after the screen is gone, so the callback checks this guard first.
    QPointer<ShortcutSettingsViewController> self(this);
    // The form's ownership travels in a shared pointer so the copyable callback can hold it;
    // release() then hands it to setForm, and a callback that returns early frees it.
    auto form = std::make_shared<std::unique_ptr<Form>>(std::make_unique<Form>());
    VoiceShortcutCenter::sharedCenter().getAllVoiceShortcuts([self, form](const VoiceShortcutCenter::Answer& answer) {
        if (!self)
            return;
        if (answer.error)
            showNotification(QStringLiteral("Error"), *answer.error);
        // The rows always come: the add rows for what is missing, one row per shortcut read.
        self->buildForm(**form, answer.shortcuts);
        self->setForm(form->release());
        self->reload();
    });
}

// An add row sits ahead of every shortcut row; a shortcut without an intent adds no row and counts
// towards no request.
void ShortcutSettingsViewController::buildForm(Form& form, const QList<VoiceShortcut>& voiceShortcuts)
{
    auto* section = new FormSection;
    QList<UserActivity> intents;
    for (const VoiceShortcut& voiceShortcut : voiceShortcuts) {
        if (voiceShortcut.intent)
            intents.append(*voiceShortcut.intent);
    }
    const QString metronome = QLatin1String(StartMetronomeIntent().className());
    for (const Request& request : requests()) {
        // Example: the only metronome shortcut carries tempo "120", so the "Start Metronome" add
        // row stays and that shortcut's own row follows it.
        const bool present = std::any_of(intents.begin(), intents.end(), [&](const UserActivity& intent) {
            // A metronome shortcut that carries a tempo leaves the plain one to be added.
            return intent.intentClassName == request.intentClass
                && (request.intentClass != metronome || !intent.tempo || intent.tempo->isEmpty());
        });
        if (!present)
            addRow(*section, request.title, { request.intentClass, std::nullopt }, std::nullopt);
    }
    // Shortcut rows keep the order in which the centre returned them.
    for (const VoiceShortcut& voiceShortcut : voiceShortcuts) {
        if (voiceShortcut.intent)
            addRow(*section, voiceShortcut.invocationPhrase, *voiceShortcut.intent, voiceShortcut.invocationPhrase);
    }
    form.append(section);
}

void ShortcutSettingsViewController::addRow(
    FormSection& section, const QString& title, const UserActivity& intent, const std::optional<QString>& phrase)
{
    QPointer<ShortcutSettingsViewController> self(this);
    // The title is set while the row is being built.
    auto* row = new ButtonRow(QString(), [&title](ButtonRow* row) { row->setTitle(title); });
    // The intent and phrase are captured by value, so the cell can be set up after the caller's
    // values are gone.
    row->cellSetup([self, intent, phrase](ButtonCell* cell, ButtonRow*) {
        if (!self)
            return;
        cell->setRowHeight(shortcutRowHeight);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::none);
        auto* button = new AddVoiceShortcutButton(VoiceShortcutCenter::sharedCenter());
        // An add row's A and F phrases follow the notation chosen when the cell is made.
        button->setShortcut({ intent, phrase.value_or(suggestedPhrase(intent.intentClassName)) });
        button->delegate = self.data();
        cell->setControl(button, false);
        cell->layoutContent();
    });
    // The accessory is cleared on every update, not only once.
    row->cellUpdate([](ButtonCell* cell, ButtonRow*) { cell->setAccessoryType(FormCell::AccessoryType::none); });
    section.append(row);
}

void ShortcutSettingsViewController::presentAddVoiceShortcutViewController(
    AddVoiceShortcutViewController* controller, AddVoiceShortcutButton*)
{
    // Setting the delegate routes the dialog's result to the DidFinish and DidCancel handlers
    // below.
    controller->delegate = this;
    present(controller, QStringLiteral("Add Siri Shortcut"));
}

void ShortcutSettingsViewController::presentEditVoiceShortcutViewController(
    EditVoiceShortcutViewController* controller, AddVoiceShortcutButton*)
{
    // Setting the delegate routes the update, delete and cancel results to the handlers below.
    controller->delegate = this;
    present(controller, QStringLiteral("Edit Siri Shortcut"));
}

void ShortcutSettingsViewController::present(VoiceShortcutDialog* dialog, const QString& pageName)
{
    // The page view is logged before the dialog is shown.
    logAppEvent(VeltoroAppEvent::pageViewed(pageName));
    presentOnTopMostScreen(dialog, PresentationStyle::modalCard(VoiceShortcutDialog::cardSize, 10), true, {}, window());
}

void ShortcutSettingsViewController::finish(ViewController* dialog, const std::optional<VoiceShortcut>& voiceShortcut,
    const std::optional<QString>& error, bool added)
{
    // An error is only logged; the dialog is still dismissed and the list fetched again.
    if (error)
        qCWarning(lcApp).noquote() << "Error adding voice shortcut: " + *error;
    const QString name = eventName(voiceShortcut);
    if (!name.isEmpty())
        logAppEvent(added ? VeltoroAppEvent::addedSiriShortcut(name) : VeltoroAppEvent::editedSiriShortcut(name));
    dialog->dismiss(true);
    // The rows are rebuilt from a fresh list rather than patched in place.
    loadShortcuts();
}

void ShortcutSettingsViewController::addVoiceShortcutViewControllerDidFinish(AddVoiceShortcutViewController* controller,
    const std::optional<VoiceShortcut>& voiceShortcut, const std::optional<QString>& error)
{
    // The add dialog's result counts as an added shortcut.
    finish(controller, voiceShortcut, error, true);
}

void ShortcutSettingsViewController::addVoiceShortcutViewControllerDidCancel(AddVoiceShortcutViewController* controller)
{
    // Nothing has changed, so the list is not fetched again.
    controller->dismiss(true);
}

void ShortcutSettingsViewController::editVoiceShortcutViewControllerDidUpdate(
    EditVoiceShortcutViewController* controller, const std::optional<VoiceShortcut>& voiceShortcut,
    const std::optional<QString>& error)
{
    // Same path as an add, but logged as an edit.
    finish(controller, voiceShortcut, error, false);
}

void ShortcutSettingsViewController::editVoiceShortcutViewControllerDidDelete(
    EditVoiceShortcutViewController* controller, const QUuid& deletedVoiceShortcutIdentifier)
{
    // The identifier is logged as hex digits and hyphens with no braces, in upper case.
    logAppEvent(
        VeltoroAppEvent::deletedSiriShortcut(deletedVoiceShortcutIdentifier.toString(QUuid::WithoutBraces).toUpper()));
    controller->dismiss(true);
    loadShortcuts();
}

void ShortcutSettingsViewController::editVoiceShortcutViewControllerDidCancel(
    EditVoiceShortcutViewController* controller)
{
    // Nothing has changed, so the list is not fetched again.
    controller->dismiss(true);
}
