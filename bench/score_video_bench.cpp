// Renders and encodes the score video of a 95-s synthetic recording with a score of 90
// (so the confetti is on): a 30-s clip. Prints the seconds spent drawing frames and
// encoding, the total, the ratio to real time and the peak memory.
// Usage: score_video_bench [x264 preset] (default: the exporter's).
//
// The exporter's preset was chosen with it, on two cores of a busy eight-core machine
// (taskset -c 0,1): veryfast 9.8 s and 212 MB, faster 13.8 s and 252 MB, medium 17.1 s
// and 344 MB, at CRF 18 and about the same file size.
#include "WavBytes.h"
#include "platform/Resources.h"
#include "sessions/ShareScoreExporter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>

namespace {

// A 95-s mono WAV at 44.1 kHz: a melody of swelling notes.
bool writeRecording(const QString& path)
{
    const int rate = 44100;
    const int frames = 95 * rate;
    std::vector<qint16> samples(static_cast<size_t>(frames));
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const int note = int(t / 0.75) % 8;
        const double frequency = 220.0 * std::pow(2.0, note / 12.0 * 2);
        phase += 2 * M_PI * frequency / rate;
        const double envelope = 0.2 + 0.7 * std::abs(std::sin(M_PI * t / 0.75));
        samples[size_t(i)] = qint16(std::sin(phase) * envelope * 20000);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bench::wavBytes(samples, rate)) > 0;
}

}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir folder;
    const QString recording = folder.path() + "/recording.wav";
    if (!writeRecording(recording)) {
        std::fprintf(stderr, "cannot write the recording\n");
        return 1;
    }
    auto exporter = ShareScoreExporter::create();
    exporter->confettiSeed = 90;
    if (argc > 1)
        exporter->videoPreset = argv[1];
    QElapsedTimer total;
    total.start();
    int status = 1;
    exporter->compose(Resources::path("blank.mov"), recording, QStringLiteral("Benchmark"), 90, QDate::currentDate(),
        [&](const std::optional<QString>& movie) {
            const double seconds = total.nsecsElapsed() / 1e9;
            struct rusage usage { };
            getrusage(RUSAGE_SELF, &usage);
            if (movie) {
                std::printf("preset %s\n", exporter->videoPreset.constData());
                std::printf("drawing frames: %.2f s\n", exporter->drawingSeconds);
                std::printf("colours:        %.2f s\n", exporter->convertingSeconds);
                std::printf("encoding:       %.2f s\n", exporter->encodingSeconds);
                std::printf("total:          %.2f s\n", seconds);
                std::printf("real time:      %.2f x (30-s clip)\n", exporter->actualDuration / seconds);
                std::printf("peak memory:    %.0f MB\n", usage.ru_maxrss / 1024.0);
                std::printf("movie size:     %.1f MB\n", QFile(*movie).size() / 1e6);
                QFile::remove(*movie);
                status = 0;
            } else {
                std::fprintf(stderr, "the export failed\n");
            }
            QTimer::singleShot(0, &application, &QApplication::quit);
        });
    application.exec();
    return status;
}
