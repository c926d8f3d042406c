/*
 * A button bound to one voice-shortcut centre. setShortcut reads every shortcut in the centre to
 * find one holding an equal request, and that match picks both the label and which dialog a click
 * asks the delegate to present. Clicks before a shortcut is set, or with no delegate, do nothing.
 */
#include "platform/gui/AddVoiceShortcutButton.h"

#include "platform/gui/AddVoiceShortcutViewController.h"
#include "platform/gui/EditVoiceShortcutViewController.h"

AddVoiceShortcutButton::AddVoiceShortcutButton(VoiceShortcutCenter& center, QWidget* parent)
    : QPushButton(parent)
    , center_(center)
{
    setObjectName(QStringLiteral("addVoiceShortcutButton"));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton { background-color: black; color: white; border: none;"
                                 " border-radius: 8px; padding: 6px 16px; font-weight: 600; }"
                                 "QPushButton:pressed { background-color: #3a3a3a; }"));
    setText(tr("Add"));
    connect(this, &QPushButton::clicked, this, &AddVoiceShortcutButton::clickedAction);
}

void AddVoiceShortcutButton::setShortcut(const IntentShortcut& shortcut)
{
    shortcut_ = shortcut;
    // Cleared first so the match of an earlier request never outlives a new lookup.
    voiceShortcut_.reset();
    const VoiceShortcutCenter::Result all = center_.readAll();
    // A failed read holds no list, which leaves no match, so the button offers Add.
    if (const auto* list = std::get_if<QList<VoiceShortcut>>(&all)) {
        for (const VoiceShortcut& voiceShortcut : *list) {
            // The first equal request wins; any later ones are ignored.
            if (voiceShortcut.intent == shortcut.intent) {
                voiceShortcut_ = voiceShortcut;
                break;
            }
        }
    }
    setText(voiceShortcut_ ? tr("Edit") : tr("Add"));
}

// At least 96 by 36, and larger when the text needs it.
QSize AddVoiceShortcutButton::sizeHint() const { return QPushButton::sizeHint().expandedTo(QSize(96, 36)); }

void AddVoiceShortcutButton::clickedAction()
{
    if (!shortcut_ || !delegate)
        return;
    // The match dates from the last setShortcut; changes in the centre since then are seen only
    // when it is called again.
    if (voiceShortcut_)
        delegate->presentEditVoiceShortcutViewController(
            new EditVoiceShortcutViewController(*voiceShortcut_, center_), this);
    else
        delegate->presentAddVoiceShortcutViewController(
            new AddVoiceShortcutViewController(shortcut_->intent, shortcut_->suggestedInvocationPhrase, center_), this);
}
