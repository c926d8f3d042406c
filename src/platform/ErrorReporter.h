#pragma once

#include <QString>
#include <functional>

// Non-fatal error reports: a failure the application caught and went on from.
// Reports go to the application's log (category "veltoro.errors"); tests can
// install a listener to see them.
class ErrorReporter {
public:
    using Listener = std::function<void(const QString& context, const QString& description)>;

    // context names where it happened ("settings import"), description says what. Any
    // thread; the listener hears it on the main thread.
    static void recordError(const QString& context, const QString& description);
    // Replaces the listener (an empty one removes it). Main thread only.
    static void setListener(Listener listener);
};
