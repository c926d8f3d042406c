// The score video end to end: compose, the waveform, the frames and the encoded movie,
// read back with FFmpeg.
#include "sessions/ShareScoreExporter.h"

#include "model/Paths.h"
#include "platform/Resources.h"
#include "platform/gui/WaveformView.h"
#include "support/AudioFileProbe.h"
#include "support/Eventually.h"
#include "support/MovieProbe.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A tone whose loudness swells and fades every 7 s, so that a stretch of it can be told
// from another.
QString swellingTone(double seconds)
{
    // ffmpeg aevalsrc: a 440 Hz sine at 44100 Hz whose amplitude is 0.15 + 0.75·|sin(πt/7)|. That
    // is 0.15 at t = 0, 7, 14… and 0.9 at t = 3.5, 10.5…. A 12.5 s tone therefore has 12.5 × 44100
    // = 551250 samples.
    return QString("aevalsrc=exprs='sin(2*PI*440*t)*(0.15+0.75*abs(sin(PI*t/7)))':s=44100:d=%1").arg(seconds);
}

// Set only while run waits for an export; the handler drops messages whenever it is null.
QStringList* capturedMessages = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (capturedMessages)
        capturedMessages->append(message);
}

class ShareScoreExporterTest : public ::testing::Test {
protected:
    // completions counts callback calls, so a second one shows as 2. onMainThread stays true only
    // if every call ran on the application's thread. messages holds the Qt log lines seen during
    // the run.
    struct Outcome {
        int completions = 0;
        std::optional<QString> movie;
        bool onMainThread = true;
        QStringList messages;
    };

    QTemporaryDir folder;

    void SetUp() override
    {
        // Fixed to US English for every test and put back to the system locale in TearDown.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Clearing the cache keeps peaks computed for one test's audio from being reused by the
        // next.
        WaveformView::clearCache();
        // An earlier test's movies are not this one's.
        Paths::claimTemporary();
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    QString file(const QString& name) const { return folder.path() + "/" + name; }
    static QString blank() { return Resources::path("blank.mov"); }

    // Made at most once per test folder as a mono file. A failed ffmpeg run is reported without
    // stopping the test.
    QString tone(const QString& name, double seconds) const
    {
        const QString path = file(name);
        if (!QFile::exists(path)) {
            EXPECT_TRUE(makeWithFfmpeg(swellingTone(seconds), { "-ac", "1" }, path));
        }
        return path;
    }

    // Lists the .mov files in the temporary folder. Failures must leave none, and a doubled render
    // report must leave exactly one.
    static QStringList movies() { return QDir(Paths::temporary()).entryList(QStringList { "*.mov" }, QDir::Files); }

    // Runs one export to its end and waits a little longer for a stray second completion.
    static Outcome run(const std::shared_ptr<ShareScoreExporter>& exporter, const QString& background,
        const QString& audio, int score = 90, std::optional<QString> name = QStringLiteral("Scales in G"))
    {
        // Held by shared_ptr and captured by value, so the callback never writes through a
        // dangling reference even if it fires after run has returned.
        auto outcome = std::make_shared<Outcome>();
        QStringList messages;
        capturedMessages = &messages;
        // Qt messages go to captureMessage for the run only; the previous handler is restored
        // afterwards.
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        exporter->compose(background, audio, name, score, QDate(2020, 12, 10), [outcome](const auto& movie) {
            ++outcome->completions;
            outcome->movie = movie;
            outcome->onMainThread = outcome->onMainThread && QThread::currentThread() == qApp->thread();
        });
        // ASSERT_EVENTUALLY can only return from a void function, hence the lambda inside a
        // function that returns Outcome. The wait is up to 240 s.
        [&] { ASSERT_EVENTUALLY(outcome->completions > 0, 240000); }();
        // The extra 300 ms gives a stray second completion time to be counted.
        QTest::qWait(300);
        qInstallMessageHandler(previous);
        capturedMessages = nullptr;
        outcome->messages = messages;
        return *outcome;
    }
};

// A 12.5 s recording is used whole. percentOfVideo is 1, the waveform's zoom spans all 551250
// samples, and video and audio each last 12.5 s, within one frame at 30 fps.
TEST_F(ShareScoreExporterTest, ShortRecordingGivesAMovieOfItsWholeLength)
{
    auto exporter = ShareScoreExporter::create();
    const Outcome outcome = run(exporter, blank(), tone("short.wav", 12.5));
    ASSERT_EQ(outcome.completions, 1);
    ASSERT_TRUE(outcome.movie);
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_DOUBLE_EQ(exporter->percentOfVideo, 1.0);
    EXPECT_NEAR(exporter->actualDuration, 12.5, 1e-3);
    EXPECT_EQ(exporter->waveform()->zoomStartSamples(), 0);
    EXPECT_EQ(exporter->waveform()->zoomEndSamples(), exporter->waveform()->totalSamples());
    EXPECT_EQ(exporter->waveform()->totalSamples(), 551250);

    const MovieProbe probe = MovieProbe::read(*outcome.movie);
    EXPECT_NEAR(probe.videoSeconds, 12.5, 1.0 / 30);
    EXPECT_NEAR(probe.audioSeconds, 12.5, 1.0 / 30);
    EXPECT_NEAR(probe.videoSeconds, probe.audioSeconds, 1.0 / 30);
}

// A 95 s recording is cut to its first 30 s, so percentOfVideo is 30/95 ≈ 0.3158. The fixed
// confettiSeed makes the frames repeatable for the golden comparison.
TEST_F(ShareScoreExporterTest, LongRecordingGivesThirtySecondsOfItsBeginning)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto exporter = ShareScoreExporter::create();
    exporter->confettiSeed = 1234;
    const QString source = tone("long.wav", 95);
    const Outcome outcome = run(exporter, blank(), source);
    ASSERT_EQ(outcome.completions, 1);
    ASSERT_TRUE(outcome.movie);
    EXPECT_NEAR(exporter->percentOfVideo, 30.0 / 95.0, 1e-6);

