// veltoro-analyze: runs the application's patch (MAIN_TUNER.pd) through libpd over an
// audio file, faster than real time, and prints one line per tuner reading:
//
//     time_s frequency_hz cents display_note level
//
// The accuracy benchmark reads this output; keep its form.

#include "audio/PatchMessages.h"
#include "audio/PdBase.h"
#include "audio/PdDispatcher.h"
#include "audio/TuningManager.h"
#include "audio/pd/VeltoroPdObjects.h"
#include "audio/pd/abl_link_tilde.h"
#include "model/MusicalKey.h"
#include "model/Temperaments.h"
#include "platform/MonoAudioFileDecoder.h"
#include "platform/Resources.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <clocale>
#include <cstdio>
#include <optional>

namespace {

// The input rates the tuner chain reads right (a sound card's or a file's).
constexpr int lowestRate = 8000;
constexpr int highestRate = 384000;

// One hour at the highest rate.
constexpr int64_t longestInput = int64_t(3600) * highestRate;

// Prints the message to stderr and ends the process with the given code. The codes in use are 2
// for bad arguments, 1 for input that cannot be read or has an unsupported rate, and 3 when the
// patch or the engine cannot be set up.
[[noreturn]] void fail(const QString& message, int code)
{
    std::fprintf(stderr, "veltoro-analyze: %s\n", qPrintable(message));
    std::exit(code);
}

// Returns the fallback only when the option is absent. A value that does not parse as a float, or
// parses to a non-finite number, ends the program with code 2 instead of falling back. Range
// checks are left to main.
float numberOption(const QCommandLineParser& parser, const QString& name, float fallback)
{
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    const float value = parser.value(name).toFloat(&ok);
    if (!ok || !std::isfinite(value))
        fail(QStringLiteral("--%1 takes a number, not \"%2\"").arg(name, parser.value(name)), 2);
    return value;
}

// Searches the built-in temperaments in allCases order by display name, ignoring case, and returns
// the first match. It returns nullopt when nothing matches, so main can name the bad value.
std::optional<Temperament> temperamentNamed(const QString& name)
{
    for (Temperaments value : Temperaments::allCases()) {
        Temperament temperament = value.temperament();
        if (temperament.name().compare(name, Qt::CaseInsensitive) == 0)
            return temperament;
    }
    return std::nullopt;
}

// A whole number goes straight to MusicalKey::fromPosition. Otherwise, a two-character name has
// its ASCII '#' or 'b' turned into the sharp or flat sign, so "Eb" is compared as "E♭" against the
// keys' raw values. Matching ignores case, so "eb" also works, but "eB" keeps its 'B' and finds
// nothing.
std::optional<MusicalKey> keyNamed(QString name)
{
    bool isNumber = false;
    const int position = name.toInt(&isNumber);
    if (isNumber)
        return MusicalKey::fromPosition(position);
    if (name.size() == 2 && name[1] == '#')
        name[1] = QChar(0x266F);
    if (name.size() == 2 && name[1] == 'b')
        name[1] = QChar(0x266D);
    for (MusicalKey key : MusicalKey::allCases())
        if (key.rawValue().compare(name, Qt::CaseInsensitive) == 0)
            return key;
    return std::nullopt;
}

// Used only to list the choices in the --temperament help text, in allCases order.
QStringList temperamentNames()
{
    QStringList names;
    for (Temperaments value : Temperaments::allCases())
        names << value.temperament().name();
    return names;
}

} // namespace

