#pragma once

#include <functional>

// The recorder's reverb filter, as the settings store drives it. The recorder
// implements it; the settings store reaches it through the provider that the
// recorder installs with Settings::setRecorderReverbProvider().
class RecorderReverb {
public:
    virtual ~RecorderReverb() = default;
    // Percent of wet signal, 0 to 100.
    virtual void setDryWetMix(double percent) = 0;
    virtual void setDecayTimeAtNyquist(double seconds) = 0;
    virtual void setBypassed(bool bypassed) = 0;
};

// Reaches the shared recorder (creating it when needed) and gives its reverb
// filter, or null while it has none.
using RecorderReverbProvider = std::function<RecorderReverb*()>;
