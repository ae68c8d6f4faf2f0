#pragma once

#include <cstdint>
#include <optional>

#include "gallery/growing_picture.h"

namespace vivo {

// The largest thumbnail: the picture with its true aspect, scaled to fit this box.
inline constexpr int ThumbnailWidth = 320;
inline constexpr int ThumbnailHeight = 480;

// A small greyscale PNG of the picture the reader reads (its header already read), each
// pixel the share of paper in the dots it covers. The scale comes from `fileLength`
// (the lines the file can hold); lines beyond that (a file that grew meanwhile) are left
// out, rows that no line reached are cut off. Reads the file once, a piece at a time.
// Nothing when the file holds no whole line.
std::optional<Bytes> makeThumbnail(GrowingPicture& reader, std::uint64_t fileLength);

// An 8-bit greyscale PNG of `width` x `height` pixels, rows top to bottom.
std::optional<Bytes> encodeGreyPng(const std::vector<std::uint8_t>& pixels, int width, int height);

}  // namespace vivo
