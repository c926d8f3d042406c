// helmholtz~: pitch tracker. Signal in; out: the normalised autocorrelation of the
// last analysed frame (signal), the frequency in Hz, the fidelity. Frequency and
// fidelity are sent from a clock whenever a new trustworthy frequency is found (with
// "repeat 1", after every analysed frame that finds a trustworthy one, changed or not).

#include "audio/pd/HelmholtzTracker.h"
#include "audio/pd/VeltoroPdObjects.h"

#include <algorithm>
#include <cmath>
#include <m_pd.h>

#pragma GCC diagnostic ignored "-Wcast-function-type"

namespace {

t_class* helmholtzClass = nullptr;

struct t_helmholtz {
    t_object x_obj;
    t_float x_f; // the main inlet's value when no signal is connected
    HelmholtzTracker* x_tracker;
    t_outlet* x_frequencyOutlet;
    t_outlet* x_fidelityOutlet;
    t_clock* x_clock;
    t_float x_lastFrequency;
    t_float x_lastFidelity;
    t_float x_fidelityThreshold;
    t_float x_maxFrequency;
    t_float x_sampleRate;
    bool x_repeat; // report every trustworthy frame, not only a changed frequency
    uint32_t x_framesSeen; // the tracker's frame count when last looked at
};

void helmholtz_report(t_helmholtz* x)
{
    outlet_float(x->x_frequencyOutlet, x->x_lastFrequency);
    outlet_float(x->x_fidelityOutlet, x->x_lastFidelity);
}

t_int* helmholtz_perform(t_int* w)
{
    auto* x = reinterpret_cast<t_helmholtz*>(w[1]);
    auto* in = reinterpret_cast<t_sample*>(w[2]);
    auto* out = reinterpret_cast<t_sample*>(w[3]);
    const int n = static_cast<int>(w[4]);

    HelmholtzTracker& tracker = *x->x_tracker;
    tracker.process(in, out, n);

    // A period of 0 (none found yet) gives an infinite frequency, which is never below the maximum.
    const t_float frequency = x->x_sampleRate / tracker.periodLength();
    const t_float fidelity = tracker.fidelity();
    // A frame that repeats just as well at a lag too short for the maximum holds a tone above
    // it; the period found is then one of its multiples (2.5 kHz at 8 kHz read as 500 Hz).
    const bool aboveMaximum = x->x_sampleRate / tracker.shortestStrongPeriod() >= x->x_maxFrequency;
    // A frame analysed in this block that found a period of its own (one that found none keeps
    // the last period, which says nothing about the input now).
    const bool analysed = tracker.framesAnalysed() != x->x_framesSeen;
    x->x_framesSeen = tracker.framesAnalysed();
    const bool again = x->x_repeat && analysed && tracker.periodIndex() != 0;
    if ((frequency != x->x_lastFrequency || again) && fidelity > x->x_fidelityThreshold && frequency < x->x_maxFrequency
        && !aboveMaximum) {
        x->x_lastFrequency = frequency;
        x->x_lastFidelity = fidelity;
        clock_delay(x->x_clock, 0);
    }
    return w + 5;
}

void helmholtz_dsp(t_helmholtz* x, t_signal** sp)
{
    // A period found at the old rate would be read once at the new one as another frequency.
    if (sp[0]->s_sr != x->x_sampleRate)
        x->x_tracker->forgetPeriod();
    x->x_sampleRate = sp[0]->s_sr;
    dsp_add(helmholtz_perform, 4, x, sp[0]->s_vec, sp[1]->s_vec, static_cast<t_int>(sp[0]->s_n));
}

void helmholtz_framesize(t_helmholtz* x, t_floatarg size) { x->x_tracker->setFrameSize(static_cast<int>(size)); }

void helmholtz_overlap(t_helmholtz* x, t_floatarg overlap) { x->x_tracker->setOverlap(static_cast<int>(overlap)); }

void helmholtz_bias(t_helmholtz* x, t_floatarg bias) { x->x_tracker->setBias(bias); }

void helmholtz_fidelity(t_helmholtz* x, t_floatarg threshold)
{
    x->x_fidelityThreshold = std::clamp<t_float>(threshold, 0, 1);
}

void helmholtz_maxfreq(t_helmholtz* x, t_floatarg frequency)
{
    x->x_maxFrequency = std::clamp<t_float>(frequency, 0, 10000);
}

void helmholtz_sens(t_helmholtz* x, t_floatarg decibels)
{
    x->x_tracker->setMinRms(std::clamp<t_float>(dbtorms(std::clamp<t_float>(decibels, 0, 100)), 0, 1));
}

void helmholtz_onset(t_helmholtz* x, t_floatarg on) { x->x_tracker->setOnsetAnalysis(on != 0); }

void helmholtz_hold(t_helmholtz* x, t_floatarg on) { x->x_tracker->setOctaveHold(on != 0); }

void helmholtz_repeat(t_helmholtz* x, t_floatarg on) { x->x_repeat = on != 0; }

void* helmholtz_new(t_floatarg frameSize, t_floatarg overlap)
{
    auto* x = reinterpret_cast<t_helmholtz*>(pd_new(helmholtzClass));
    x->x_tracker = new HelmholtzTracker(1024, 1, 0.2f);
    x->x_tracker->setFrameSize(static_cast<int>(frameSize));
    x->x_tracker->setOverlap(static_cast<int>(overlap));
    outlet_new(&x->x_obj, &s_signal);
    x->x_frequencyOutlet = outlet_new(&x->x_obj, &s_float);
    x->x_fidelityOutlet = outlet_new(&x->x_obj, &s_float);
    x->x_clock = clock_new(x, reinterpret_cast<t_method>(helmholtz_report));
    x->x_lastFrequency = 0;
    x->x_lastFidelity = 0;
    x->x_fidelityThreshold = 0.95f;
    x->x_maxFrequency = 1000;
    x->x_sampleRate = sys_getsr();
    x->x_repeat = false;
    x->x_framesSeen = x->x_tracker->framesAnalysed();
    return x;
}

void helmholtz_free(t_helmholtz* x)
{
    clock_free(x->x_clock);
    delete x->x_tracker;
}

} // namespace

