#include "audio/FrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstddef>

namespace {

// Area averaging with exact rounding: the chroma of a 2 × 2 block depends on that block
// alone, whatever else is converted with it.
constexpr int conversionFlags = SWS_AREA | SWS_ACCURATE_RND;

SwsContext* makeContext(int width, int rows)
{
    if (width <= 0 || rows <= 0)
        return nullptr;
    return sws_getContext(
        width, rows, AV_PIX_FMT_BGRA, width, rows, AV_PIX_FMT_YUV420P, conversionFlags, nullptr, nullptr, nullptr);
}

} // namespace

FrameConverter::FrameConverter(int width, int height)
    : width_(width)
    , height_(height)
    , whole_(makeContext(width, height))
    , block_(makeContext(width, std::min(blockRows, height)))
    , tailStart_(height % blockRows == 0 ? height : std::max(0, height - blockRows - height % blockRows))
    , last_(makeContext(width, height - tailStart_))
{
}

FrameConverter::~FrameConverter()
{
    sws_freeContext(whole_);
    sws_freeContext(block_);
    sws_freeContext(last_);
}

void FrameConverter::convert(const uint8_t* pixels, int stride, AVFrame& frame)
{
    const uint8_t* source[1] = { pixels };
    const int strides[1] = { stride };
    sws_scale(whole_, source, strides, 0, height_, frame.data, frame.linesize);
}

void FrameConverter::convert(const uint8_t* pixels, int stride, AVFrame& frame, RowSpan rows)
{
    const int end = std::min(height_, rows.end);
    for (int top = std::max(0, rows.first / blockRows * blockRows); top < end; top += blockRows) {
        // A short last block goes with the one before it: a block of two rows alone does
        // not come out as it does in a whole conversion.
        const bool tail = top >= tailStart_;
        if (tail)
            top = tailStart_;
        SwsContext* context = tail ? last_ : block_;
        const int count = tail ? height_ - tailStart_ : blockRows;
        if (!context)
            return;
        const uint8_t* source[1] = { pixels + std::ptrdiff_t(top) * stride };
        const int strides[1] = { stride };
        uint8_t* planes[3] = { frame.data[0] + top * frame.linesize[0], frame.data[1] + top / 2 * frame.linesize[1],
            frame.data[2] + top / 2 * frame.linesize[2] };
        sws_scale(context, source, strides, 0, count, planes, frame.linesize);
        if (tail)
            return;
    }
}
