#pragma once

// Pictures out of the program: the lines of a picture file as a PNG image. The export is
// a pure function from the bytes of a picture file to the bytes of a PNG (or the reason
// there is none); writing the result goes through the Files interface, to a temporary
// name that is renamed when the file is complete.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/whole_files.h"
#include "picture_file/picture_file.h"
#include "platform/platform.h"
#include "settings/settings.h"

namespace vivo {

// The dots of a picture as a 1-bit greyscale PNG stores them: rows of stride() bytes,
// bit 7 of a byte the leftmost dot, a 1 bit white paper and a 0 bit a dark mark.
struct PictureImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rows;
  std::size_t stride() const { return (static_cast<std::size_t>(width) + 7) / 8; }
  bool dark(int x, int y) const {
    return (rows[static_cast<std::size_t>(y) * stride() + static_cast<std::size_t>(x) / 8] &
            (0x80 >> (x % 8))) == 0;
  }
};

enum class PictureProblem {
  None,
  DamagedHeader,     // the file ends before its 15th header item
  OversizedHeader,   // a header item is longer than a byte string can be
  UnusableGeometry,  // PRTYPE and GRAPHICS of the header give no line length
  NoWholeLines,      // not one whole picture line before the data or the picture ends
  EncoderFailed,     // libpng refused the image
};

// Reset codes given by the caller, or nothing for the file's own (those of its header).
using OptionalBytes = std::optional<std::string_view>;

// What a picture file holds, cut into lines with the file's own line marker and line
// length the way the display of a saved picture cuts them: one read of
// fileLength / lineLength bytes (at most one line) and at most one line a pass; the
// picture ends where `resetCodes` turn up in the bytes read so far (an empty string ends
// it at the first byte, as it does on the screen); a partial last line is left out.
struct SavedPictureImage {
  PictureProblem problem = PictureProblem::None;
  Settings header;
  std::size_t dotsPerLine = 0;
  std::size_t lines = 0;
  bool endedByResetCodes = false;
  PictureImage image;  // dotsPerLine x 8 * lines
};

// `onLine` is told the number of lines cut so far after every line.
SavedPictureImage readPictureImage(std::string_view fileBytes, OptionalBytes resetCodes,
                                   const std::function<void(std::size_t)>& onLine = {});

// The horizontal dot density of an Epson-style graphics mode 0 to 6 (GRAPHICS rounded
// half to even), or nothing for another value.
std::optional<int> graphicsModeDensity(float graphics);

// What the PNG says about where it came from.
struct PngTexts {
  std::string source;                    // the picture file's name
  std::optional<std::int64_t> modified;  // its modification time, seconds since 1970 UTC
  // What the picture is, where the schedule names it (tEXt Title and Description).
  std::string title = {};
  std::string description = {};
};

// A time as RFC 3339 text in UTC: 2026-12-21T01:00:31Z.
std::string rfc3339(std::int64_t secondsUtc);

// The PNG of a cut picture: 1-bit greyscale, a pHYs chunk with the true aspect (the
// graphics mode's density across, 72 dots per inch down) and tEXt chunks Software,
// Source, Creation Time and the header's PRTYPE, FSPEED, ASPECT and GRAPHICS. Nothing
// when libpng fails.
std::optional<Bytes> encodePng(const SavedPictureImage& picture, const PngTexts& texts);

struct PngExport {
  PictureProblem problem = PictureProblem::None;
  Bytes png;
  int width = 0;
  int height = 0;
  std::size_t lines = 0;
};

// The whole export, bytes of a picture file in, bytes of a PNG out.
PngExport exportPicturePng(std::string_view fileBytes, OptionalBytes resetCodes,
                           const PngTexts& texts,
                           const std::function<void(std::size_t)>& onLine = {});

// A sentence for the problem, for messages on a command line.
std::string problemText(PictureProblem problem);

// Reads a picture file through the interface. When the start of the file holds no
// readable settings header, only that start is read: a huge file of anything else (a
// sparse file of zeros, say) is refused without being read into memory, with the same
// problem readPictureImage() then finds in the start.
Bytes readPictureFile(Files& files, const std::string& name);

}  // namespace vivo
