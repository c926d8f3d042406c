#pragma once

#include "platform/VoiceShortcutCenter.h"
#include "platform/gui/VoiceShortcutDialog.h"

class AddVoiceShortcutViewController;

class AddVoiceShortcutViewControllerDelegate {
public:
    virtual ~AddVoiceShortcutViewControllerDelegate() = default;
    // "Add" ended: the stored shortcut, or the error that kept it from being stored.
    virtual void addVoiceShortcutViewControllerDidFinish(AddVoiceShortcutViewController* controller,
        const std::optional<VoiceShortcut>& voiceShortcut, const std::optional<QString>& error)
        = 0;
    virtual void addVoiceShortcutViewControllerDidCancel(AddVoiceShortcutViewController* controller) = 0;
};

// The dialog that records a new voice shortcut for a request, starting from its
// suggested phrase. "Add" stores it in the voice-shortcut centre. It does not close
// itself: its delegate dismisses it.
class AddVoiceShortcutViewController : public VoiceShortcutDialog {
    Q_OBJECT
public:
    AddVoiceShortcutViewController(const UserActivity& intent, const QString& suggestedPhrase,
        VoiceShortcutCenter& center = VoiceShortcutCenter::sharedCenter());

    AddVoiceShortcutViewControllerDelegate* delegate = nullptr;
    QPushButton* addButton() const { return add_; }
    const UserActivity& intent() const { return intent_; }

    void add();

protected:
    void cancel() override;

private:
    UserActivity intent_;
    QPushButton* add_;
};
