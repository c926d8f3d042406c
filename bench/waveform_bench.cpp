// The popup player with a ten-minute 48 kHz mono M4A recording: the waveform's load and
// first render, a re-render at a new width, and the longest the main loop is held while the
// file goes to the tuner's file player with its waveform loading, each printed in
// milliseconds. Aims on a two-core machine: at most 2 s, at most 16 ms, under 100 ms.
#include "audio/AudioService.h"
#include "audio/PatchMessages.h"
#include "platform/gui/WaveformView.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

const QString& tenMinutes()
{
    static const QString path = [] {
        const QString file = folder().filePath("ten-minutes.m4a");
        QProcess::execute("ffmpeg",
            { "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                "aevalsrc=0.5*sin(2*PI*330*t)*abs(sin(PI*t/3)):s=48000:d=600", "-ac", "1", "-c:a", "aac", "-b:a", "96k",
                file });
        return file;
    }();
    return path;
}

double milliseconds(std::chrono::steady_clock::duration elapsed)
{
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

void BM_WaveformLoadAndFirstRender(benchmark::State& state)
{
    tenMinutes(); // made before the clock runs
    for (auto _ : state) {
        WaveformView::clearCache();
        WaveformView view;
        view.resize(300, 24);
        QSignalSpy rendered(&view, &WaveformView::waveformRendered);
        const auto start = std::chrono::steady_clock::now();
        view.setAudioURL(tenMinutes());
        while (rendered.isEmpty() && rendered.wait(10000)) { }
        const double ms = milliseconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(ms / 1000.0);
        std::printf("waveform load and first render: %.0f ms (aim <= 2000)\n", ms);
        if (!view.hasPeaks())
            state.SkipWithError("the waveform did not load");
    }
}
BENCHMARK(BM_WaveformLoadAndFirstRender)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_WaveformRenderAtNewWidth(benchmark::State& state)
{
    WaveformView view;
    view.resize(300, 24);
    QSignalSpy rendered(&view, &WaveformView::waveformRendered);
    view.setAudioURL(tenMinutes());
    while (!view.hasPeaks() && rendered.wait(10000)) { }
    int width = 320;
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        view.resize(width, 24);
        view.renderedImage(); // a hidden view renders its new size here
        const double ms = milliseconds(std::chrono::steady_clock::now() - start);
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
        width = width == 320 ? 1200 : 320;
    }
    std::printf("waveform re-render at a new width: worst %.2f ms (aim <= 16)\n", worst);
}
BENCHMARK(BM_WaveformRenderAtNewWidth)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Playing the ten-minute file through the tuner while its waveform loads: the longest the
// main loop is held (a 5 ms timer's longest gap) from the press of play until the file has
// reached the patch. The decoding and the hand-over run on workers.
void BM_PlayAudioFileMainThread(benchmark::State& state)
{
    AudioService& service = AudioService::sharedInstance();
    service.setupPd();
    tenMinutes(); // made before the clock runs
    for (auto _ : state) {
        WaveformView::clearCache();
        WaveformView view;
        view.resize(300, 24);
        QSignalSpy handedOver(&service.filePlayer(), &FilePlayer::handedOver);
        QTimer tick;
        tick.setInterval(5);
        auto last = std::chrono::steady_clock::now();
        double longest = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto now = std::chrono::steady_clock::now();
            longest = std::max(longest, milliseconds(now - last));
            last = now;
        });
        tick.start();
        const auto start = std::chrono::steady_clock::now();
        view.setAudioURL(tenMinutes());
        service.playAudioFile(tenMinutes());
        const double call = milliseconds(std::chrono::steady_clock::now() - start);
        longest = std::max(longest, call);
        last = std::chrono::steady_clock::now();
        while (handedOver.isEmpty() && handedOver.wait(60000)) { }
        const double total = milliseconds(std::chrono::steady_clock::now() - start);
        tick.stop();
        state.SetIterationTime(longest / 1000.0);
        std::printf("playAudioFile with the waveform loading: the main loop held at most %.0f ms (aim < 100); the "
                    "file reached the patch after %.0f ms\n",
            longest, total);
        if (handedOver.isEmpty())
            state.SkipWithError("the file was not handed to the patch");
        service.filePlayer().sendBang(patch::filePlayer::stop);
    }
}
BENCHMARK(BM_PlayAudioFileMainThread)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
