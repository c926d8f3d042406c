/*
 * Implements the Pd object abl_link~, which reports the tempo session's beat, phase, tempo and
 * playing state, and a step number whenever the phase crosses a resolution boundary. The play,
 * tempo and reset messages only record requests in the object's fields, as negative or pending
 * values. The next tick applies them to the session state it gets from LinkTickContext, together
 * with that tick's host time. The perform routine only schedules the clock, so the tick runs once
 * per DSP block from the scheduler. A tick that finds no session state returns early and leaves
 * every request pending.
 */
#include "audio/pd/abl_link_tilde.h"

#include "audio/LinkTickContext.h"
#include "audio/TempoSession.h"

#include <cmath>
#include <m_pd.h>

#pragma GCC diagnostic ignored "-Wcast-function-type"

namespace {

t_class* abl_link_tilde_class = nullptr;

struct t_abl_link_tilde {
    t_object obj;
    t_clock* clock;
    t_outlet* step_out;
    t_outlet* phase_out;
    t_outlet* beat_out;
    t_outlet* tempo_out;
    t_outlet* playing_out;
    // Steps per beat: with quantum 4 and resolution 4, steps run from 0 to 15 within each quantum.
    double resolution;
    double beat; // previous tick's beat, or the beat to align to while a reset is pending
    double quantum;
    double tempo; // previous tick's tempo; -t is a pending request for tempo t
    int play_state; // 0/1 as at the previous tick, 2 before the first, -1 start, -2 stop requested
    // Set at creation and by reset, so the next tick aligns the session to beat.
    int reset_pending;
    int last_playing; // playing state output at the previous tick (2 before the first)
};

void abl_link_tilde_tick(t_abl_link_tilde* x)
{
    TempoSessionState* state = LinkTickContext::sessionState();
    if (!state)
        return;
    const uint64_t time = LinkTickContext::tickHostTime();

    // −1 asks to start and −2 to stop; the field is then overwritten with the session's actual
    // state, so a request is sent once.
    if (x->play_state < 0)
        state->setIsPlaying(x->play_state != -2, time);
    x->play_state = state->isPlaying() ? 1 : 0;
    // Compared with the previous tick, not with the request: asking for the state
    // the session is already in says nothing new.
    if (x->play_state != x->last_playing) {
        x->last_playing = x->play_state;
        outlet_float(x->playing_out, x->play_state);
    }

    // On the first tick the field is 0, so any nonzero session tempo is output then.
    const double tempoBefore = x->tempo;
    if (x->tempo < 0)
        state->setTempo(-x->tempo, time);
    x->tempo = state->tempo();
    if (x->tempo != tempoBefore)
        outlet_float(x->tempo_out, x->tempo);

    double beat;
    if (x->reset_pending) {
        state->requestBeatAtTime(x->beat, time, x->quantum);
        beat = state->beatAtTime(time, x->quantum);
        // This sets the previous beat just below the beat reached, so the step test below passes;
        // at beat 0, fmod keeps the sign, the previous step reads −1, and step 0 is output.
        x->beat = beat - 0.000001;
        x->reset_pending = 0;
    } else {
        beat = state->beatAtTime(time, x->quantum);
    }
    outlet_float(x->beat_out, beat);
    // fmod keeps the sign of beat, so a negative beat gives a negative phase.
    const double phase = std::fmod(beat, x->quantum);
    outlet_float(x->phase_out, phase);

    // Steps are output only while the beat moves forward. A step is output when the phase wraps
    // (falls by more than half the quantum) or its floor at the resolution changes: with quantum 4
    // and resolution 1, phase 3.9 to 0.1 outputs 0, and 1.9 to 2.0 outputs 2.
    if (beat > x->beat) {
        const double previousPhase = std::fmod(x->beat, x->quantum);
        const double step = std::floor(phase * x->resolution);
        if (previousPhase - phase > x->quantum / 2 || std::floor(previousPhase * x->resolution) != step)
            outlet_float(x->step_out, step);
    }
    x->beat = beat;
}

t_int* abl_link_tilde_perform(t_int* w)
{
    auto* x = reinterpret_cast<t_abl_link_tilde*>(w[1]);
    // Delaying the clock by zero moves the tick out of the DSP chain into the scheduler; setting
    // it again before it fires replaces the earlier setting.
    clock_delay(x->clock, 0);
    return w + 2;
}

void abl_link_tilde_dsp(t_abl_link_tilde* x, t_signal**) { dsp_add(abl_link_tilde_perform, 1, x); }

void abl_link_tilde_play(t_abl_link_tilde* x, t_floatarg on) { x->play_state = on != 0 ? -1 : -2; }

// Stored negated as a pending request; the tick applies −tempo and then overwrites the field with
// the session's tempo.
void abl_link_tilde_tempo(t_abl_link_tilde* x, t_floatarg bpm) { x->tempo = -bpm; }

void abl_link_tilde_resolution(t_abl_link_tilde* x, t_floatarg resolution) { x->resolution = resolution; }

// With no arguments the beat is 0 and the quantum keeps its value; arguments beyond two are
// reported and ignored.
void abl_link_tilde_reset(t_abl_link_tilde* x, t_symbol*, int argc, t_atom* argv)
{
    x->beat = 0;
    x->reset_pending = 1;
    if (argc > 2)
        post("abl_link~ reset: Unexpected number of parameters: %d", argc);
    if (argc >= 1)
        x->beat = atom_getfloat(argv);
    if (argc >= 2)
        x->quantum = atom_getfloat(argv + 1);
}

void abl_link_tilde_connect(t_abl_link_tilde*)
{
    post("Warning: The iOS version of abl_link~ does not have a connect method. Please connect using the Link GUI "
         "component.");
}

void* abl_link_tilde_new(t_symbol*, int argc, t_atom* argv)
{
    auto* x = reinterpret_cast<t_abl_link_tilde*>(pd_new(abl_link_tilde_class));
    x->clock = clock_new(x, reinterpret_cast<t_method>(abl_link_tilde_tick));
    x->step_out = outlet_new(&x->obj, &s_float);
    x->phase_out = outlet_new(&x->obj, &s_float);
    x->beat_out = outlet_new(&x->obj, &s_float);
    x->tempo_out = outlet_new(&x->obj, &s_float);
    x->playing_out = outlet_new(&x->obj, &s_float);
    x->resolution = 1;
    x->beat = 0;
    x->quantum = 4;
    x->tempo = 0;
    x->play_state = 2;
    x->last_playing = 2;
    x->reset_pending = 1;
    if (argc > 4)
        post("abl_link~: Unexpected number of creation args: %d", argc);
    if (argc >= 1)
        x->resolution = atom_getfloat(argv);
    if (argc >= 2)
        x->beat = atom_getfloat(argv + 1);
    if (argc >= 3)
        x->quantum = atom_getfloat(argv + 2);
    // A tempo argument is taken only while no peers are connected, so a new object does not
    // override a shared tempo.
    if (argc >= 4) {
        TempoSession* session = LinkTickContext::session();
        if (session && session->numPeers() > 0)
            post("abl_link~: Ignoring tempo parameter because Link is connected.");
        else
            x->tempo = -atom_getfloat(argv + 3);
    }
    return x;
}

void abl_link_tilde_free(t_abl_link_tilde* x) { clock_free(x->clock); }

} // namespace

