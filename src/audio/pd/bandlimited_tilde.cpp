// bandlimited~: an oscillator whose output holds only harmonics below a cutoff.
// Inlets: frequency (signal or float), phase ("ft1"), pulse width (signal).
// Creation: type, initial frequency, maximum harmonics, cutoff, approximate.

#include "audio/pd/BandlimitedOscillator.h"
#include "audio/pd/BandlimitedTables.h"
#include "audio/pd/VeltoroPdObjects.h"

#include <algorithm>
#include <cmath>
#include <m_pd.h>
#include <numbers>

#pragma GCC diagnostic ignored "-Wcast-function-type"

namespace {

using Type = BandlimitedOscillator::Type;
using Family = BandlimitedTables::Family;

// Used three ways: as the harmonic count when a count below 1 is given, as the level above which
// "max" warns, and as the count print reports once the table index runs past tableCount.
constexpr int defaultMaxHarmonics = BandlimitedTables::maxHarmonics;

t_class* bandlimitedClass = nullptr;

// x_oscillator is allocated in bandlimited_new and deleted in bandlimited_free, which also
// releases the tables acquired with it. x_type remembers the symbol of the current waveform, and
// x_sampleRate is refreshed by every dsp call.
struct t_bandlimited {
    t_object x_obj;
    t_float x_f; // the frequency when no signal is connected
    BandlimitedOscillator* x_oscillator;
    t_symbol* x_type;
    t_float x_sampleRate;
};

// A harmonic count from a float message or argument: below 1 means the default.
int harmonicCount(t_float value)
{
    // The clamp keeps the float-to-int cast within int range for huge values. Example: 0.7 becomes
    // 0, below 1, so the default; 32.9 becomes 32.
    const int count = static_cast<int>(std::clamp<t_float>(value, -1e9f, 1e9f));
    return count < 1 ? defaultMaxHarmonics : count;
}

// w[1] to w[5] follow the dsp_add order: object, frequency signal, pulse-width signal, output,
// block size. Returning w + 6 steps past the routine pointer and those five words.
t_int* bandlimited_perform(t_int* w)
{
    auto* x = reinterpret_cast<t_bandlimited*>(w[1]);
    auto* frequency = reinterpret_cast<t_sample*>(w[2]);
    auto* pulseWidth = reinterpret_cast<t_sample*>(w[3]);
    auto* out = reinterpret_cast<t_sample*>(w[4]);
    const int n = static_cast<int>(w[5]);
    x->x_oscillator->process(frequency, pulseWidth, out, n, x->x_sampleRate);
    return w + 6;
}

void bandlimited_dsp(t_bandlimited* x, t_signal** sp)
{
    // Refreshed each time the DSP chain is rebuilt, so process always runs at the engine's current
    // rate and nyquistLimit can be worked out.
    x->x_sampleRate = sp[0]->s_sr;
    // Signals come inlets first, then outlets. The "ft1" inlet carries no signal, so sp[1] is the
    // pulse-width inlet and sp[2] the outlet.
    dsp_add(bandlimited_perform, 5, x, sp[0]->s_vec, sp[1]->s_vec, sp[2]->s_vec, static_cast<t_int>(sp[0]->s_n));
}

// The second inlet, created with the "ft1" selector in bandlimited_new, arrives here; the phase
// goes straight to the oscillator.
void bandlimited_ft1(t_bandlimited* x, t_floatarg phase) { x->x_oscillator->setPhase(phase); }

void bandlimited_type(t_bandlimited* x, t_symbol* name)
{
    Type type;
    // An unknown name changes neither x_type nor the oscillator's waveform.
    if (!BandlimitedOscillator::typeFromName(name->s_name, type)) {
        post("bandlimited~: Uknown type %s, leaving as is", name->s_name);
        return;
    }
    x->x_type = name;
    x->x_oscillator->setType(type);
}

void bandlimited_cutoff(t_bandlimited* x, t_floatarg cutoff)
{
    BandlimitedOscillator& oscillator = *x->x_oscillator;
    const float nyquist = oscillator.nyquistLimit();
    // The Nyquist check applies only once the limit is known (nonzero); before the first block any
    // cutoff is accepted. Example at 44100 Hz: the limit is 22050, so 30000 is ignored and 0.5
    // becomes 22049.
    if (nyquist != 0.0f && cutoff > nyquist) {
        post("bandlimited~: %f is greater than the nyquist limit %f, ignoring", cutoff, nyquist);
        return;
    }
    // A cutoff of 1 Hz or more that passed the check is stored as given, e.g. 5000.
    if (cutoff >= 1.0f)
        oscillator.setCutoff(cutoff);
    else
        // Below 1 means "just under the Nyquist limit"; before the first block the limit is not
        // known, so keep following it (0) rather than store a negative cutoff that would silence us.
        oscillator.setCutoff(nyquist != 0.0f ? nyquist - 1.0f : 0.0f);
}

void bandlimited_max(t_bandlimited* x, t_floatarg value)
{
    // Zero or negative means the default. A count above the default only draws a warning and is
    // still applied.
    const int count = harmonicCount(value);
    if (count > defaultMaxHarmonics)
        post("bandlimited~: maximum number of harmonics %d might be too high. you are warned", count);
    x->x_oscillator->setMaxHarmonics(count);
}

void bandlimited_approximate(t_bandlimited* x, t_floatarg approximate)
{
    // The waveform is chosen per sample from the type and this flag, so setting it is enough.
    x->x_oscillator->setApproximate(approximate != 0);
}

// A check of the sine tables: for the same argument in cycles it prints the linear lookup, the
// four-point lookup and std::sin side by side.
void bandlimited_testsine(t_bandlimited* x, t_floatarg value)
{
    const BandlimitedTables& tables = x->x_oscillator->tables();
    post("bandlimited~: linear sin(2pi %f) = %f", value, tables.linearSine(value));
    post("bandlimited~: 4point sin(2pi %f) = %f", value, tables.sine(value));
    post("bandlimited~:   real sin(2pi %f) = %f", value, std::sin(2.0 * std::numbers::pi * value));
}

void bandlimited_print(t_bandlimited* x, t_floatarg frequency)
{
    const BandlimitedOscillator& oscillator = *x->x_oscillator;
    // The harmonics that fit under the cutoff are cutoff over frequency, e.g. 22049 / 1000 =
    // 22.049, which truncates to 22. A frequency of 0 or less falls back to maxHarmonics. The
    // clamp keeps the result within 0 and maxHarmonics.
    const double ratio = frequency > 0 ? oscillator.effectiveCutoff() / frequency : oscillator.maxHarmonics();
    const unsigned harmonics
        = static_cast<unsigned>(std::clamp(ratio, 0.0, static_cast<double>(oscillator.maxHarmonics())));
    // The count is rounded to the nearest multiple of harmonicsPerTable, with 8 as the floor.
    // Example: 0 harmonics gives index 0 and a nearest of max(0, 8) = 8.
    const long index = std::lround(harmonics / static_cast<double>(BandlimitedTables::harmonicsPerTable));
    const long nearest = index > BandlimitedTables::tableCount
        ? defaultMaxHarmonics
        : std::max<long>(BandlimitedTables::harmonicsPerTable * index, 8);
    post("bandlimited~: nearest harmonics is %d of %d", static_cast<int>(nearest), static_cast<int>(harmonics));
    // In approximate mode only the nearest line is printed.
    if (oscillator.approximate())
        return;
    // rsaw and pulse are listed with the saw family. Any other type stops after the nearest line.
    Family family;
    switch (oscillator.type()) {
    case Type::saw:
    case Type::rsaw:
    case Type::pulse:
        family = Family::saw;
        break;
    case Type::square:
        family = Family::square;
        break;
    case Type::triangle:
        family = Family::triangle;
        break;
    case Type::sawTriangle:
        family = Family::sawTriangle;
        break;
    default:
        return;
    }
    const BandlimitedTables& tables = oscillator.tables();
    // One line for each harmonic count from 1 up to the computed number; nothing is printed when
    // it is 0.
    for (unsigned i = 1; i <= harmonics; ++i) {
        const int h = static_cast<int>(i);
        post("bandlimited~: %d\t%f", h, tables.partialSum(family, h, h, 0.25));
    }
}

// Checks the atom types before anything is allocated, so a failed creation has nothing to free.
// Only the type is required, and atoms past the fifth are not checked.
bool checkArguments(int argc, t_atom* argv)
{
    if (argc < 1) {
        pd_error(nullptr, "bandlimited~: missing first argument: type (saw, rsaw, square, triangle, pulse)");
        return false;
    }
    if (argv[0].a_type != A_SYMBOL) {
        pd_error(nullptr, "bandlimited~: first argument must be a symbol: type (saw, rsaw, square, triangle, pulse)");
        return false;
    }
    if (argc > 1 && argv[1].a_type != A_FLOAT) {
        pd_error(nullptr, "bandlimited~: second argument must be a float: initial frequency");
        return false;
    }
    if (argc > 2 && argv[2].a_type != A_FLOAT) {
        pd_error(nullptr,
            "bandlimited~: third argument must be a float: max number of generated harmonics (default %d)",
            defaultMaxHarmonics);
        return false;
    }
    if (argc > 3 && argv[3].a_type != A_FLOAT) {
        pd_error(nullptr, "bandlimited~: fourth argument must be a float: cutoff frequency (0 for the nyquist limit)");
        return false;
    }
    if (argc > 4 && argv[4].a_type != A_FLOAT) {
        pd_error(nullptr, "bandlimited~: fifth argument must be a float: approximate (0 or 1)");
        return false;
    }
    return true;
}

void* bandlimited_new(t_symbol*, int argc, t_atom* argv)
{
    // A null return from a Pd constructor makes the object fail to create.
    if (!checkArguments(argc, argv))
        return nullptr;
    auto* x = reinterpret_cast<t_bandlimited*>(pd_new(bandlimitedClass));
    // Paired with the release in bandlimited_free.
    x->x_oscillator = new BandlimitedOscillator(BandlimitedTables::acquire());
    BandlimitedOscillator& oscillator = *x->x_oscillator;

    t_symbol* name = atom_getsymbol(&argv[0]);
    Type type;
    if (BandlimitedOscillator::typeFromName(name->s_name, type)) {
        x->x_type = name;
    } else {
        post("bandlimited~: Uknown type %s, using saw", name->s_name);
        // Remember it as a saw, so that "approximate" switches it like any other saw.
        x->x_type = gensym("saw");
        type = Type::saw;
    }
    oscillator.setType(type);
    // The frequency used while no signal is connected to the left inlet.
    x->x_f = argc > 1 ? atom_getfloat(&argv[1]) : 0;
    oscillator.setMaxHarmonics(argc > 2 ? harmonicCount(atom_getfloat(&argv[2])) : defaultMaxHarmonics);
    // Unlike the "cutoff" message, this stores the argument directly, with no Nyquist check and no
    // mapping of values below 1.
    oscillator.setCutoff(argc > 3 ? atom_getfloat(&argv[3]) : 0);
    // The argument is truncated before the test, so 0.5 gives off here, while the "approximate"
    // message would read 0.5 as on.
    oscillator.setApproximate(argc > 4 && static_cast<int>(atom_getfloat(&argv[4])) != 0);
    // Used until the first dsp call brings the engine's rate.
    x->x_sampleRate = sys_getsr();

    // Inlet order: left is the frequency signal, second is the phase float, third is the
    // pulse-width signal.
    inlet_new(&x->x_obj, &x->x_obj.ob_pd, &s_float, gensym("ft1"));
    signalinlet_new(&x->x_obj, 0);
    outlet_new(&x->x_obj, &s_signal);
    return x;
}

void bandlimited_free(t_bandlimited* x)
{
    delete x->x_oscillator;
    // Must follow the delete, since it pairs with the acquire made when the oscillator was built.
    BandlimitedTables::release();
}

} // namespace

