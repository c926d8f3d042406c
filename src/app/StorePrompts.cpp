/*
 * Keeps one review-prompt scheduler and one update prompt for the whole run. Each is built on its
 * first use from the standard user defaults and the system clock. The launch configures the
 * scheduler and starts the update prompt, and each return to the foreground checks both. The
 * update prompt gets the application's version twice: as its own version and as the version its
 * installed-version source reports.
 */
#include "app/StorePrompts.h"

#include "platform/ExternalLinks.h"
#include "platform/UserDefaults.h"
#include "platform/WallClock.h"
#include "platform/gui/UrlOpener.h"

#include <QCoreApplication>

ReviewPromptScheduler& StorePrompts::reviewPrompt()
{
    // A function-local static is built once, on the first call, so configure, appLaunched and
    // check all act on this same scheduler.
    static ReviewPromptScheduler scheduler(
        UserDefaults::standard(), WallClock::system(),
        [] { return ExternalLinks(UserDefaults::standard()).writeReview(); }, &UrlOpener::open);
    return scheduler;
}

UpdatePrompt& StorePrompts::updatePrompt()
{
    static UpdatePrompt prompt(UserDefaults::standard(), WallClock::system(),
        QVersionNumber::fromString(QCoreApplication::applicationVersion()),
        std::make_unique<InstalledVersionSource>(QVersionNumber::fromString(QCoreApplication::applicationVersion())));
    return prompt;
}

void StorePrompts::configureReviewPrompt()
{
    ReviewPromptScheduler::Configuration configuration;
    configuration.appId = QStringLiteral("veltoro");
    configuration.daysUntilPrompt = 4;
    configuration.usesUntilPrompt = 6;
    configuration.significantEventsUntilPrompt = -1;
    configuration.daysBeforeReminding = 2;
    configuration.showsRemindButton = true;
    reviewPrompt().configure(configuration);
    // Called after configure, so the use counted for this launch is weighed against the rules just
    // set.
    reviewPrompt().appLaunched();
}

void StorePrompts::startUpdatePrompt()
{
    UpdatePrompt& prompt = updatePrompt();
    // Presentation and rules are reset to their defaults before start, so the first check runs
    // with them in place.
    prompt.presentation = UpdatePrompt::Presentation();
    prompt.rules = UpdatePrompt::Rules();
    prompt.start(&UpdatePrompt::logResult);
}

void StorePrompts::foregroundCheck()
{
    reviewPrompt().check();
    updatePrompt().check();
}
