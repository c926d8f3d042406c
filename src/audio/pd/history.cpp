// history: running average of the numbers received during a sliding time window
// (arithmetic, geometric or weighted towards the newest), with a trend (+1 rising,
// −1 falling, 0 steady) sent once per window.
// Inlets: numbers; the window in ms. Outlets: the average; the trend.

#include "audio/pd/VeltoroPdObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <m_pd.h>

#pragma GCC diagnostic ignored "-Wcast-function-type"

namespace {

// The ring holds up to 1024 values. Once all slots have been written, a new value overwrites the
// next slot in turn, however recent it is.
constexpr int64_t slotCount = 1024;
constexpr int64_t longestWindow = 60000;

enum Mode : int64_t { linear = 0, geometric = 1, weighted = 2 };

t_class* historyClass = nullptr;

// x_values and x_times run in parallel, and a slot is live while its time is nonzero. x_index is
// the next slot to write, x_average the last output, and x_previousAverage the average at the last
// trend tick.
struct t_history {
    t_object x_obj;
    t_float x_values[slotCount];
    double x_times[slotCount]; // logical time of arrival; 0 = empty slot
    int64_t x_count;
    int64_t x_index;
    t_float x_average;
    t_float x_previousAverage;
    int64_t x_mode;
    int64_t x_window; // ms
    t_clock* x_clock;
    t_outlet* x_averageOutlet;
    t_outlet* x_trendOutlet;
};

// NaN gives 1. The clamp before the cast keeps huge inputs within int64 range. Anything under 2
// gives 1 and anything over 60000 gives 60000. Examples: 0.5 gives 1, 250.7 gives 250, 70000 gives
// 60000.
int64_t windowFrom(t_float milliseconds)
{
    if (std::isnan(milliseconds))
        return 1;
    const auto window = static_cast<int64_t>(std::clamp<double>(milliseconds, -1.0, longestWindow + 1.0));
    return window < 2 ? 1 : std::min(window, longestWindow);
}

// Forgets the slots older than the window; returns how many are live.
int64_t countLive(t_history* x)
{
    int64_t count = 0;
    for (int64_t i = 0; i < slotCount; ++i) {
        if (x->x_times[i] == 0)
            continue;
        // A slot stays live while its age is at most the window. Older slots are zeroed here, so
        // the averaging loops skip them.
        if (clock_gettimesince(x->x_times[i]) <= static_cast<double>(x->x_window))
            ++count;
        else
            x->x_times[i] = 0;
    }
    return count;
}

void history_float(t_history* x, t_floatarg value)
{
    if (x->x_index > slotCount - 1)
        x->x_index = 0;
    x->x_average = 0;
    x->x_values[x->x_index] = value;
    x->x_times[x->x_index] = clock_getlogicaltime();
    // The new value's age is 0, so the count is at least 1 here.
    x->x_count = countLive(x);
    const int64_t count = x->x_count;

    // With a single live value the average is that value, so no mode runs.
    if (count < 2) {
        x->x_average = value;
    } else {
        switch (x->x_mode) {
        case linear:
            for (int64_t i = 0; i < slotCount; ++i)
                if (x->x_times[i] != 0)
                    x->x_average += x->x_values[i] / static_cast<t_float>(count);
            break;
        case geometric: {
            double product = 1.0;
            for (int64_t i = 0; i < slotCount; ++i) {
                if (x->x_times[i] == 0)
                    continue;
                // The zero is replaced in the stored slot itself, so it stays 0.001 for later
                // averages too.
                if (x->x_values[i] == 0)
                    x->x_values[i] = 0.001f; // a zero would hold the mean at zero for the whole window
                product *= x->x_values[i];
            }
            x->x_average = static_cast<t_float>(std::pow(product, 1.0 / static_cast<double>(count)));
            break;
        }
        case weighted: {
            // The newest value weighs count − 1, the one before count − 2, …, the oldest 0.
            double sum = 0.0;
            int64_t taken = 0;
            // Walks back from x_index, which still points at the newest value because the index
            // advances only after this. Example: live values 3, 6, 9 (newest last) give 2·9 + 1·6
            // + 0·3 = 24, divided by 3·2/2 = 3, an average of 8.
            for (int64_t step = 0; step < slotCount && taken < count; ++step) {
                const int64_t slot = (x->x_index - step + slotCount) % slotCount;
                if (x->x_times[slot] == 0)
                    continue;
                sum += static_cast<double>(count - 1 - taken) * x->x_values[slot];
                ++taken;
            }
            x->x_average = static_cast<t_float>(sum / (static_cast<double>(count) * (count - 1) / 2.0));
            break;
        }
        default:
            post("history: internal error!");
            break;
        }
    }

    // Wraps after slot 1023, so writing continues in a ring.
    x->x_index = x->x_index >= slotCount - 1 ? 0 : x->x_index + 1;
    outlet_float(x->x_averageOutlet, x->x_average);
}

// Compares with the average at the previous tick, then schedules the next tick one window later,
// so the trend comes once per window.
void history_tick(t_history* x)
{
    const t_float trend = x->x_previousAverage < x->x_average ? 1 : x->x_previousAverage > x->x_average ? -1 : 0;
    outlet_float(x->x_trendOutlet, trend);
    x->x_previousAverage = x->x_average;
    clock_delay(x->x_clock, static_cast<double>(x->x_window));
}

void history_time(t_history* x, t_floatarg milliseconds)
{
    x->x_window = windowFrom(milliseconds);
    // Fires the trend at once and restarts the ticks at the new window.
    clock_delay(x->x_clock, 0);
}

// Mode, window and clock are left as they are.
void history_reset(t_history* x)
{
    std::fill(std::begin(x->x_values), std::end(x->x_values), 0.0f);
    std::fill(std::begin(x->x_times), std::end(x->x_times), 0.0);
    x->x_count = 0;
    x->x_index = 0;
    x->x_average = 0;
    x->x_previousAverage = 0;
}

void history_linear(t_history* x)
{
    x->x_mode = linear;
    post("history: linear");
}

void history_geometric(t_history* x)
{
    x->x_mode = geometric;
    post("history: geometric");
}

void history_weight(t_history* x)
{
    x->x_mode = weighted;
    post("history: weighted");
}

void* history_new(t_floatarg milliseconds)
{
    auto* x = reinterpret_cast<t_history*>(pd_new(historyClass));
    history_reset(x);
    x->x_mode = linear;
    x->x_window = windowFrom(milliseconds);
    // Only a notice: windowFrom has already capped the value.
    if (std::trunc(milliseconds) > longestWindow)
        post("history: set number time to %d", static_cast<int>(longestWindow));
    // The right inlet sends its floats as "time" messages, so it sets the window.
    inlet_new(&x->x_obj, &x->x_obj.ob_pd, &s_float, gensym("time"));
    x->x_averageOutlet = outlet_new(&x->x_obj, &s_float);
    x->x_trendOutlet = outlet_new(&x->x_obj, &s_float);
    // Scheduled at once, so the first trend goes out when the object is created.
    x->x_clock = clock_new(x, reinterpret_cast<t_method>(history_tick));
    clock_delay(x->x_clock, 0);
    return x;
}

void history_free(t_history* x) { clock_free(x->x_clock); }

} // namespace

extern "C" void history_setup(void)
{
    historyClass = class_new(gensym("history"), reinterpret_cast<t_newmethod>(history_new),
        reinterpret_cast<t_method>(history_free), sizeof(t_history), CLASS_DEFAULT, A_DEFFLOAT, A_NULL);
    class_addfloat(historyClass, reinterpret_cast<t_method>(history_float));
    class_addmethod(historyClass, reinterpret_cast<t_method>(history_time), gensym("time"), A_FLOAT, A_NULL);
    class_addmethod(historyClass, reinterpret_cast<t_method>(history_reset), gensym("reset"), A_NULL);
    class_addmethod(historyClass, reinterpret_cast<t_method>(history_linear), gensym("linear"), A_NULL);
    class_addmethod(historyClass, reinterpret_cast<t_method>(history_geometric), gensym("geometric"), A_NULL);
    class_addmethod(historyClass, reinterpret_cast<t_method>(history_weight), gensym("weight"), A_NULL);
}
