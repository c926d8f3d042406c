/*
 * Decides when to offer a newer version and builds the offer. start() keeps the handler and runs
 * check(); check() stops quietly until started, without a source, or while the last offer is too
 * recent. Otherwise it asks the source and reports a failure or an up-to-date version to the
 * handler. A newer release that is old enough is stored as shown, and its alert's buttons report
 * the choice.
 */
#include "platform/UpdatePrompt.h"

#include "platform/AlertPresenter.h"
#include "platform/LocalCalendar.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/WallClock.h"

namespace {
const QString lastShownKey = QStringLiteral("updatePrompt.lastShown");

QString updateType(const QVersionNumber& from, const QVersionNumber& to)
{
    if (to.majorVersion() != from.majorVersion())
        return QStringLiteral("major");
    if (to.minorVersion() != from.minorVersion())
        return QStringLiteral("minor");
    if (to.microVersion() != from.microVersion())
        return QStringLiteral("patch");
    return QStringLiteral("revision");
}
} // namespace

void InstalledVersionSource::lookUp(std::function<void(std::optional<Release>, const QString&)> done)
{
    // The release has no date and equals the installed version, so check() always reports it as
    // the newest.
    done(Release { installed_, {} }, {});
}

UpdatePrompt::UpdatePrompt(UserDefaults& defaults, const WallClock& clock, QVersionNumber installed,
    std::unique_ptr<UpdateVersionSource> source)
    : defaults_(defaults)
    , clock_(clock)
    , installed_(std::move(installed))
    , source_(std::move(source))
{
}

void UpdatePrompt::start(ResultHandler handler)
{
    handler_ = std::move(handler);
    started_ = true;
    check();
}

QString UpdatePrompt::messageFor(const QVersionNumber& version) const
{
    QString text = presentation.message;
    const QString values[] = { presentation.appName, version.toString() };
    for (const QString& value : values) {
        // Fills each "%@" in turn, name first: with the defaults and 2.0.0 the text ends "Please
        // update to version 2.0.0 now."
        const qsizetype at = text.indexOf(QStringLiteral("%@"));
        if (at < 0)
            break;
        text.replace(at, 2, value);
    }
    return text;
}

void UpdatePrompt::check()
{
    if (!started_ || !source_)
        return;
    const QDateTime now = clock_.now();
    // With frequencyDays 7, an offer shown 3 days ago stops here; a missing or unreadable date
    // never does.
    if (const std::optional<QDateTime> shown = defaults_.date(lastShownKey)) {
        if (LocalCalendar::daysBetween(*shown, now) < rules.frequencyDays)
            return;
    }
    // The callback uses this, so the source must answer while the prompt exists; `now` keeps one
    // moment for every date test.
    source_->lookUp([this, now](std::optional<UpdateVersionSource::Release> release, const QString& error) {
        auto report = [this](const std::optional<Result>& result, const QString& text) {
            if (handler_)
                handler_(result, text);
        };
        if (!release) {
            report(std::nullopt, error.isEmpty() ? QStringLiteral("no version found") : error);
            return;
        }
        if (release->version <= installed_) {
            report(std::nullopt,
                QStringLiteral("version %1 is the newest; updates come from the package manager")
                    .arg(installed_.toString()));
            return;
        }
        // A release too recent is dropped without a report or a stored date, so a later check
        // tries again.
        if (release->released.isValid() && LocalCalendar::daysBetween(release->released, now) < rules.daysAfterRelease)
            return;
        // Stored before the alert shows, so the week counts from showing, not from the musician's
        // answer.
        defaults_.setDate(lastShownKey, now);
        // The model field carries the new version's text.
        const Result base { {},
            presentation.forcedLanguage.isEmpty() ? QStringLiteral("system") : presentation.forcedLanguage,
            release->version.toString(), updateType(installed_, release->version) };
        Alert alert { presentation.title, messageFor(release->version), {} };
        alert.tintRgba = presentation.tintRgba;
        // Each button copies the shared result and adds its own action: "appStore" for Update,
        // "nextTime" for Next time.
        alert.actions.push_back({ presentation.updateButton, Alert::ActionStyle::Default, [report, base] {
                                     Result result = base;
                                     result.alertAction = QStringLiteral("appStore");
                                     report(result, {});
                                 } });
        alert.actions.push_back({ presentation.nextTimeButton, Alert::ActionStyle::Cancel, [report, base] {
                                     Result result = base;
                                     result.alertAction = QStringLiteral("nextTime");
                                     report(result, {});
                                 } });
        AlertPresenter::current().present(alert);
    });
}

void UpdatePrompt::logResult(const std::optional<Result>& result, const QString& error)
{
    if (!result) {
        qCInfo(lcApp).noquote() << error;
        return;
    }
    qCInfo(lcApp).noquote() << "AlertAction " << result->alertAction;
    qCInfo(lcApp).noquote() << "Localization " << result->localization;
    qCInfo(lcApp).noquote() << "Model " << result->model;
    qCInfo(lcApp).noquote() << "UpdateType " << result->updateType;
}