extern "C" void bandlimited_tilde_setup(void)
{
    // A_GIMME hands over the raw creation atoms, which checkArguments validates itself.
    bandlimitedClass = class_new(gensym("bandlimited~"), reinterpret_cast<t_newmethod>(bandlimited_new),
        reinterpret_cast<t_method>(bandlimited_free), sizeof(t_bandlimited), CLASS_DEFAULT, A_GIMME, A_NULL);
    // Makes the left inlet a signal inlet; floats sent to it are kept in x_f.
    CLASS_MAINSIGNALIN(bandlimitedClass, t_bandlimited, x_f);
    class_addmethod(bandlimitedClass, reinterpret_cast<t_method>(bandlimited_dsp), gensym("dsp"), A_CANT, A_NULL);
    class_addmethod(bandlimitedClass, reinterpret_cast<t_method>(bandlimited_ft1), gensym("ft1"), A_FLOAT, A_NULL);
    class_addmethod(bandlimitedClass, reinterpret_cast<t_method>(bandlimited_type), gensym("type"), A_SYMBOL, A_NULL);
    class_addmethod(
        bandlimitedClass, reinterpret_cast<t_method>(bandlimited_cutoff), gensym("cutoff"), A_FLOAT, A_NULL);
    class_addmethod(bandlimitedClass, reinterpret_cast<t_method>(bandlimited_max), gensym("max"), A_FLOAT, A_NULL);
    class_addmethod(
        bandlimitedClass, reinterpret_cast<t_method>(bandlimited_approximate), gensym("approximate"), A_FLOAT, A_NULL);
    class_addmethod(
        bandlimitedClass, reinterpret_cast<t_method>(bandlimited_testsine), gensym("testsine"), A_FLOAT, A_NULL);
    class_addmethod(bandlimitedClass, reinterpret_cast<t_method>(bandlimited_print), gensym("print"), A_FLOAT, A_NULL);
    post("bandlimited~: band limited signal generator. Using %d as the default maximum harmonics (to redefine "
         "compile with -DBANDLIMITED_MAXHARMONICS=x flag).",
        defaultMaxHarmonics);
}
