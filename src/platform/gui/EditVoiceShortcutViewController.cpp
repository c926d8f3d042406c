/*
 * A dialog for a stored voice shortcut. Done sends the trimmed phrase to the center as an update,
 * and Delete removes the shortcut by its identifier. Each outcome goes to the delegate when one is
 * set; the center call happens even without one.
 */
#include "platform/gui/EditVoiceShortcutViewController.h"

#include <QPushButton>

EditVoiceShortcutViewController::EditVoiceShortcutViewController(
    const VoiceShortcut& voiceShortcut, VoiceShortcutCenter& center)
    : VoiceShortcutDialog(tr("Edit Voice Shortcut"), voiceShortcut.intent.value_or(UserActivity {}), center)
    , voiceShortcut_(voiceShortcut)
    , delete_(VoiceShortcutDialog::addButton(tr("Delete")))
{
    setObjectName(QStringLiteral("editVoiceShortcutViewController"));
    done_ = VoiceShortcutDialog::addButton(tr("Done"));
    setPhrase(voiceShortcut.invocationPhrase);
    requirePhrase(done_);
    setDefaultButton(done_);
    connect(done_, &QPushButton::clicked, this, &EditVoiceShortcutViewController::done);
    connect(delete_, &QPushButton::clicked, this, &EditVoiceShortcutViewController::deleteShortcut);
}

void EditVoiceShortcutViewController::done()
{
    // An empty or all-blank phrase changes nothing and reports nothing.
    if (phrase().trimmed().isEmpty())
        return;
    const VoiceShortcutCenter::Change change = center().update(voiceShortcut_.identifier, phrase().trimmed());
    if (!delegate)
        return;
    // The change holds either an error message or the stored shortcut, so exactly one of the
    // delegate's two optional arguments is set.
    if (const auto* error = std::get_if<QString>(&change))
        delegate->editVoiceShortcutViewControllerDidUpdate(this, std::nullopt, *error);
    else
        delegate->editVoiceShortcutViewControllerDidUpdate(this, std::get<VoiceShortcut>(change), std::nullopt);
}

void EditVoiceShortcutViewController::deleteShortcut()
{
    const std::optional<QString> error = center().remove(voiceShortcut_.identifier);
    if (!delegate)
        return;
    if (error)
        delegate->editVoiceShortcutViewControllerDidUpdate(this, std::nullopt, *error);
    else
        delegate->editVoiceShortcutViewControllerDidDelete(this, voiceShortcut_.identifier);
}

void EditVoiceShortcutViewController::cancel()
{
    if (delegate)
        delegate->editVoiceShortcutViewControllerDidCancel(this);
}
