// ntof: note number to frequency, for any reference pitch and any number of equal
// steps per octave. Arguments: [ref [tet]], default 440 12.

#include "audio/pd/NoteFrequencyScale.h"
#include "audio/pd/VeltoroPdObjects.h"

#include <m_pd.h>

#pragma GCC diagnostic ignored "-Wcast-function-type"

namespace {

t_class* ntofClass = nullptr;

struct t_ntof {
    t_object x_obj;
    NoteFrequencyScale x_scale;
};

// Outputs on the one float outlet made in ntof_new, using the reference and steps set by the
// arguments or by later "ref" and "tet" messages.
void ntof_float(t_ntof* x, t_floatarg note) { outlet_float(x->x_obj.ob_outlet, x->x_scale.frequencyOf(note)); }

void ntof_ref(t_ntof* x, t_floatarg reference) { x->x_scale.setReference(reference); }

void ntof_tet(t_ntof* x, t_floatarg steps) { x->x_scale.setSteps(steps); }

// A_GIMME passes the [ref [tet]] atoms unparsed to setArguments.
void* ntof_new(t_symbol*, int argc, t_atom* argv)
{
    auto* x = reinterpret_cast<t_ntof*>(pd_new(ntofClass));
    x->x_scale.setArguments(argc, argv);
    outlet_new(&x->x_obj, &s_float);
    return x;
}

} // namespace

extern "C" void ntof_setup(void)
{
    // No free routine is registered: the object owns no clock, outlet pointer or heap memory of
    // its own.
    ntofClass = class_new(gensym("ntof"), reinterpret_cast<t_newmethod>(ntof_new), nullptr, sizeof(t_ntof),
        CLASS_DEFAULT, A_GIMME, A_NULL);
    class_addfloat(ntofClass, reinterpret_cast<t_method>(ntof_float));
    class_addmethod(ntofClass, reinterpret_cast<t_method>(ntof_ref), gensym("ref"), A_FLOAT, A_NULL);
    class_addmethod(ntofClass, reinterpret_cast<t_method>(ntof_tet), gensym("tet"), A_FLOAT, A_NULL);
}
