#pragma once

#include "platform/RowSpan.h"

#include <cstdint>

struct AVFrame;
struct SwsContext;

// Turns BGRA pictures into the planes of a YUV 4:2:0 frame, whole or a few rows at a time.
// Chroma is the mean of each 2 × 2 block, so rows converted alone come out exactly as in a
// conversion of the whole picture: a picture that changed in a few rows is converted there only.
class FrameConverter {
public:
    // Rows go in blocks of this many, aligned to it.
    static constexpr int blockRows = 8;

    FrameConverter(int width, int height);
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    bool isValid() const { return whole_ && block_; }
    // `pixels`: width × height pixels of 4 bytes (B, G, R, A), rows `stride` bytes apart.
    void convert(const uint8_t* pixels, int stride, AVFrame& frame);
    // Only the rows given, widened to whole blocks; the frame's other rows stay as they are.
    void convert(const uint8_t* pixels, int stride, AVFrame& frame, RowSpan rows);

private:
    int width_;
    int height_;
    SwsContext* whole_ = nullptr;
    SwsContext* block_ = nullptr;
    int tailStart_; // the last rows, a block and what is left over, go together
    SwsContext* last_ = nullptr;
};
