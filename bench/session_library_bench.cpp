// The session library at 10,000 sessions in 100 folders: one folder's fetch and one
// library search per keystroke (texts of one to six characters), and the preview
// player's time from play() to the first samples handed to the output for a
// five-minute M4A. Times are printed in milliseconds (aims: 30 ms per keystroke,
// 300 ms to sound).
#include "model/DatabaseSchema.h"
#include "model/SessionStore.h"
#include "platform/AudioFilePlayer.h"
#include "platform/DrivenAudioDevice.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

namespace {

constexpr int folderCount = 100;
constexpr int sessionCount = 10000;

const char* const takeNames[] = { "Session", "Scales in G", "Etude", "Long tones", "Bach Partita", "Intervals" };

struct Library {
    QTemporaryDir root;
    std::unique_ptr<Database> database;
    std::unique_ptr<SessionStore> store;

    Library()
    {
        DatabaseError error;
        database = Database::open(root.filePath("library.db"), DatabaseSchema::currentVersion, {}, &error);
        if (!database)
            qFatal("cannot open the benchmark database: %s", qPrintable(error.description()));
        database->write([](DatabaseWrite& write) {
            for (int f = 0; f < folderCount; ++f) {
                Session folder;
                folder.id = QStringLiteral("folder-%1").arg(f);
                folder.name = QStringLiteral("Folder");
                folder.setFilename(QStringLiteral("Week %1").arg(f));
                folder.isDirectory = true;
                write.add(folder);
            }
            for (int i = 0; i < sessionCount; ++i) {
                Session session;
                session.id = QStringLiteral("session-%1").arg(i);
                session.name = QStringLiteral("Session");
                const char* base = takeNames[i % std::size(takeNames)];
                session.setFilename(
                    QStringLiteral("%1 (%2).%3").arg(QLatin1String(base)).arg(i).arg(i % 3 ? "m4a" : "wav"));
                session.path = QStringLiteral("Week %1").arg(i % folderCount);
                session.duration = 60 + i % 300;
                session.fileSize = 480000 + i;
                if (i % 4 != 0) {
                    SessionData data;
                    data.id = QStringLiteral("data-%1").arg(i);
                    data.percentInTune = i % 100;
                    for (int note = 0; note < 12; ++note)
                        data.noteHistory.push_back(NoteHistory { 60 + note, 1.5f, 0.3, 80, 1, 2, 3, 4 });
                    session.data = std::move(data);
                }
                write.add(session);
            }
        });
        store = std::make_unique<SessionStore>(*database);
    }
};

Library& library()
{
    static Library* shared = new Library;
    return *shared;
}

void BM_FolderFetch(benchmark::State& state)
{
    SessionStore& store = *library().store;
    std::vector<SessionRef> held;
    for (auto _ : state) {
        held = store.sessions(DatabaseQuery().where("path", QStringLiteral("Week 42")));
        benchmark::DoNotOptimize(held.data());
    }
    state.counters["rows"] = double(held.size());
}
BENCHMARK(BM_FolderFetch)->Unit(benchmark::kMillisecond);

// Typing "sessio" one letter at a time, as the results screen does it: run the
// search (held as live results) and read the rows of the first screenful (the
// first page of objects); the results of the keystroke before are still held.
void BM_SearchKeystroke(benchmark::State& state)
{
    SessionStore& store = *library().store;
    const QString text = QStringLiteral("sessio").left(int(state.range(0)));
    DatabaseResults<Session> held = store.searchResults(text);
    for (auto _ : state) {
        held = store.searchResults(text);
        for (qsizetype row = 0; row < std::min<qsizetype>(held.size(), 12); ++row)
            benchmark::DoNotOptimize(held.at(row)->displayName());
    }
    state.counters["rows"] = double(held.size());
}
BENCHMARK(BM_SearchKeystroke)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

// Five minutes of stereo AAC; the output cycles as fast as it can (as ALSA's null
// device does), so the figure is the player's own delay.
void BM_PlayToFirstSamples(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("five minutes.m4a");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
        { "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=44100:duration=300", "-ac", "2", "-c:a", "aac", path });
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        state.SkipWithError("ffmpeg could not make the fixture");
        return;
    }
    DrivenAudioDevice* device = nullptr;
    AudioFilePlayer::DeviceFactory factory = [&](const AudioStreamDescription& description) {
        AudioDeviceOptions options;
        options.inputEnabled = false;
        auto made = std::make_unique<DrivenAudioDevice>(description, options);
        made->setHardwareSampleRate(48000);
        made->setMaximumFramesPerCallback(256);
        device = made.get();
        return made;
    };
    std::vector<float> output(512);
    double openMilliseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AudioFilePlayer player(factory);
        const auto opening = std::chrono::steady_clock::now();
        if (!player.open(path)) {
            state.SkipWithError("cannot open the fixture");
            return;
        }
        openMilliseconds
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opening).count();
        state.ResumeTiming();
        player.play();
        for (bool sounding = false; !sounding;) {
            device->cycle(0, 256, nullptr, 0, output.data(), 2);
            for (float sample : output)
                sounding = sounding || sample != 0.0f;
        }
        state.PauseTiming();
        player.stop();
        state.ResumeTiming();
    }
    state.counters["open_ms"] = openMilliseconds;
}
BENCHMARK(BM_PlayToFirstSamples)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
