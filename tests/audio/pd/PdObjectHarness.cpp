/*
 * Runs one object under test inside a host patch through libpd. The constructor registers the
 * custom classes, opens audio with two inputs and one output, and subscribes a listener to the
 * patch-local out receiver. That listener records each list along with the number of blocks
 * rendered so far. Boxes and wires are made by sending obj and connect messages to the patch
 * canvas. render() feeds input one block at a time, copies the capture array, and polls after each
 * block. PdConsoleCapture objects share one Qt message handler that copies each log line into
 * every live capture.
 */
#include "audio/pd/PdObjectHarness.h"

#include "audio/PdBase.h"
#include "audio/pd/VeltoroPdObjects.h"

#include <QString>
#include <sstream>
#include <z_libpd.h>

PdObjectHarness::PdObjectHarness(int sampleRate)
    : sampleRate_(sampleRate)
    , canvas_("pd-object_host.pd")
{
    veltoro_pd_objects_setup();
    PdDispatcher::shared().poll(); // drop whatever an earlier test left queued
    listener_.onList = [this](const std::vector<float>& values, const std::string&) {
        // ticks_ stamps each message with the block count at the moment it was delivered.
        messages.push_back({ ticks_, values });
    };
    PdDispatcher::shared().addListener(&listener_, local("out"));
    PdBase::shared().openAudio(2, 1, sampleRate_);
    PdBase::shared().computeAudio(true);
}

PdObjectHarness::~PdObjectHarness()
{
    PdDispatcher::shared().removeAllListeners(&listener_);
    PdBase::shared().computeAudio(false);
}

std::string PdObjectHarness::local(const std::string& name) const
{
    // The $0 prefix gives each patch instance its own names: a dollarZero of 1003 turns "ctl" into
    // "1003-ctl".
    return std::to_string(patch_.dollarZero()) + "-" + name;
}

bool PdObjectHarness::create(const std::string& boxText)
{
    // A box the engine cannot create still appears in the canvas, but without a class of
    // its own; the console says "... couldn't create".
    PdConsoleCapture console;
    std::istringstream words(boxText);
    // The two floats that follow are the box position that an obj message takes before its text.
    libpd_start_message(16);
    libpd_add_float(20);
    libpd_add_float(150);
    for (std::string word; words >> word;) {
        char* end = nullptr;
        const float number = std::strtof(word.c_str(), &end);
        // A word counts as a number only if strtof used all of it, so "2048" becomes a float while
        // "saw" or "1k" stays a symbol.
        if (end && *end == '\0')
            libpd_add_float(number);
        else
            libpd_add_symbol(word.c_str());
    }
    libpd_finish_message(canvas_.c_str(), "obj");
    // The engine gives no return value for a failed box, so failure is detected through the
    // console line.
    for (const std::string& line : console.lines())
        if (line.find("couldn't create") != std::string::npos)
            return false;
    return true;
}

void PdObjectHarness::connect(int source, int outlet, int sink, int inlet)
{
    libpd_start_message(4);
    libpd_add_float(static_cast<float>(source));
    libpd_add_float(static_cast<float>(outlet));
    libpd_add_float(static_cast<float>(sink));
    libpd_add_float(static_cast<float>(inlet));
    libpd_finish_message(canvas_.c_str(), "connect");
}

void PdObjectHarness::sendFloat(const std::string& control, float value)
{
    PdBase::shared().sendFloat(value, local(control));
}

void PdObjectHarness::sendMessage(
    const std::string& control, const std::string& selector, const std::vector<float>& args)
{
    // One atom is reserved beyond the arguments.
    libpd_start_message(static_cast<int>(args.size()) + 1);
    for (float value : args)
        libpd_add_float(value);
    libpd_finish_message(local(control).c_str(), selector.c_str());
}

void PdObjectHarness::sendSymbolMessage(
    const std::string& control, const std::string& selector, const std::string& symbol)
{
    libpd_start_message(1);
    libpd_add_symbol(symbol.c_str());
    libpd_finish_message(local(control).c_str(), selector.c_str());
}

std::vector<float> PdObjectHarness::render(const std::vector<float>& left, const std::vector<float>& right)
{
    const int block = PdBase::blockSize();
    const size_t frames = left.size();
    // Rounds up to whole blocks: 100 frames need 2 ticks, so 128 frames are rendered and then
    // trimmed back to 100.
    const size_t ticks = (frames + static_cast<size_t>(block) - 1) / static_cast<size_t>(block);
    std::vector<float> output(ticks * static_cast<size_t>(block), 0.0f);
    std::vector<float> input(2 * static_cast<size_t>(block));
    std::vector<float> engineOutput(static_cast<size_t>(block));
    const std::string capture = local("capture");
    for (size_t t = 0; t < ticks; ++t) {
        for (int i = 0; i < block; ++i) {
            const size_t frame = t * static_cast<size_t>(block) + static_cast<size_t>(i);
            // Input is interleaved left and right, and any frame past the end of either vector is
            // zero.
            input[2 * static_cast<size_t>(i)] = frame < frames ? left[frame] : 0.0f;
            input[2 * static_cast<size_t>(i) + 1] = frame < right.size() ? right[frame] : 0.0f;
        }
        PdBase::shared().processFloat(1, input.data(), engineOutput.data());
        // The capture array holds one block, so it is read after every tick, before the next tick
        // overwrites it.
        PdBase::shared().readArray(output.data() + t * static_cast<size_t>(block), block, capture, 0);
        ++ticks_;
        // Polling here delivers the messages of this tick while ticks_ still matches it.
        PdDispatcher::shared().poll();
    }
    output.resize(frames);
    return output;
}

std::vector<float> PdObjectHarness::renderSilence(int frames)
{
    return render(std::vector<float>(static_cast<size_t>(frames), 0.0f));
}

std::vector<float> PdObjectHarness::valuesFrom(int outletWrapper) const
{
    std::vector<float> values;
    for (const Message& message : messages)
        if (message.values.size() == 2 && static_cast<int>(message.values[0]) == outletWrapper)
            values.push_back(message.values[1]);
    return values;
}

namespace {

// The handler is installed when the first capture is created and restored when the last one is
// destroyed.
std::vector<PdConsoleCapture*> activeCaptures;
QtMessageHandler previousHandler = nullptr;

void captureLine(QtMsgType, const QMessageLogContext&, const QString& text)
{
    // Every live capture receives every line, so nested captures all see the same output.
    for (PdConsoleCapture* capture : activeCaptures)
        capture->append(text.toStdString());
}

} // namespace

PdConsoleCapture::PdConsoleCapture()
{
    // Polling first delivers output that was already queued, so it is not counted in this capture.
    PdDispatcher::shared().poll();
    if (activeCaptures.empty())
        previousHandler = qInstallMessageHandler(captureLine);
    activeCaptures.push_back(this);
}

PdConsoleCapture::~PdConsoleCapture()
{
    std::erase(activeCaptures, this);
    if (activeCaptures.empty())
        qInstallMessageHandler(previousHandler);
}

std::vector<std::string> PdConsoleCapture::lines()
{
    // Polling first delivers pending console output before the lines are returned.
    PdDispatcher::shared().poll();
    return lines_;
}

bool PdConsoleCapture::contains(const std::string& line)
{
    for (const std::string& captured : lines())
        if (captured == line)
            return true;
    return false;
}