    // H.264 at 1080 × 1080 and 30 frames a second, with AAC, in a QuickTime movie.
    const MovieProbe probe = MovieProbe::read(*outcome.movie);
    EXPECT_EQ(probe.brand, "qt  ");
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(probe.audioCodec, "aac");
    EXPECT_EQ(probe.width, 1080);
    EXPECT_EQ(probe.height, 1080);
    EXPECT_DOUBLE_EQ(probe.framesPerSecond, 30.0);
    EXPECT_NEAR(probe.videoSeconds, 30.0, 1.0 / 30);
    EXPECT_NEAR(probe.audioSeconds, 30.0, 1.0 / 30);

    // The sound is the source's first 30 s: its loudness, half a second at a time.
    const AudioFileProbe movieSound = AudioFileProbe::read(*outcome.movie);
    const AudioFileProbe original = AudioFileProbe::read(source);
    ASSERT_TRUE(movieSound.readable);
    // Fifty-nine half-second windows from 0 to 29.5 s. Each RMS must match the source within 5%
    // plus 0.005, so audio from later than the start would stand out against the 7 s swell.
    for (double from = 0; from < 29.5; from += 0.5) {
        const double expected = original.rms(from, from + 0.5);
        EXPECT_NEAR(movieSound.rms(from, from + 0.5), expected, 0.05 * expected + 0.005) << "at " << from << " s";
    }

    // The waveform shows the first 30 s, as one drawn from a file of only those.
    const QString first30 = file("first30.wav");
    ASSERT_TRUE(makeWithFfmpeg(swellingTone(95), { "-ac", "1", "-t", "30" }, first30));
    WaveformView reference;
    // Same size and transparent background as the exporter's waveform, so column coverage can be
    // compared pixel for pixel.
    reference.setGeometry(0, 0, 1080, 44);
    reference.setBackgroundColor(Qt::transparent);
    reference.setAudioURL(first30);
    ASSERT_EVENTUALLY(reference.hasPeaks(), 60000);
    const QImage expected = reference.renderedImage();
    const QImage actual = exporter->waveform()->renderedImage();
    ASSERT_EQ(actual.size(), expected.size());
    // Counts the pixels in column x that are not fully transparent, i.e. the height of the drawn
    // waveform there.
    auto coverage = [](const QImage& image, int x) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            count += qAlpha(image.pixel(x, y)) > 0;
        return count;
    };
    // The edge columns are skipped. Each inner column may match its reference neighbour one column
    // to either side, within one pixel of coverage.
    for (int x = 1; x + 1 < actual.width(); ++x) {
        int best = 1000;
        for (int dx = -1; dx <= 1; ++dx)
            best = std::min(best, std::abs(coverage(actual, x) - coverage(expected, x + dx)));
        EXPECT_LE(best, 1) << "column " << x;
    }

    // Golden frames: the first, the middle and the last, decoded back from the movie.
    const QString output = QStringLiteral(VELTORO_TEST_OUTPUT_DIR) + "/sessions";
    QDir().mkpath(output);
    // 30 s at 30 fps is 900 frames, so 0, 450 and 899 are the first, middle and last.
    for (const int index : { 0, 450, 899 }) {
        SCOPED_TRACE(index);
        const QImage frame = movieFrame(*outcome.movie, index);
        ASSERT_FALSE(frame.isNull());
        // Always saved to the output folder for inspection. The golden file is overwritten only
        // when VELTORO_UPDATE_GOLDEN is set.
        frame.save(output + QString("/score_video_%1.png").arg(index));
        const QString goldenPath
            = QStringLiteral(VELTORO_TEST_SOURCE_DIR) + QString("/sessions/golden/score_video_%1.png").arg(index);
        if (qEnvironmentVariableIsSet("VELTORO_UPDATE_GOLDEN")) {
            QDir().mkpath(QFileInfo(goldenPath).path());
            frame.save(goldenPath);
        }
        const QImage golden = QImage(goldenPath).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(golden.size(), frame.size()) << goldenPath.toStdString();
        int far = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb a = frame.pixel(x, y), b = golden.pixel(x, y);
                const int difference = std::max(
                    { std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)) });
                // A pixel counts as far when any channel differs by more than 24 levels. At 1080 ×
                // 1080 fewer than 1166400 / 500 = 2332 such pixels are allowed.
                far += difference > 24;
            }
        EXPECT_LT(far, frame.width() * frame.height() / 500) << "pixels off by more than 24 levels";
    }
}

