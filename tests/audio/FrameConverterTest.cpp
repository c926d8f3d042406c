// BGRA pictures to YUV 4:2:0, whole or by rows: rows converted alone are exactly what a
// whole conversion gives them, so a picture that changed in a few rows need not be
// converted whole.
#include "audio/FrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

struct Frame {
    AVFrame* frame = av_frame_alloc();
    Frame(int width, int height)
    {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        av_frame_get_buffer(frame, 0);
    }
    ~Frame() { av_frame_free(&frame); }
    std::vector<uint8_t> plane(int index) const
    {
        const int rows = index == 0 ? frame->height : frame->height / 2;
        const int width = index == 0 ? frame->width : frame->width / 2;
        std::vector<uint8_t> samples;
        for (int y = 0; y < rows; ++y)
            samples.insert(samples.end(), frame->data[index] + y * frame->linesize[index],
                frame->data[index] + y * frame->linesize[index] + width);
        return samples;
    }
};

TEST(FrameConverter, RowsConvertedAloneMatchAWholeConversion)
{
    // A height that is no multiple of a block of rows, so the last block is short.
    const int width = 96, height = 90, stride = width * 4;
    std::mt19937 random(7);
    std::vector<uint8_t> pixels(size_t(stride) * height);
    for (uint8_t& byte : pixels)
        byte = uint8_t(random());
    FrameConverter converter(width, height);
    ASSERT_TRUE(converter.isValid());
    Frame byRows(width, height), whole(width, height);
    converter.convert(pixels.data(), stride, *byRows.frame);

    // Changes in a few rows, among them the first and the last.
    const std::vector<RowSpan> changed { { 0, 3 }, { 21, 30 }, { 47, 48 }, { 85, 90 } };
    for (const RowSpan& rows : changed)
        for (int y = rows.first; y < rows.end; ++y)
            for (int x = 0; x < stride; ++x)
                pixels[size_t(y * stride + x)] = uint8_t(random());
    for (const RowSpan& rows : changed)
        converter.convert(pixels.data(), stride, *byRows.frame, rows);
    converter.convert(pixels.data(), stride, *whole.frame);
    for (int plane = 0; plane < 3; ++plane)
        EXPECT_EQ(byRows.plane(plane), whole.plane(plane)) << "plane " << plane;
}

} // namespace
