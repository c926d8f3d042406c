#pragma once

#include "platform/VoiceShortcutCenter.h"
#include "platform/gui/VoiceShortcutDialog.h"

#include <QUuid>

class EditVoiceShortcutViewController;

class EditVoiceShortcutViewControllerDelegate {
public:
    virtual ~EditVoiceShortcutViewControllerDelegate() = default;
    // "Done" ended, or "Delete" failed: the stored shortcut, or the error.
    virtual void editVoiceShortcutViewControllerDidUpdate(EditVoiceShortcutViewController* controller,
        const std::optional<VoiceShortcut>& voiceShortcut, const std::optional<QString>& error)
        = 0;
    virtual void editVoiceShortcutViewControllerDidDelete(
        EditVoiceShortcutViewController* controller, const QUuid& deletedVoiceShortcutIdentifier)
        = 0;
    virtual void editVoiceShortcutViewControllerDidCancel(EditVoiceShortcutViewController* controller) = 0;
};

// The dialog that changes the phrase of a voice shortcut ("Done") or deletes it. It
// does not close itself: its delegate dismisses it.
class EditVoiceShortcutViewController : public VoiceShortcutDialog {
    Q_OBJECT
public:
    // The shortcut must carry a request.
    explicit EditVoiceShortcutViewController(
        const VoiceShortcut& voiceShortcut, VoiceShortcutCenter& center = VoiceShortcutCenter::sharedCenter());

    EditVoiceShortcutViewControllerDelegate* delegate = nullptr;
    QPushButton* doneButton() const { return done_; }
    QPushButton* deleteButton() const { return delete_; }
    const VoiceShortcut& voiceShortcut() const { return voiceShortcut_; }

    void done();
    void deleteShortcut();

protected:
    void cancel() override;

private:
    VoiceShortcut voiceShortcut_;
    QPushButton* done_;
    QPushButton* delete_;
};
