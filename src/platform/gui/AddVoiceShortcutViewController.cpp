/*
 * Builds the add dialog on VoiceShortcutDialog, with the suggested phrase filled in and Add as the
 * default button. Add stores the trimmed phrase with the request in the centre and reports either
 * the stored shortcut or the error to the delegate.
 */
#include "platform/gui/AddVoiceShortcutViewController.h"

#include <QPushButton>

AddVoiceShortcutViewController::AddVoiceShortcutViewController(
    const UserActivity& intent, const QString& suggestedPhrase, VoiceShortcutCenter& center)
    : VoiceShortcutDialog(tr("Add Voice Shortcut"), intent, center)
    , intent_(intent)
    , add_(VoiceShortcutDialog::addButton(tr("Add")))
{
    setObjectName(QStringLiteral("addVoiceShortcutViewController"));
    setPhrase(suggestedPhrase);
    requirePhrase(add_);
    setDefaultButton(add_);
    connect(add_, &QPushButton::clicked, this, &AddVoiceShortcutViewController::add);
}

void AddVoiceShortcutViewController::add()
{
    // A phrase of only spaces stores nothing and tells no one.
    if (phrase().trimmed().isEmpty())
        return;
    const VoiceShortcutCenter::Change change = center().add(phrase().trimmed(), intent_);
    // Without a delegate the shortcut is still stored; only the report is skipped.
    if (!delegate)
        return;
    if (const auto* error = std::get_if<QString>(&change))
        delegate->addVoiceShortcutViewControllerDidFinish(this, std::nullopt, *error);
    else
        delegate->addVoiceShortcutViewControllerDidFinish(this, std::get<VoiceShortcut>(change), std::nullopt);
}

// Cancelling only reports it; closing the dialog is left to the delegate.
void AddVoiceShortcutViewController::cancel()
{
    if (delegate)
        delegate->addVoiceShortcutViewControllerDidCancel(this);
}
