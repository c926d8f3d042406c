// tabstretch~: reads an array as tabread4~ does (a signal index, plus an onset on the right
// inlet), but keeps the pitch of what it reads whatever speed the index moves at, down to
// an index that stands still, which holds the sound there (see TableStretcher).
//
// Messages: "set <array>"; "rate <f>", array samples per output sample at the array's own
// pitch (its sample rate over the engine's); "start", begin where the index is, as a plain
// read would go on from there; "stop", silence and no work until the next start.

#include "audio/pd/TableStretcher.h"
#include "audio/pd/VeltoroPdObjects.h"

#include <m_pd.h>

#pragma GCC diagnostic ignored "-Wcast-function-type"

namespace {

t_class* tabstretchClass = nullptr;

struct t_tabstretch {
    t_object x_obj;
    t_float x_f; // the index when no signal is connected
    t_float x_onset;
    t_symbol* x_arrayname;
    TableStretcher* x_stretcher;
};

t_int* tabstretch_perform(t_int* w)
{
    auto* x = reinterpret_cast<t_tabstretch*>(w[1]);
    auto* in = reinterpret_cast<t_sample*>(w[2]);
    auto* out = reinterpret_cast<t_sample*>(w[3]);
    const int n = static_cast<int>(w[4]);
    x->x_stretcher->process(in, x->x_onset, out, n);
    return w + 5;
}

void tabstretch_set(t_tabstretch* x, t_symbol* s)
{
    x->x_arrayname = s;
    int points = 0;
    t_word* vec = nullptr;
    auto* array = reinterpret_cast<t_garray*>(pd_findbyclass(s, garray_class));
    if (!array) {
        if (*s->s_name)
            pd_error(x, "tabstretch~: %s: no such array", s->s_name);
    } else if (!garray_getfloatwords(array, &points, &vec)) {
        pd_error(x, "tabstretch~: %s: bad template", s->s_name);
        vec = nullptr;
    } else {
        garray_usedindsp(array);
    }
    x->x_stretcher->setTable(vec, vec ? points : 0);
}

void tabstretch_dsp(t_tabstretch* x, t_signal** sp)
{
    // A resized array comes back here (the engine rebuilds the chain), with its new vector.
    tabstretch_set(x, x->x_arrayname);
    x->x_stretcher->setSampleRate(sp[0]->s_sr);
    dsp_add(tabstretch_perform, 4, x, sp[0]->s_vec, sp[1]->s_vec, static_cast<t_int>(sp[0]->s_n));
}

void tabstretch_rate(t_tabstretch* x, t_floatarg rate) { x->x_stretcher->setRate(rate); }

void tabstretch_start(t_tabstretch* x) { x->x_stretcher->start(); }

void tabstretch_stop(t_tabstretch* x) { x->x_stretcher->stop(); }

void* tabstretch_new(t_symbol* arrayname)
{
    auto* x = reinterpret_cast<t_tabstretch*>(pd_new(tabstretchClass));
    x->x_arrayname = arrayname;
    x->x_stretcher = new TableStretcher();
    x->x_stretcher->setSampleRate(sys_getsr());
    outlet_new(&x->x_obj, &s_signal);
    floatinlet_new(&x->x_obj, &x->x_onset);
    x->x_f = 0;
    x->x_onset = 0;
    return x;
}

void tabstretch_free(t_tabstretch* x) { delete x->x_stretcher; }

} // namespace

extern "C" void tabstretch_tilde_setup(void)
{
    tabstretchClass = class_new(gensym("tabstretch~"), reinterpret_cast<t_newmethod>(tabstretch_new),
        reinterpret_cast<t_method>(tabstretch_free), sizeof(t_tabstretch), CLASS_DEFAULT, A_DEFSYM, A_NULL);
    CLASS_MAINSIGNALIN(tabstretchClass, t_tabstretch, x_f);
    class_addmethod(tabstretchClass, reinterpret_cast<t_method>(tabstretch_dsp), gensym("dsp"), A_CANT, A_NULL);
    class_addmethod(tabstretchClass, reinterpret_cast<t_method>(tabstretch_set), gensym("set"), A_SYMBOL, A_NULL);
    class_addmethod(tabstretchClass, reinterpret_cast<t_method>(tabstretch_rate), gensym("rate"), A_FLOAT, A_NULL);
    class_addmethod(tabstretchClass, reinterpret_cast<t_method>(tabstretch_start), gensym("start"), A_NULL);
    class_addmethod(tabstretchClass, reinterpret_cast<t_method>(tabstretch_stop), gensym("stop"), A_NULL);
}
