// Cost of one render callback with the shipped patch, as a fraction of the time the
// callback's frames last at 44100 Hz (1.0 would use the whole real-time budget).
#include "audio/AudioService.h"
#include "audio/LinkTempoSession.h"
#include "platform/DrivenAudioDevice.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <clocale>
#include <cmath>

namespace {

DrivenAudioDevice* device = nullptr;

void setUpAudio()
{
    AudioService& service = AudioService::sharedInstance();
    if (device)
        return;
    service.setDeviceFactory([](const AudioStreamDescription& description, const AudioDeviceOptions& options) {
        auto made = std::make_unique<DrivenAudioDevice>(description, options);
        made->setMaximumFramesPerCallback(4096);
        made->setOutputLatency(0.01);
        device = made.get();
        return made;
    });
    service.setupPd();
    // The device is made on the service's control thread.
    const quint64 setUp = service.setupAudio(true);
    while (service.snapshot().requestsDone < setUp)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_RenderCallback(benchmark::State& state)
{
    setUpAudio();
    const int frames = static_cast<int>(state.range(0));
    std::vector<float> input(static_cast<size_t>(frames)), output(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) // a 440 Hz tone for the pitch tracker to chew on
        input[static_cast<size_t>(i)] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) / 44100.0f);
    uint64_t hostTime = 1000000000;
    const uint64_t step = static_cast<uint64_t>(frames) * 1000000000ULL / 44100;
    double busy = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        device->cycle(hostTime, frames, input.data(), 1, output.data(), 1);
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        hostTime += step;
        benchmark::DoNotOptimize(output.data());
    }
    const double budget = static_cast<double>(frames) / 44100.0 * static_cast<double>(state.iterations());
    state.counters["budget_fraction"] = busy / budget;
}
BENCHMARK(BM_RenderCallback)->Arg(256)->Arg(4096);

} // namespace

int main(int argc, char** argv)
{
    // Private settings: the user's stored tempo-session choice must not put the
    // benchmark on the network.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    QCoreApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
