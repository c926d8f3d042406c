// fton: frequency to note number, for any reference pitch and any number of equal
// steps per octave; −1500 for frequencies of 0 or less. Arguments: [ref [tet]],
// default 440 12. Shares its help patch with ntof.

#include "audio/pd/NoteFrequencyScale.h"
#include "audio/pd/VeltoroPdObjects.h"

#include <m_pd.h>

#pragma GCC diagnostic ignored "-Wcast-function-type"

namespace {

t_class* ftonClass = nullptr;

struct t_fton {
    t_object x_obj;
    NoteFrequencyScale x_scale;
};

void fton_float(t_fton* x, t_floatarg frequency) { outlet_float(x->x_obj.ob_outlet, x->x_scale.noteOf(frequency)); }

void fton_ref(t_fton* x, t_floatarg reference) { x->x_scale.setReference(reference); }

void fton_tet(t_fton* x, t_floatarg steps) { x->x_scale.setSteps(steps); }

void* fton_new(t_symbol*, int argc, t_atom* argv)
{
    auto* x = reinterpret_cast<t_fton*>(pd_new(ftonClass));
    x->x_scale.setArguments(argc, argv);
    outlet_new(&x->x_obj, &s_float);
    return x;
}

} // namespace

extern "C" void fton_setup(void)
{
    ftonClass = class_new(gensym("fton"), reinterpret_cast<t_newmethod>(fton_new), nullptr, sizeof(t_fton),
        CLASS_DEFAULT, A_GIMME, A_NULL);
    class_addfloat(ftonClass, reinterpret_cast<t_method>(fton_float));
    class_addmethod(ftonClass, reinterpret_cast<t_method>(fton_ref), gensym("ref"), A_FLOAT, A_NULL);
    class_addmethod(ftonClass, reinterpret_cast<t_method>(fton_tet), gensym("tet"), A_FLOAT, A_NULL);
    class_sethelpsymbol(ftonClass, gensym("ntof"));
}
