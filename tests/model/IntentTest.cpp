/*
 * Checks the intent and response model types. Intents kept behind the Intent base pointer must
 * still report their own class name and downcast only to their own type. Responses start with an
 * unspecified code and no user activity, and raw-value conversions accept only their defined
 * range. The metronome tempo resolution result reports its unsupported reason as a plain integer.
 */
#include "model/PlayConcertAIntent.h"
#include "model/PlayConcertAIntentResponse.h"
#include "model/PlayConcertBFlatIntent.h"
#include "model/PlayConcertBFlatIntentResponse.h"
#include "model/PlayConcertFIntent.h"
#include "model/PlayConcertFIntentResponse.h"
#include "model/StartMetronomeIntent.h"
#include "model/StartMetronomeIntentResponse.h"
#include "model/StartMetronomeTempoResolutionResult.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

TEST(IntentTest, HandlerTellsIntentsApartByClass)
{
    // Holding every intent through a base-class unique_ptr leaves className() and dynamic_cast as
    // the only ways to tell them apart, and those are what the test checks.
    std::vector<std::unique_ptr<Intent>> intents;
    intents.push_back(std::make_unique<PlayConcertAIntent>());
    intents.push_back(std::make_unique<PlayConcertFIntent>());
    intents.push_back(std::make_unique<PlayConcertBFlatIntent>());
    auto metronome = std::make_unique<StartMetronomeIntent>();
    // Only the metronome intent gets a tempo, so the later downcast can show that the field
    // survives being stored behind the base pointer.
    metronome->tempo = QStringLiteral("120");
    intents.push_back(std::move(metronome));

    // The names follow the order of the push_back calls above, so index i of both sequences must
    // describe the same object.
    const char* names[]
        = { "PlayConcertAIntent", "PlayConcertFIntent", "PlayConcertBFlatIntent", "StartMetronomeIntent" };
    for (size_t i = 0; i < intents.size(); ++i)
        EXPECT_STREQ(intents[i]->className(), names[i]);
    EXPECT_NE(dynamic_cast<PlayConcertFIntent*>(intents[1].get()), nullptr);
    // Index 1 holds the F intent, so the cast to the A intent must yield null even though both
    // share the base class.
    EXPECT_EQ(dynamic_cast<PlayConcertAIntent*>(intents[1].get()), nullptr);
    const auto* start = dynamic_cast<StartMetronomeIntent*>(intents[3].get());
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->tempo, "120");
    // A default-constructed intent has no tempo at all, which is not the same as an empty string.
    EXPECT_EQ(StartMetronomeIntent().tempo, std::nullopt);
}

TEST(IntentTest, ResponsesCarryACodeAndUserActivity)
{
    EXPECT_EQ(PlayConcertAIntentResponse().code, PlayConcertAIntentResponseCode::unspecified);
    EXPECT_EQ(PlayConcertAIntentResponse().userActivity, std::nullopt);

    // The user activity pairs an activity type with a key/value map, here tempo "90"; the equality
    // check below compares both parts.
    const StartMetronomeIntentResponse::UserActivity activity { "StartMetronomeIntent", { { "tempo", "90" } } };
    const StartMetronomeIntentResponse response(StartMetronomeIntentResponseCode::continueInApp, activity);
    EXPECT_EQ(response.code, StartMetronomeIntentResponseCode::continueInApp);
    EXPECT_EQ(response.userActivity, activity);

    // Raw values 0 to 6 of the platform's response codes; nothing else.
    for (int raw = 0; raw <= 6; ++raw) {
        const std::optional<PlayConcertBFlatIntentResponseCode> code
            = PlayConcertBFlatIntentResponse::codeFromRawValue(raw);
        // Streaming raw into the assertion makes a failure name the value that was rejected.
        ASSERT_TRUE(code) << raw;
        // The enumerator's integer equals the raw value it came from, so the conversion is the
        // identity over 0 to 6.
        EXPECT_EQ(static_cast<int>(*code), raw);
    }
    EXPECT_EQ(PlayConcertFIntentResponse::codeFromRawValue(4), PlayConcertFIntentResponseCode::success);
    EXPECT_EQ(
        PlayConcertFIntentResponse::codeFromRawValue(6), PlayConcertFIntentResponseCode::failureRequiringAppLaunch);
    // Seven is one past the last code and -1 is below the first, so both give nullopt instead of a
    // code.
    EXPECT_EQ(PlayConcertFIntentResponse::codeFromRawValue(7), std::nullopt);
    EXPECT_EQ(PlayConcertFIntentResponse::codeFromRawValue(-1), std::nullopt);
}

TEST(IntentTest, TempoResolutionReportsItsUnsupportedReason)
{
    EXPECT_EQ(startMetronomeTempoUnsupportedReasonFromRawValue(1), StartMetronomeTempoUnsupportedReason::notATempo);
    // Only raw value 1 names a reason, so 0 is not treated as a default reason and 2 is out of
    // range.
    EXPECT_EQ(startMetronomeTempoUnsupportedReasonFromRawValue(0), std::nullopt);
    EXPECT_EQ(startMetronomeTempoUnsupportedReasonFromRawValue(2), std::nullopt);

    const StartMetronomeTempoResolutionResult result
        = StartMetronomeTempoResolutionResult::unsupportedForReason(StartMetronomeTempoUnsupportedReason::notATempo);
    EXPECT_EQ(result.kind(), StringResolutionResult::Kind::unsupported);
    // unsupportedReason() hands back the raw integer rather than the enum, hence the comparison
    // with 1.
    EXPECT_EQ(result.unsupportedReason(), 1);
    EXPECT_EQ(result.resolvedValue(), std::nullopt);
}

} // namespace
