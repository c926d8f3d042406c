/*
 * Checks that registering the custom classes twice is harmless: the second call posts nothing to
 * the console. Each of the six boxes must then be creatable in a fresh harness.
 */
#include "audio/pd/PdObjectHarness.h"
#include "audio/pd/VeltoroPdObjects.h"

#include <gtest/gtest.h>

namespace {

TEST(PdObjectsRegistrationTest, EveryClassIsRegisteredOnceAndCreatable)
{
    veltoro_pd_objects_setup();
    PdConsoleCapture console;
    veltoro_pd_objects_setup(); // a second call registers nothing again
    EXPECT_TRUE(console.lines().empty());

    // Each box gets its own harness, so every object is created at the same index in a new patch.
    for (const char* box : { "helmholtz~", "bandlimited~ saw", "history", "ntof", "fton", "tabstretch~" }) {
        PdObjectHarness pd;
        EXPECT_TRUE(pd.create(box)) << box;
    }
}

} // namespace
