#include "audio/PdBase.h"

#include "platform/Log.h"

#include <QStringList>
#include <clocale>
#include <z_libpd.h>
#include <z_print_util.h>
#include <z_queued.h>

namespace {

PdSender* installedSender = nullptr;

void printLine(const char* line)
{
    // The concatenator hands over whole lines without their newline.
    qCInfo(lcPd).noquote() << line;
}

} // namespace

PdSender& PdSender::current() { return installedSender ? *installedSender : PdBase::shared(); }

void PdSender::setCurrent(PdSender* sender) { installedSender = sender; }

PdBase& PdBase::shared()
{
    static PdBase engine;
    return engine;
}

void PdBase::initialize()
{
    if (initialized_)
        return;
    libpd_set_concatenated_printhook(printLine);
    libpd_set_queued_printhook(libpd_print_concatenator);
    libpd_queued_init();
    // libpd_init switches LC_NUMERIC to "C" so that patches read "0.5" right; keep it so.
    setlocale(LC_NUMERIC, "C");
    initialized_ = true;
}

bool PdBase::sendBang(const std::string& receiver)
{
    initialize(); // a send before start-up must not reach an engine that was never set up
    qCDebug(lcPdSend).noquote() << "send" << receiver.c_str() << "bang";
    return libpd_bang(receiver.c_str()) == 0;
}

bool PdBase::sendFloat(float value, const std::string& receiver)
{
    initialize();
    qCDebug(lcPdSend).noquote() << "send" << receiver.c_str() << value;
    return libpd_float(receiver.c_str(), value) == 0;
}

bool PdBase::sendSymbol(const std::string& symbol, const std::string& receiver)
{
    initialize();
    qCDebug(lcPdSend).noquote() << "send" << receiver.c_str() << symbol.c_str();
    return libpd_symbol(receiver.c_str(), symbol.c_str()) == 0;
}

bool PdBase::sendList(const std::vector<float>& list, const std::string& receiver)
{
    initialize();
    if (lcPdSend().isDebugEnabled()) {
        QStringList values;
        for (float value : list)
            values << QString::number(value);
        qCDebug(lcPdSend).noquote() << "send" << receiver.c_str() << values.join(' ');
    }
    if (libpd_start_message(static_cast<int>(list.size())) != 0)
        return false;
    for (float value : list)
        libpd_add_float(value);
    return libpd_finish_list(receiver.c_str()) == 0;
}

bool PdBase::copyArray(const float* samples, int count, const std::string& arrayName, int offset)
{
    initialize();
    // libpd keeps its lock when a range does not fit (and the engine then hangs), so the
    // range is checked here first. Only the main thread sends, so the size cannot change between.
    if (!fitsArray(arrayName, count, offset))
        return false;
    return libpd_write_array(arrayName.c_str(), offset, samples, count) == 0;
}

int PdBase::arraySize(const std::string& arrayName)
{
    initialize();
    return libpd_arraysize(arrayName.c_str());
}

bool PdBase::readArray(float* destination, int count, const std::string& arrayName, int offset)
{
    initialize();
    if (!fitsArray(arrayName, count, offset))
        return false;
    return libpd_read_array(destination, arrayName.c_str(), offset, count) == 0;
}

bool PdBase::fitsArray(const std::string& arrayName, int count, int offset)
{
    if (count < 0 || offset < 0)
        return false;
    const int size = arraySize(arrayName);
    return size >= 0 && static_cast<long long>(offset) + count <= size;
}

bool PdBase::receiverExists(const std::string& receiver)
{
    initialize();
    return libpd_exists(receiver.c_str()) != 0;
}

void* PdBase::openPatch(const std::string& fileName, const std::string& directory)
{
    initialize();
    void* handle = libpd_openfile(fileName.c_str(), directory.c_str());
    if (!handle)
        qCWarning(lcPd) << "could not open patch" << fileName.c_str() << "in" << directory.c_str();
    return handle;
}

void PdBase::closePatch(void* handle)
{
    if (handle)
        libpd_closefile(handle);
}

int PdBase::blockSize() { return libpd_blocksize(); }

bool PdBase::openAudio(int inputChannels, int outputChannels, int sampleRate)
{
    initialize();
    return libpd_init_audio(inputChannels, outputChannels, sampleRate) == 0;
}

void PdBase::computeAudio(bool on)
{
    initialize();
    // The engine's message builder is one buffer for every thread, and this runs on the
    // device's thread beside the main thread's lists: the one atom goes in whole, under
    // the engine's lock.
    t_atom on_off;
    libpd_set_float(&on_off, on ? 1.0f : 0.0f);
    libpd_message("pd", "dsp", 1, &on_off);
}

bool PdBase::processFloat(int ticks, const float* input, float* output)
{
    return libpd_process_float(ticks, input, output) == 0;
}
