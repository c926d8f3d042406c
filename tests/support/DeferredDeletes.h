#pragma once

#include <QCoreApplication>
#include <QEvent>

// Runs the deletions that deleteLater() has queued, as the event loop would.
inline void flushDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
