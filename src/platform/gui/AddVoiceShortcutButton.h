#pragma once

#include "platform/VoiceShortcutCenter.h"

#include <QPushButton>

class AddVoiceShortcutButton;
class AddVoiceShortcutViewController;
class EditVoiceShortcutViewController;

class AddVoiceShortcutButtonDelegate {
public:
    virtual ~AddVoiceShortcutButtonDelegate() = default;
    // The button asks its screen to present the dialog (which it made) and become its
    // delegate; the screen owns it from then on.
    virtual void presentAddVoiceShortcutViewController(
        AddVoiceShortcutViewController* controller, AddVoiceShortcutButton* button)
        = 0;
    virtual void presentEditVoiceShortcutViewController(
        EditVoiceShortcutViewController* controller, AddVoiceShortcutButton* button)
        = 0;
};

// A request offered as a voice shortcut, with the phrase suggested for it.
struct IntentShortcut {
    UserActivity intent;
    QString suggestedInvocationPhrase;
};

// The add-to-voice-assistant button (black style). It shows "Add" while no voice shortcut
// of the centre holds an equal request and "Edit" when one does; a click asks the
// delegate to present the add or the edit dialog.
class AddVoiceShortcutButton : public QPushButton {
    Q_OBJECT
public:
    explicit AddVoiceShortcutButton(
        VoiceShortcutCenter& center = VoiceShortcutCenter::sharedCenter(), QWidget* parent = nullptr);

    const std::optional<IntentShortcut>& shortcut() const { return shortcut_; }
    // Looks the request up in the centre now.
    void setShortcut(const IntentShortcut& shortcut);
    // The voice shortcut holding an equal request, when there is one.
    const std::optional<VoiceShortcut>& voiceShortcut() const { return voiceShortcut_; }

    AddVoiceShortcutButtonDelegate* delegate = nullptr;

    QSize sizeHint() const override;

private:
    void clickedAction();

    VoiceShortcutCenter& center_;
    std::optional<IntentShortcut> shortcut_;
    std::optional<VoiceShortcut> voiceShortcut_;
};
