// The shipped patch (resources/MAIN_TUNER.pd) rendered offline through libpd at 48 kHz:
//  - BM_PatchBlock: the cost of one 64-frame block with the tuner analysing a tone, six
//    tone-generator voices sounding and the metronome running, as a fraction of the time the
//    block lasts (budget_fraction; 1.0 would use the whole real-time budget);
//  - BM_ClickOnsets: ten minutes of metronome at 97 bpm in threes (a tick every 9896.9 samples,
//    never a whole number), the largest distance in samples between a rendered click's first
//    sample and its exact position (max_onset_error_samples).
#include "audio/PatchMessages.h"
#include "audio/PdBase.h"
#include "audio/PdDispatcher.h"
#include "audio/pd/VeltoroPdObjects.h"
#include "audio/pd/abl_link_tilde.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <clocale>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int sampleRate = 48000;

class Patch {
public:
    Patch()
    {
        PdBase& pd = PdBase::shared();
        pd.initialize();
        veltoro_pd_objects_setup();
        abl_link_tilde_setup();
        handle_ = pd.openPatch("MAIN_TUNER.pd", VELTORO_SOURCE_RESOURCES);
        pd.openAudio(1, 2, sampleRate);
        pd.computeAudio(true);
    }
    ~Patch()
    {
        PdBase::shared().sendFloat(0, patch::metronome::start);
        PdBase::shared().sendBang(patch::tones::clearAllNotes);
        PdBase::shared().computeAudio(false);
        PdBase::shared().closePatch(handle_);
        PdDispatcher::shared().poll();
    }
    bool isOpen() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

void BM_PatchBlock(benchmark::State& state)
{
    Patch patch;
    if (!patch.isOpen()) {
        state.SkipWithError("MAIN_TUNER.pd did not open");
        return;
    }
    PdBase& pd = PdBase::shared();
    pd.sendFloat(120, patch::metronome::tempo);
    pd.sendFloat(4, patch::metronome::subdivision);
    pd.sendFloat(1, patch::metronome::start);
    pd.sendSymbol("saw", patch::tones::waveformType);
    for (float note : { 48.0f, 55.0f, 60.0f, 64.0f, 67.0f, 72.0f })
        pd.sendList({ note, 1 }, patch::tones::playList);

    const int block = PdBase::blockSize();
    // A second of a 220 Hz tone for the tuner, played round and round.
    std::vector<float> tone(sampleRate);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.4f * float(std::sin(2 * std::numbers::pi * 220.0 * double(i) / sampleRate));
    std::vector<float> output(static_cast<size_t>(2 * block));
    size_t at = 0;
    long blocks = 0;
    double busy = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pd.processFloat(1, tone.data() + at, output.data());
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        at = (at + size_t(block)) % tone.size();
        if (++blocks % 750 == 0)
            PdDispatcher::shared().poll();
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["budget_fraction"] = busy / (double(block) / sampleRate * double(state.iterations()));
}
BENCHMARK(BM_PatchBlock);

void BM_ClickOnsets(benchmark::State& state)
{
    for (auto _ : state) {
        Patch patch;
        if (!patch.isOpen()) {
            state.SkipWithError("MAIN_TUNER.pd did not open");
            return;
        }
        PdBase& pd = PdBase::shared();
        const double tempo = 97, subdivision = 3;
        pd.sendFloat(float(tempo), patch::metronome::tempo);
        pd.sendFloat(float(subdivision), patch::metronome::subdivision);
        pd.sendFloat(1, patch::metronome::start);

        const int block = PdBase::blockSize();
        const double period = 60.0 * sampleRate / (tempo * subdivision);
        const long long total = 10LL * 60 * sampleRate;
        std::vector<float> input(static_cast<size_t>(block), 0.0f);
        std::vector<float> output(static_cast<size_t>(2 * block));
        long long quiet = 1 << 30, clicks = 0;
        double worst = 0;
        for (long long frame = 0; frame < total; frame += block) {
            pd.processFloat(1, input.data(), output.data());
            for (int i = 0; i < block; ++i) {
                if (std::abs(output[size_t(2 * i)]) > 1e-3f) {
                    if (quiet > 200) {
                        worst = std::max(worst, std::abs(double(frame + i) - double(clicks) * period));
                        ++clicks;
                    }
                    quiet = 0;
                } else {
                    ++quiet;
                }
            }
            if ((frame / block) % 750 == 0)
                PdDispatcher::shared().poll();
        }
        state.counters["max_onset_error_samples"] = worst;
        state.counters["clicks"] = double(clicks);
    }
}
BENCHMARK(BM_ClickOnsets)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
