#include "audio/FragmentedM4a.h"

#include "platform/FfmpegError.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct BoxHeader {
    quint64 size = 0; // whole box, header included; 0 when unreadable
    QByteArray type;
    int headerSize = 8;
};

BoxHeader readBoxHeader(QFile& file, qint64 end)
{
    BoxHeader box;
    const qint64 start = file.pos();
    const QByteArray header = file.read(8);
    if (header.size() < 8)
        return {};
    quint64 size = (quint64(quint8(header[0])) << 24) | (quint64(quint8(header[1])) << 16)
        | (quint64(quint8(header[2])) << 8) | quint64(quint8(header[3]));
    box.type = header.mid(4, 4);
    if (size == 1) {
        const QByteArray large = file.read(8);
        if (large.size() < 8)
            return {};
        size = 0;
        for (char c : large)
            size = (size << 8) | quint8(c);
        box.headerSize = 16;
    } else if (size == 0) {
        size = static_cast<quint64>(end - start); // to the end of the enclosing space
    }
    if (size < static_cast<quint64>(box.headerSize))
        return {};
    box.size = size;
    return box;
}

// Looks for a box of `type` among the boxes between the current position and end.
bool findBox(QFile& file, qint64 end, const QByteArray& type, qint64* contentStart, qint64* contentEnd)
{
    while (file.pos() + 8 <= end) {
        const qint64 start = file.pos();
        const BoxHeader box = readBoxHeader(file, end);
        if (box.size == 0)
            return false;
        const qint64 boxEnd = start + static_cast<qint64>(box.size);
        if (box.type == type) {
            *contentStart = start + box.headerSize;
            *contentEnd = std::min(boxEnd, end);
            return true;
        }
        if (!file.seek(boxEnd))
            return false;
    }
    return false;
}

QString finishingPath(const QString& path)
{
    const QFileInfo info(path);
    // Hidden and without an audio extension, so no scan takes it for a recording.
    return info.dir().filePath("." + info.fileName() + ".finishing");
}

bool remux(const QString& source, const QString& destination, QString* error, int64_t* packets, double* seconds)
{
    AVFormatContext* input = nullptr;
    AVFormatContext* output = nullptr;
    AVPacket* packet = av_packet_alloc();
    const QByteArray sourceName = QFile::encodeName(source);
    const QByteArray destinationName = QFile::encodeName(destination);
    auto fail = [&](const QString& what, int code) {
        *error = what + (code < 0 ? ": " + QString::fromStdString(ffmpegErrorText(code)) : QString());
        return false;
    };
    bool ok = [&] {
        int result = avformat_open_input(&input, sourceName.constData(), nullptr, nullptr);
        if (result < 0)
            return fail("cannot open " + source, result);
        if ((result = avformat_find_stream_info(input, nullptr)) < 0)
            return fail("cannot read " + source, result);
        const int index = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index < 0)
            return fail(source + " has no audio track", 0);
        AVStream* in = input->streams[index];
        // The muxer's name only silences its warning about the temporary extension.
        result = avformat_alloc_output_context2(&output, nullptr, "ipod", "audio.m4a");
        if (result < 0)
            return fail("cannot create " + destination, result);
        AVStream* out = avformat_new_stream(output, nullptr);
        avcodec_parameters_copy(out->codecpar, in->codecpar);
        out->codecpar->codec_tag = 0;
        // A file without a single packet tells the demuxer no frame size.
        if (out->codecpar->codec_id == AV_CODEC_ID_AAC && out->codecpar->frame_size == 0)
            out->codecpar->frame_size = 1024;
        out->time_base = in->time_base;
        if ((result = avio_open(&output->pb, destinationName.constData(), AVIO_FLAG_WRITE)) < 0)
            return fail("cannot create " + destination, result);
        if ((result = avformat_write_header(output, nullptr)) < 0)
            return fail("cannot write " + destination, result);
        while ((result = av_read_frame(input, packet)) >= 0) {
            const bool usable = packet->stream_index == index && !(packet->flags & AV_PKT_FLAG_CORRUPT);
            if (usable) {
                if (packet->duration > 0)
                    *seconds += packet->duration * av_q2d(in->time_base);
                av_packet_rescale_ts(packet, in->time_base, out->time_base);
                packet->stream_index = out->index;
                packet->pos = -1;
                result = av_interleaved_write_frame(output, packet);
                ++*packets;
            }
            av_packet_unref(packet);
            if (result < 0)
                return fail("cannot write " + destination, result);
        }
        // A fragment cut short reads as an error: the file ends where the damage begins.
        if (result != AVERROR_EOF)
            qCInfo(lcAudio) << "recorder:" << source << "ends in a damaged fragment; keeping what comes before it";
        if ((result = av_write_trailer(output)) < 0)
            return fail("cannot finish " + destination, result);
        avio_flush(output->pb);
        if (output->pb->error < 0)
            return fail("cannot write " + destination, output->pb->error);
        return true;
    }();
    if (output) {
        if (output->pb && avio_closep(&output->pb) < 0 && ok)
            ok = fail("cannot write " + destination, AVERROR(EIO));
        avformat_free_context(output);
    }
    avformat_close_input(&input);
    av_packet_free(&packet);
    return ok;
}

} // namespace