extern "C" void abl_link_tilde_setup(void)
{
    // The class pointer also marks registration, so repeated setup calls do nothing.
    if (abl_link_tilde_class)
        return;
    abl_link_tilde_class = class_new(gensym("abl_link~"), reinterpret_cast<t_newmethod>(abl_link_tilde_new),
        reinterpret_cast<t_method>(abl_link_tilde_free), sizeof(t_abl_link_tilde), CLASS_DEFAULT, A_GIMME, A_NULL);
    class_addmethod(
        abl_link_tilde_class, reinterpret_cast<t_method>(abl_link_tilde_dsp), gensym("dsp"), A_CANT, A_NULL);
    class_addmethod(
        abl_link_tilde_class, reinterpret_cast<t_method>(abl_link_tilde_play), gensym("play"), A_DEFFLOAT, A_NULL);
    class_addmethod(
        abl_link_tilde_class, reinterpret_cast<t_method>(abl_link_tilde_tempo), gensym("tempo"), A_DEFFLOAT, A_NULL);
    class_addmethod(abl_link_tilde_class, reinterpret_cast<t_method>(abl_link_tilde_resolution), gensym("resolution"),
        A_DEFFLOAT, A_NULL);
    class_addmethod(
        abl_link_tilde_class, reinterpret_cast<t_method>(abl_link_tilde_reset), gensym("reset"), A_GIMME, A_NULL);
    class_addmethod(
        abl_link_tilde_class, reinterpret_cast<t_method>(abl_link_tilde_connect), gensym("connect"), A_NULL);
}
