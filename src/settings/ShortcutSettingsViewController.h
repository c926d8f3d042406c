#pragma once

#include "platform/VoiceShortcutCenter.h"
#include "platform/gui/AddVoiceShortcutButton.h"
#include "platform/gui/AddVoiceShortcutViewController.h"
#include "platform/gui/EditVoiceShortcutViewController.h"
#include "ui/SettingsBaseViewController.h"

class Form;
class FormSection;

// The voice-shortcut settings: one add row for each of the four requests that has no
// voice shortcut yet (the metronome's stays while its only shortcuts carry a tempo),
// then one row per existing voice shortcut titled with its phrase. Each row's button
// opens the add or edit dialog; after every add, update or delete the list is fetched
// again and the form replaced. The screen stores nothing itself.
//
// Opened with the plain constructor, pushed onto the settings navigation screen.
class ShortcutSettingsViewController : public SettingsBaseViewController,
                                       public AddVoiceShortcutButtonDelegate,
                                       public AddVoiceShortcutViewControllerDelegate,
                                       public EditVoiceShortcutViewControllerDelegate {
    Q_OBJECT
public:
    explicit ShortcutSettingsViewController(QWidget* parent = nullptr);

    // Asks the voice-shortcut centre for the list and rebuilds the form from the answer;
    // an error shows the "Error" banner and keeps the form.
    void loadShortcuts();
    // Fills an empty form with the screen's one section.
    void buildForm(Form& form, const QList<VoiceShortcut>& voiceShortcuts);

    // The phrase suggested for a request class: "Concert " and the note's name in the
    // current notation for A and F.
    static QString suggestedPhrase(const QString& intentClass);

    // AddVoiceShortcutButtonDelegate
    void presentAddVoiceShortcutViewController(
        AddVoiceShortcutViewController* controller, AddVoiceShortcutButton* button) override;
    void presentEditVoiceShortcutViewController(
        EditVoiceShortcutViewController* controller, AddVoiceShortcutButton* button) override;
    // AddVoiceShortcutViewControllerDelegate
    void addVoiceShortcutViewControllerDidFinish(AddVoiceShortcutViewController* controller,
        const std::optional<VoiceShortcut>& voiceShortcut, const std::optional<QString>& error) override;
    void addVoiceShortcutViewControllerDidCancel(AddVoiceShortcutViewController* controller) override;
    // EditVoiceShortcutViewControllerDelegate
    void editVoiceShortcutViewControllerDidUpdate(EditVoiceShortcutViewController* controller,
        const std::optional<VoiceShortcut>& voiceShortcut, const std::optional<QString>& error) override;
    void editVoiceShortcutViewControllerDidDelete(
        EditVoiceShortcutViewController* controller, const QUuid& deletedVoiceShortcutIdentifier) override;
    void editVoiceShortcutViewControllerDidCancel(EditVoiceShortcutViewController* controller) override;

    static constexpr qreal shortcutRowHeight = 64;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    // An add row has no phrase yet: it is suggested when its cell is made.
    void addRow(
        FormSection& section, const QString& title, const UserActivity& intent, const std::optional<QString>& phrase);
    void present(VoiceShortcutDialog* dialog, const QString& pageName);
    void finish(ViewController* dialog, const std::optional<VoiceShortcut>& voiceShortcut,
        const std::optional<QString>& error, bool added);
};
