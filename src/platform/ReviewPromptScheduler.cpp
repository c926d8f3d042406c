/*
 * Decides when to ask for a rating from counters kept in the user defaults. appLaunched counts
 * uses and marks the first one, and shouldPrompt checks the counters against the configuration.
 * check presents an alert whose buttons record rated, later or declined.
 */
#include "platform/ReviewPromptScheduler.h"

#include "platform/AlertPresenter.h"
#include "platform/LocalCalendar.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/WallClock.h"

namespace {
const QString firstUseKey = QStringLiteral("reviewPrompt.firstUse");
const QString usesKey = QStringLiteral("reviewPrompt.uses");
const QString remindKey = QStringLiteral("reviewPrompt.remindRequested");
const QString declinedKey = QStringLiteral("reviewPrompt.declined");
const QString ratedKey = QStringLiteral("reviewPrompt.rated");
} // namespace

ReviewPromptScheduler::ReviewPromptScheduler(
    UserDefaults& defaults, const WallClock& clock, AddressSource address, Opener opener)
    : defaults_(defaults)
    , clock_(clock)
    , address_(std::move(address))
    , opener_(std::move(opener))
{
}

qint64 ReviewPromptScheduler::uses() const { return defaults_.integer(usesKey).value_or(0); }

void ReviewPromptScheduler::appLaunched()
{
    // Set only once, so later launches do not move the first-use date.
    if (!defaults_.date(firstUseKey))
        defaults_.setDate(firstUseKey, clock_.now());
    defaults_.setInteger(usesKey, uses() + 1);
}

bool ReviewPromptScheduler::shouldPrompt() const
{
    if (address_().isEmpty() || defaults_.boolean(declinedKey).value_or(false)
        || defaults_.boolean(ratedKey).value_or(false))
        return false;
    const QDateTime now = clock_.now();
    const std::optional<QDateTime> firstUse = defaults_.date(firstUseKey);
    // Example with 4 days and 6 uses: first use on Monday and a sixth use on Friday give four days
    // and six uses, so it may ask.
    if (!firstUse || LocalCalendar::daysBetween(*firstUse, now) < configuration_.daysUntilPrompt
        || uses() < configuration_.usesUntilPrompt)
        return false;
    // With "later" chosen on Friday and 2 days before reminding, Saturday gives 1 and stays quiet,
    // while Sunday gives 2 and asks.
    if (const std::optional<QDateTime> remind = defaults_.date(remindKey))
        return LocalCalendar::daysBetween(*remind, now) >= configuration_.daysBeforeReminding;
    return true;
}

bool ReviewPromptScheduler::check()
{
    if (!shouldPrompt())
        return false;
    Alert alert { title, message, {} };
    // The actions capture this, so the scheduler must outlive the presented alert.
    alert.actions.push_back({ rateButton, Alert::ActionStyle::Default, [this] {
                                 defaults_.setBool(ratedKey, true);
                                 opener_(QUrl(address_()));
                             } });
    if (configuration_.showsRemindButton) {
        alert.actions.push_back(
            { laterButton, Alert::ActionStyle::Default, [this] { defaults_.setDate(remindKey, clock_.now()); } });
    }
    alert.actions.push_back(
        { neverButton, Alert::ActionStyle::Cancel, [this] { defaults_.setBool(declinedKey, true); } });
    // Not asked again while the alert is up; "later" or a dismissal sets the next date.
    defaults_.setDate(remindKey, clock_.now());
    AlertPresenter::current().present(alert);
    return true;
}