bool FragmentedM4a::isFragmented(const QString& path)
{
    // Only a regular file is looked into: opening a named pipe would wait for a writer.
    QFile file(path);
    if (!FileSystem::openRegularFile(file))
        return false;
    qint64 moovStart = 0, moovEnd = 0, mvexStart = 0, mvexEnd = 0;
    if (!findBox(file, file.size(), "moov", &moovStart, &moovEnd))
        return false;
    return file.seek(moovStart) && findBox(file, moovEnd, "mvex", &mvexStart, &mvexEnd);
}

bool FragmentedM4a::finish(const QString& path, QString* error, qint64* keptPackets, double* keptSeconds)
{
    QString ignored;
    QString& message = error ? *error : ignored;
    const QString temporary = finishingPath(path);
    int64_t packets = 0;
    double seconds = 0;
    if (!remux(path, temporary, &message, &packets, &seconds)) {
        QFile::remove(temporary);
        return false;
    }
    // rename() replaces the original in one step, so there is always a whole file.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        message = "cannot replace " + path + ": " + QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        return false;
    }
    if (packets == 0)
        qCInfo(lcAudio) << "recorder:" << path << "holds no audio";
    if (keptPackets)
        *keptPackets = packets;
    if (keptSeconds)
        *keptSeconds = seconds;
    return true;
}

bool FragmentedM4a::keepWholeFragments(const QString& path, QString* error)
{
    QString ignored;
    QString& message = error ? *error : ignored;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        message = "cannot open " + path + ": " + file.errorString();
        return false;
    }
    const qint64 size = file.size();
    // The top-level boxes in order: ftyp, moov, then a moof and its mdat per fragment.
    // The file is kept up to the end of the last box that is whole and not a moof
    // waiting for its mdat.
    qint64 keep = 0;
    bool sawMoov = false;
    while (file.pos() + 8 <= size) {
        const qint64 start = file.pos();
        const BoxHeader box = readBoxHeader(file, size);
        if (box.size == 0 || start + static_cast<qint64>(box.size) > size)
            break;
        const qint64 end = start + static_cast<qint64>(box.size);
        sawMoov = sawMoov || box.type == "moov";
        if (box.type != "moof")
            keep = end;
        if (!file.seek(end))
            break;
    }
    if (!sawMoov) {
        message = path + " holds no MPEG-4 index";
        return false;
    }
    if (keep < size && !file.resize(keep)) {
        message = "cannot cut " + path + ": " + file.errorString();
        return false;
    }
    return true;
}

std::optional<double> FragmentedM4a::audioSeconds(const QString& path)
{
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<double> seconds;
    AVPacket* packet = av_packet_alloc();
    const int index = avformat_find_stream_info(input, nullptr) >= 0
        ? av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
        : -1;
    if (index >= 0 && packet) {
        int64_t total = 0;
        while (av_read_frame(input, packet) >= 0) {
            if (packet->stream_index == index && packet->duration > 0 && !(packet->flags & AV_PKT_FLAG_CORRUPT))
                total += packet->duration;
            av_packet_unref(packet);
        }
        seconds = total * av_q2d(input->streams[index]->time_base);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return seconds;
}

FragmentedM4a::Recovery FragmentedM4a::recover(const QString& path)
{
    // What a finishing step that was itself interrupted left holds nothing the original does not.
    QFile::remove(finishingPath(path));
    if (!isFragmented(path))
        return Recovery::whole;
    QString error;
    if (!finish(path, &error)) {
        qCWarning(lcAudio) << "recorder: cannot finish the interrupted recording" << path << ":" << error;
        return Recovery::failed;
    }
    qCInfo(lcAudio) << "recorder: finished the interrupted recording" << path;
    return Recovery::finished;
}

QStringList FragmentedM4a::recoverIn(const QString& folder)
{
    QStringList finished;
    // A link is not a recording of the library: finishing it would replace the link.
    QDirIterator it(folder, { "*.m4a" }, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (isFragmented(path) && recover(path) == Recovery::finished)
            finished << path;
    }
    // Left-overs of a finishing step that was itself interrupted hold nothing the
    // original does not.
    QDirIterator leftovers(folder, { ".*.m4a.finishing" }, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (leftovers.hasNext())
        QFile::remove(leftovers.next());
    return finished;
}