// Every option is parsed and checked before the file is decoded. The file is decoded before the
// engine is set up, so bad arguments exit before any audio work is done.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("veltoro-analyze");
    // The readings are printed with printf. QCoreApplication takes the locale from the
    // environment, so this resets LC_NUMERIC to keep '.' as the decimal separator that the
    // benchmark parser expects.
    setlocale(LC_NUMERIC, "C");
    // The engine's start-up notices would bury the readings' neighbours on the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("veltoro.pd.info=false"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Runs Veltoro's tuner patch over an audio file and prints one line per reading:\n"
        "time (s), frequency (Hz), cents off the target note, display MIDI note, input level.");
    parser.addHelpOption();
    parser.addOption({ "reference", "Reference pitch of A4 in Hz (default 440).", "hz" });
    parser.addOption({ "transposition",
        "Transposition in semitones; the note shown is the sounding note minus it "
        "(default 0).",
        "semitones" });
    parser.addOption({ "temperament",
        "A built-in temperament by name (default \"Equal Temperament\"): " + temperamentNames().join(", ") + ".",
        "name" });
    parser.addOption({ "key", "Key of the temperament: C ... B (C#, Eb, ...) or 0 ... 11 (default C).", "key" });
    parser.addOption({ "sensitivity",
        "Microphone sensitivity, 30 ... 90 (default 45): readings start above about -S dBFS and go on, while the "
        "note is heard, down to 12 dB lower.",
        "S" });
    parser.addOption({ "dampening", "Dampening of the readings in ms, 100 ... 1000 (default 350).", "D" });
    parser.addPositionalArgument("FILE", "A WAV file or any audio file FFmpeg reads (channels are mixed to one).");
    parser.process(app);

    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        fail("give exactly one audio file (see --help)", 2);
    const float reference = numberOption(parser, "reference", 440.0f);
    if (reference <= 0.0f)
        fail("--reference must be above 0 Hz", 2);
    const float transposition = numberOption(parser, "transposition", 0.0f);
    const std::optional<Temperament> temperament
        = temperamentNamed(parser.isSet("temperament") ? parser.value("temperament") : "Equal Temperament");
    if (!temperament)
        fail(QStringLiteral("no temperament is named \"%1\"").arg(parser.value("temperament")), 2);
    const std::optional<MusicalKey> key = keyNamed(parser.isSet("key") ? parser.value("key") : "C");
    if (!key)
        fail(QStringLiteral("no key is named \"%1\"").arg(parser.value("key")), 2);

    const float sensitivity = numberOption(parser, "sensitivity", 45.0f);
    if (sensitivity < 30.0f || sensitivity > 90.0f)
        fail("--sensitivity must lie between 30 and 90", 2);
    const float dampening = numberOption(parser, "dampening", 350.0f);
    if (dampening < 100.0f || dampening > 1000.0f)
        fail("--dampening must lie between 100 and 1000 ms", 2);

    const QString path = files.front();
    // The decoder stops after longestInput samples and sets truncated when it has to cut the file
    // short.
    const MonoAudioFileDecoder::Result input = MonoAudioFileDecoder::decode(path, longestInput);
    // A result that reports success but gives no positive rate also counts as unreadable. An empty
    // error text is reported as "not audio".
    if (!input.ok || input.sampleRate <= 0)
        fail(QStringLiteral("cannot read %1: %2").arg(path, input.error.isEmpty() ? "not audio" : input.error), 1);
    if (input.sampleRate < lowestRate || input.sampleRate > highestRate)
        fail(QStringLiteral("%1 has a sample rate of %2 Hz; the tuner reads rates from %3 to %4 Hz")
                 .arg(path)
                 .arg(input.sampleRate)
                 .arg(lowestRate)
                 .arg(highestRate),
            1);
    if (input.truncated)
        std::fprintf(stderr, "veltoro-analyze: only the first hour of %s is analysed\n", qPrintable(path));

    // The objects the application registers, so the whole patch loads as it does there.
    veltoro_pd_objects_setup();
    abl_link_tilde_setup();
    PdBase& engine = PdBase::shared();
    const QFileInfo patch(Resources::path("MAIN_TUNER.pd"));
    // openPatch takes the file name and its directory separately, so the resource path is split
    // with QFileInfo. A missing file fails here with code 3.
    if (!patch.exists() || !engine.openPatch("MAIN_TUNER.pd", patch.absolutePath().toStdString()))
        fail("cannot open MAIN_TUNER.pd in " + Resources::directory(), 3);
    // The engine runs with one input and two outputs at the file's own rate, so each decoded
    // sample is one engine frame and no resampling takes place.
    if (!engine.openAudio(1, 2, input.sampleRate))
        fail("the engine does not run at " + QString::number(input.sampleRate) + " Hz", 3);
    // Turns DSP on. Without this, processing would run no signal objects and the patch would send
    // no readings.
    engine.computeAudio(true);

    // The same receivers and order as the application's settings at launch.
    engine.sendFloat(dampening, patch::tuner::tuningDampening);
    engine.sendFloat(sensitivity, patch::tuner::micSensitivity);
    engine.sendFloat(transposition, patch::tuner::transposition);
    TuningManager::sendTemperament(*temperament, *key, reference);

    // Counts frames already processed, including the zero padding of the last block. The printer
    // divides it by the rate to get time_s. Readings are delivered after each block, so they carry
    // that block's end time: with 64-frame blocks at 48000 Hz, the first block's readings print
    // 0.0013.
    long long framesDone = 0;
    PdFunctionListener printer;
    // Only five-value lists are printed, and they are reordered. The output is frequency from
    // index 4, cents from index 0, display note from index 3 and level from index 1. Index 2 is
    // not printed.
    printer.onList = [&](const std::vector<float>& reading, const std::string&) {
        if (reading.size() != 5)
            return;
        std::printf("%.4f %.4f %.3f %d %.2f\n", static_cast<double>(framesDone) / input.sampleRate,
            static_cast<double>(reading[4]), static_cast<double>(reading[0]), static_cast<int>(reading[3]),
            static_cast<double>(reading[1]));
    };
    // The listener is registered before the first block is processed, so every reading the file
    // produces reaches the printer.
    PdDispatcher::shared().addListener(&printer, patch::tuner::tuningData);

    const size_t block = static_cast<size_t>(PdBase::blockSize());
    std::vector<float> in(block), out(2 * block);
    // Each block is copied into a full-size buffer. The last partial block is padded with zeros,
    // so the engine always receives whole blocks.
    for (size_t start = 0; start < input.samples.size(); start += block) {
        const size_t count = std::min(block, input.samples.size() - start);
        std::copy_n(input.samples.begin() + static_cast<std::ptrdiff_t>(start), count, in.begin());
        std::fill(in.begin() + static_cast<std::ptrdiff_t>(count), in.end(), 0.0f);
        engine.processFloat(1, in.data(), out.data());
        framesDone += static_cast<long long>(block);
        // Hands the messages queued during this block to the printer on this thread, while
        // framesDone still holds this block's end.
        PdDispatcher::shared().poll();
    }
    // Removed here, while the stack-held printer is still alive.
    PdDispatcher::shared().removeAllListeners(&printer);
    // A failed flush of stdout, such as a closed pipe, gives exit code 1, so lost output does not
    // pass as success.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
