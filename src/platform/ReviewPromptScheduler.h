#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <functional>

class UserDefaults;
class WallClock;

// Asks for a rating in the store once the application has been used long enough. Its
// counters (first use, uses, when "later" was chosen, whether the user rated or declined)
// are its own, in the user defaults under keys beginning "reviewPrompt.".
//
// Main thread only.
class ReviewPromptScheduler {
public:
    struct Configuration {
        QString appId;
        int daysUntilPrompt = 4;
        int usesUntilPrompt = 6;
        // -1: no significant event is required (none is ever reported).
        int significantEventsUntilPrompt = -1;
        int daysBeforeReminding = 2;
        bool showsRemindButton = true;
    };
    // The write-review address, read at each check (empty: never ask).
    using AddressSource = std::function<QString()>;
    using Opener = std::function<bool(const QUrl&)>;

    ReviewPromptScheduler(UserDefaults& defaults, const WallClock& clock, AddressSource address, Opener opener);

    void configure(const Configuration& configuration) { configuration_ = configuration; }
    const Configuration& configuration() const { return configuration_; }
    // Counts one use; the first one also marks the day of first use.
    void appLaunched();
    // Asks now, through the current AlertPresenter, when the rules allow; true when it asked.
    bool check();
    bool shouldPrompt() const;

    static inline const QString title = QStringLiteral("Rate Veltoro");
    static inline const QString message = QStringLiteral(
        "If you enjoy using Veltoro, would you mind taking a moment to rate it? Thanks for your support!");
    static inline const QString rateButton = QStringLiteral("Rate Veltoro");
    static inline const QString laterButton = QStringLiteral("Remind me later");
    static inline const QString neverButton = QStringLiteral("No, Thanks");

private:
    qint64 uses() const;
    UserDefaults& defaults_;
    const WallClock& clock_;
    AddressSource address_;
    Opener opener_;
    Configuration configuration_;
};
