/*
 * Starts the engine, then registers six Pd classes; the flag is set last, so later calls return at
 * once.
 */
#include "audio/pd/VeltoroPdObjects.h"

#include "audio/PdBase.h"

extern "C" void veltoro_pd_objects_setup(void)
{
    static bool registered = false;
    if (registered)
        return;
    PdBase::shared().initialize();
    helmholtz_tilde_setup();
    bandlimited_tilde_setup();
    history_setup();
    ntof_setup();
    fton_setup();
    tabstretch_tilde_setup();
    registered = true;
}
