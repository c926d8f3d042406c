// Renders the four onboarding pages at a phone's size, as the navigation screen shows them
// with the page indicator, to PNG files under the build folder, for a person to look at.
#include "OnboardingTestSupport.h"
#include "app/OnboardingCompleteViewController.h"
#include "model/Instruments.h"
#include "ui/ZoConfettiView.h"

#include <QPixmap>

namespace {

using Destination = OnboardingNavigator::Destination;

TEST_F(OnboardingTest, ScreenshotsOfEveryPage)
{
    Settings::shared().transposition.setValue(Instruments(Instruments::BFlatTrumpet).instrument());
    start();
    settle();
    EXPECT_TRUE(navigation->grab().save(outputPath("Onboarding-1-Welcome")));
    const struct {
        Destination destination;
        const char* name;
    } pages[] = {
        { Destination::instrument, "Onboarding-2-Instrument" },
        { Destination::experienceLevel, "Onboarding-3-ExperienceLevel" },
        { Destination::complete, "Onboarding-4-Complete" },
    };
    for (const auto& page : pages) {
        navigator()->navigate(page.destination, false);
        settle();
        // Three seconds of falling confetti, in frames.
        if (auto* complete = top<OnboardingCompleteViewController>())
            for (int frame = 0; frame < 90; ++frame)
                complete->confettiView->advance(1.0 / 30);
        EXPECT_TRUE(navigation->grab().save(outputPath(page.name))) << page.name;
    }
}

} // namespace
