#pragma once

// The gallery's one door to the picture-file code: what it needs of the header reader,
// the PNG encoder and the names beside a picture, gathered here so that a move of that
// code changes this file only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "settings/settings.h"

namespace vivo {

// The most bytes a picture file's header can take: fifteen items of at most a byte
// string each, with their separators.
std::size_t pictureHeaderLimit();

// The header at the start of a picture file and what follows it. `headerBytes` is where
// the picture lines begin; `dataEnd` where the readable data ends inside `start` (a byte
// 26), or nothing when it goes on past `start`.
struct PictureHeader {
  Settings settings;
  Bytes lineMarker;
  std::size_t dotsPerLine = 0;
  std::size_t headerBytes = 0;
  std::optional<std::size_t> dataEnd;
  std::size_t lineLength() const { return lineMarker.size() + dotsPerLine; }
};

enum class HeaderRead { Read, Short, Damaged };

// Reads the header from the first bytes of a file. Short: the bytes end inside it (a file
// still growing, or a damaged one); Damaged: it can never be read.
HeaderRead readPictureHeader(std::string_view start, PictureHeader& header);

// The horizontal density of the header's graphics mode in dots per inch (vertically a
// line's dots are 72 per inch), or nothing for an unknown mode.
std::optional<int> horizontalDensity(const Settings& header);

// The PNG of the whole picture in `fileBytes`, made as the export makes it; `lines` is
// set to the lines it holds. Nothing when the file holds no picture.
std::optional<Bytes> picturePng(std::string_view fileBytes, const std::string& name,
                                std::int64_t modified, std::size_t& lines);

// The PNG's name beside a picture file (WX.PCC -> WX.PNG).
std::string pngBesideName(const std::string& pictureName);

// A time as RFC 3339 text in UTC.
std::string utcText(std::int64_t secondsUtc);

}  // namespace vivo