// Every failing input ends in exactly one completion, with no movie and on the main thread. It
// logs the given text where a case names one, and leaves no .mov behind.
TEST_F(ShareScoreExporterTest, FailuresCompleteOnceWithoutAMovie)
{
    const QString tone = this->tone("tone.wav", 2);
    const QString garbage = file("garbage.wav");
    {
        QFile out(garbage);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // 4096 copies of one byte, with no WAV header, so the audio cannot be read.
        out.write(QByteArray(4096, '\x5a'));
    }
    const QString empty = file("empty.wav");
    // A valid WAV holding zero frames.
    ASSERT_TRUE(writeSilentWav(empty, 44100, 1, 0));
    struct Case {
        const char* name;
        QString background;
        QString audio;
        const char* message; // printed, where there is a text for it
        // -1 leaves the writer alone; the writer-failure case sets 3.
        int failAtFrame = -1;
    };
    // "missing background" points at blank.mov inside the test's empty temporary folder, where no
    // such file exists.
    const Case cases[] = {
        { "background without a video track", tone, tone, "Something is wrong with the asset." },
        { "missing background", file("blank.mov"), tone, "Something is wrong with the asset." },
        { "missing audio", blank(), file("none.wav"), nullptr },
        { "unreadable audio", blank(), garbage, nullptr },
        { "audio without an audio track", blank(), blank(), nullptr },
        { "audio of zero length", blank(), empty, nullptr },
        { "writer failure", blank(), tone, "Something went wrong during export.", 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto exporter = ShareScoreExporter::create();
        exporter->failAtFrameForTesting = c.failAtFrame;
        const Outcome outcome = run(exporter, c.background, c.audio);
        EXPECT_EQ(outcome.completions, 1);
        EXPECT_FALSE(outcome.movie);
        EXPECT_TRUE(outcome.onMainThread);
        if (c.message) {
            EXPECT_TRUE(outcome.messages.contains(c.message)) << outcome.messages.join(" | ").toStdString();
        }
        EXPECT_TRUE(movies().isEmpty()) << movies().join(" ").toStdString();
    }
}

// The handler re-emits waveformRendered once from inside itself: std::exchange returns false the
// first time only. The exporter must still finish once and write a single movie.
TEST_F(ShareScoreExporterTest, ASecondRenderReportStartsNoSecondExport)
{
    auto exporter = ShareScoreExporter::create();
    bool repeated = false;
    QObject::connect(exporter->waveform(), &WaveformView::waveformRendered, exporter->waveform(), [&] {
        if (!std::exchange(repeated, true))
            emit exporter->waveform()->waveformRendered();
    });
    const Outcome outcome = run(exporter, blank(), tone("tone.wav", 1.5));
    EXPECT_TRUE(repeated);
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_TRUE(outcome.movie);
    EXPECT_EQ(movies().size(), 1);
}

// Dropping the last outside reference right after compose does not cancel the export. The pending
// work keeps the exporter alive until its one completion and then releases it.
TEST_F(ShareScoreExporterTest, ExporterLetGoByItsOwnerStillCompletesOnce)
{
    auto exporter = ShareScoreExporter::create();
    std::weak_ptr<ShareScoreExporter> watched = exporter;
    int completions = 0;
    std::optional<QString> movie;
    exporter->compose(blank(), tone("tone.wav", 1.5), std::nullopt, 70, QDate(2021, 1, 2), [&](const auto& result) {
        ++completions;
        movie = result;
    });
    exporter.reset();
    EXPECT_FALSE(watched.expired()); // the work holds it
    ASSERT_EVENTUALLY_EQ(completions, 1, 120000);
    QTest::qWait(300);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(movie && QFile::exists(*movie));
    EXPECT_TRUE(watched.expired()); // and lets it go once done
}

// Each export writes its own movie, named as an uppercase UUID with .mov, in the temporary folder.
// The mask 0x7077 keeps owner, group and other bits, and only the owner's read, write and execute
// may be set.
TEST_F(ShareScoreExporterTest, TwoExportsOfOneSessionWriteTwoPrivateFiles)
{
    const QString audio = tone("tone.wav", 1.0);
    const Outcome first = run(ShareScoreExporter::create(), blank(), audio);
    const Outcome second = run(ShareScoreExporter::create(), blank(), audio);
    ASSERT_TRUE(first.movie && second.movie);
    EXPECT_NE(*first.movie, *second.movie);
    const QRegularExpression uuidName("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.mov$");
    for (const QString& movie : { *first.movie, *second.movie }) {
        const QFileInfo info(movie);
        EXPECT_EQ(info.absolutePath(), QFileInfo(Paths::temporary()).absoluteFilePath());
        EXPECT_TRUE(uuidName.match(info.fileName()).hasMatch()) << info.fileName().toStdString();
    }
    EXPECT_EQ(
        QFileInfo(Paths::temporary()).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}