extern "C" void helmholtz_tilde_setup(void)
{
    helmholtzClass = class_new(gensym("helmholtz~"), reinterpret_cast<t_newmethod>(helmholtz_new),
        reinterpret_cast<t_method>(helmholtz_free), sizeof(t_helmholtz), CLASS_DEFAULT, A_DEFFLOAT, A_DEFFLOAT, A_NULL);
    CLASS_MAINSIGNALIN(helmholtzClass, t_helmholtz, x_f);
    class_addmethod(helmholtzClass, reinterpret_cast<t_method>(helmholtz_dsp), gensym("dsp"), A_CANT, A_NULL);
    class_addmethod(
        helmholtzClass, reinterpret_cast<t_method>(helmholtz_framesize), gensym("framesize"), A_FLOAT, A_NULL);
    class_addmethod(helmholtzClass, reinterpret_cast<t_method>(helmholtz_overlap), gensym("overlap"), A_FLOAT, A_NULL);
    class_addmethod(helmholtzClass, reinterpret_cast<t_method>(helmholtz_bias), gensym("bias"), A_FLOAT, A_NULL);
    class_addmethod(
        helmholtzClass, reinterpret_cast<t_method>(helmholtz_fidelity), gensym("fidelity"), A_FLOAT, A_NULL);
    class_addmethod(helmholtzClass, reinterpret_cast<t_method>(helmholtz_maxfreq), gensym("maxfreq"), A_FLOAT, A_NULL);
    class_addmethod(helmholtzClass, reinterpret_cast<t_method>(helmholtz_sens), gensym("sens"), A_FLOAT, A_NULL);
    class_addmethod(helmholtzClass, reinterpret_cast<t_method>(helmholtz_onset), gensym("onset"), A_FLOAT, A_NULL);
    class_addmethod(helmholtzClass, reinterpret_cast<t_method>(helmholtz_hold), gensym("hold"), A_FLOAT, A_NULL);
    class_addmethod(helmholtzClass, reinterpret_cast<t_method>(helmholtz_repeat), gensym("repeat"), A_FLOAT, A_NULL);
}
