// OrderedDictionary's costs as the entry count grows. Look-up by key and reading by
// position should stay flat per operation (the reported complexity o(1)); appending is
// timed per dictionary of N entries, so it reports o(N) and should keep items_per_second
// flat; finding a key's position is a linear search (o(N)).

#include "model/OrderedDictionary.h"

#include <benchmark/benchmark.h>

namespace {

using Dictionary = OrderedDictionary<int, double>;

Dictionary filled(int count)
{
    Dictionary d;
    for (int i = 0; i < count; ++i)
        d.updateValue(i * 0.5, i);
    return d;
}

void lookUpByKey(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const Dictionary d = filled(count);
    int key = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.valueForKey(key));
        key = (key + 7919) % count;
    }
    state.SetComplexityN(count);
}

void readByPosition(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const Dictionary d = filled(count);
    Dictionary::Index index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d[index]);
        index = (index + 7919) % count;
    }
    state.SetComplexityN(count);
}

// Time per appended entry while building a dictionary of N entries.
void appendNewKeys(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Dictionary d;
        for (int i = 0; i < count; ++i)
            d.updateValue(1.0, i);
        benchmark::DoNotOptimize(d.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(count);
}

void findPositionOfKey(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const Dictionary d = filled(count);
    for (auto _ : state)
        benchmark::DoNotOptimize(d.indexForKey(count - 1));
    state.SetComplexityN(count);
}

BENCHMARK(lookUpByKey)->RangeMultiplier(8)->Range(64, 1 << 18)->Complexity(benchmark::o1);
BENCHMARK(readByPosition)->RangeMultiplier(8)->Range(64, 1 << 18)->Complexity(benchmark::o1);
BENCHMARK(appendNewKeys)->RangeMultiplier(8)->Range(64, 1 << 18)->Complexity(benchmark::oN);
BENCHMARK(findPositionOfKey)->RangeMultiplier(8)->Range(64, 1 << 18)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
