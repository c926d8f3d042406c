#pragma once

#include <string>

// Readable text for an FFmpeg error code (AVERROR values).
std::string ffmpegErrorText(int code);
