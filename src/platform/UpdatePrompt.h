#pragma once

#include <QDateTime>
#include <QString>
#include <QVersionNumber>
#include <functional>
#include <memory>
#include <optional>

class UserDefaults;
class WallClock;

// Where the newest released version is learnt. Updates come from the package manager, so
// the standard source only ever knows the installed version.
class UpdateVersionSource {
public:
    struct Release {
        QVersionNumber version;
        QDateTime released;
    };
    virtual ~UpdateVersionSource() = default;
    // Calls `done` with the newest release, or nothing and an error text.
    virtual void lookUp(std::function<void(std::optional<Release> release, const QString& error)> done) = 0;
};

// Offers a newer version than the installed one: at each return to the foreground, at most
// once a week, with "Update" and "Next time" (never forced, never skippable).
//
// Main thread only.
class UpdatePrompt {
public:
    struct Presentation {
        // Red 220, green 0, blue 103, opaque.
        quint32 tintRgba = 0xDC0067FF;
        QString appName = QStringLiteral("Veltoro");
        QString title = QStringLiteral("Update Available");
        // The application's name, then the new version.
        QString message = QStringLiteral("A new version of %@ is available. Please update to version %@ now.");
        QString updateButton = QStringLiteral("Update");
        QString nextTimeButton = QStringLiteral("Next time");
        QString skipButton = QStringLiteral("Skip this version");
        QString forcedLanguage; // empty: the system's language
    };
    enum class AlertKind { option }; // update now or next time
    struct Rules {
        AlertKind kind = AlertKind::option;
        int frequencyDays = 7;
        int daysAfterRelease = 0;
    };
    struct Result {
        QString alertAction;
        QString localization;
        QString model;
        QString updateType;
    };
    using ResultHandler = std::function<void(std::optional<Result> result, const QString& error)>;

    UpdatePrompt(UserDefaults& defaults, const WallClock& clock, QVersionNumber installed,
        std::unique_ptr<UpdateVersionSource> source);

    Presentation presentation;
    Rules rules;

    // Starts checking: at once, and from then on at each check() call.
    void start(ResultHandler handler);
    void check();
    // The message with the name and version filled in.
    QString messageFor(const QVersionNumber& version) const;
    // The handler that writes the four result lines (or the error) to the log.
    static void logResult(const std::optional<Result>& result, const QString& error);

private:
    UserDefaults& defaults_;
    const WallClock& clock_;
    QVersionNumber installed_;
    std::unique_ptr<UpdateVersionSource> source_;
    ResultHandler handler_;
    bool started_ = false;
};

// The standard source: the installed version is the newest there is.
class InstalledVersionSource : public UpdateVersionSource {
public:
    explicit InstalledVersionSource(QVersionNumber installed)
        : installed_(std::move(installed))
    {
    }
    void lookUp(std::function<void(std::optional<Release>, const QString&)> done) override;

private:
    QVersionNumber installed_;
};
