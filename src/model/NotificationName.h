#pragma once

#include <QString>

// The names by which subsystems signal each other through NotificationCenter.
struct NotificationName {
    // Object: the Session to play in the popup player.
    static inline const QString didSelectAnalyzeSession = QStringLiteral("didSelectAnalyzeSession");
    // No object: the popup player was dismissed.
    static inline const QString didStopAnalyzeSession = QStringLiteral("didStopAnalyzeSession");
    // No object: a session screen deleted its session.
    static inline const QString didDeleteSession = QStringLiteral("didDeleteSession");
    // No object: the application became active, is about to resign active, is about to quit,
    // went to the background.
    static inline const QString applicationDidBecomeActive = QStringLiteral("applicationDidBecomeActive");
    static inline const QString applicationWillResignActive = QStringLiteral("applicationWillResignActive");
    static inline const QString applicationWillTerminate = QStringLiteral("applicationWillTerminate");
    static inline const QString applicationDidEnterBackground = QStringLiteral("applicationDidEnterBackground");
    // Object: the newly stored Session.
    static inline const QString didCompleteSession = QStringLiteral("com.kestrelgrove.veltoro.didCompleteSession");
};
