/*
 * Decides whether this process may write recordings by consulting the installed LibraryLock. On
 * claim it tries to take the lock at the folder's name and turns each outcome into a reason for
 * the user, plus an optional system cause.
 */
#include "platform/RecordingsAccess.h"

#include "platform/LibraryLock.h"
#include "platform/Log.h"

namespace {
LibraryLock* recordingsLock = nullptr;
}

void RecordingsAccess::setLock(LibraryLock* lock) { recordingsLock = lock; }

bool RecordingsAccess::isHeld()
{
    // A folder renamed or moved while it is held is no longer the one writers reach by name.
    return !recordingsLock || (recordingsLock->isHeld() && !recordingsLock->heldElsewhere());
}

bool RecordingsAccess::claim(QString* why, QString* cause)
{
    if (isHeld())
        return true;
    QString error;
    // why must point somewhere for the failing outcomes; cause may be null.
    switch (recordingsLock->takeAtItsName(&error)) {
    case LibraryLock::Outcome::taken:
        qCInfo(lcApp).noquote() << "the recordings folder" << recordingsLock->folder() << "is held from now on";
        return true;
    case LibraryLock::Outcome::heldByAnother: {
        const std::optional<LibraryLock::Note> note = recordingsLock->holderNote();
        *why = QStringLiteral("Another Veltoro%1 keeps its recordings in %2, and only that one writes there. Use "
                              "that one, or quit it and try again.")
                   .arg(note ? QStringLiteral(" (process %1)").arg(note->pid) : QString(), recordingsLock->folder());
        if (cause)
            *cause = QStringLiteral("another Veltoro holds it");
        return false;
    }
    case LibraryLock::Outcome::cannotMake:
        *why = error + QStringLiteral(" Make the folder that holds it writable, then try again.");
        if (cause)
            *cause = recordingsLock->cause();
        return false;
    case LibraryLock::Outcome::failed:
        *why = error;
        if (cause)
            *cause = recordingsLock->cause();
        return false;
    }
    // Reached only for a value outside the four outcomes.
    return false;
}
