#pragma once

// Pictures out of the program: the lines of a picture file as a PNG image. The export
// reads the file through a PictureReader twice, a chunk at a time: once to count the
// lines (the PNG header needs the height first) and once to encode them, eight image
// rows a line, into the output as they come. Neither pass holds more than a line, so a
// picture of any size is exported in bounded memory.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/picture_image.h"
#include "base/whole_files.h"
#include "correction/correction.h"
#include "correction/slant_memory.h"
#include "picture_file/picture_file.h"
#include "picture_file/picture_reader.h"
#include "platform/platform.h"
#include "settings/settings.h"

namespace vivo {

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
// How much taller than wide one dot of a picture in that graphics mode is on paper (the
// mode's density across, 72 dots an inch down); 1 for an unknown mode.
double graphicsDotAspect(float graphics);

// What the PNG says about where it came from.
struct PngTexts {
  std::string source;                    // the picture file's name
  std::optional<std::int64_t> modified;  // its modification time, seconds since 1970 UTC
  // What the picture is, where the schedule names it (tEXt Title and Description).
  std::string title = {};
  std::string description = {};
};

// The Correction text of a PNG of the dots as received.
inline constexpr const char* AsReceivedText = "none, the dots as received";
// That of a picture too large to be held for straightening (more than
// MaxStraightenedDots): it is written as received, in bounded memory.
inline constexpr const char* TooLargeText = "none, too large to straighten";
// The most dots straightened: 2,000 lines of 640 dots (16,000 dot rows, two hours of a
// chart at 120 lines a minute), some 16 MB while they are corrected.
inline constexpr std::size_t MaxStraightenedDots = std::size_t{2000} * 8 * 640;

// How a picture is made straight and clean before it is encoded (see
// correction/correction.h): unless `raw`, with the slant remembered for its controller.
struct Straightening {
  bool raw = false;                     // the dots as received
  const SlantMemory* memory = nullptr;  // nothing: no slant remembered
};

// The name a picture's controller is remembered by: its serial port, "COM1".
std::string controllerName(const Settings& header);

// The one place where a picture is corrected before it is encoded: straightens its
// image unless `straightening.raw`, and says what was done.
std::optional<Correction> straightenImage(PictureImage& image, const Settings& header,
                                          const Straightening& straightening);

// A time as RFC 3339 text in UTC: 2026-12-21T01:00:31Z.
std::string rfc3339(std::int64_t secondsUtc);

// The PNG of a cut picture: 1-bit greyscale, a pHYs chunk with the true aspect (the
// graphics mode's density across, 72 dots per inch down) and tEXt chunks Software,
// Source, Creation Time, the header's PRTYPE, FSPEED, ASPECT and GRAPHICS, and
// Correction (what was done to the dots: "slant -48 ppm, offset 212 dots, 1,340
// speckles removed", or AsReceivedText) when `correction` is given. Nothing when libpng
// fails.
std::optional<Bytes> encodePng(const SavedPictureImage& picture, const PngTexts& texts,
                               const std::optional<std::string>& correction = std::nullopt);

// The lines of a picture file as the export cuts them, counted without being kept: the
// first of its two passes. `chunk`, the marker and the reset codes are those the second
// pass must cut with to find the same lines.
struct PictureCount {
  PictureProblem problem = PictureProblem::None;
  Settings header;
  std::size_t dotsPerLine = 0;
  Bytes marker;
  Bytes resetCodes;
  std::size_t chunk = 0;
  std::size_t lines = 0;
  bool endedByResetCodes = false;
};

// What the caller of a pass adds to it.
struct RowsPass {
  // Told the number of lines written so far after every line. It may throw to stop the
  // export (the termination of the program): nothing of libpng is on the stack then.
  std::function<void(std::size_t)> onLine;
  // Runs each read of the file (the header and every chunk); by default a read runs as
  // it is. The program runs them through its error trap.
  std::function<void(const std::function<void()>&)> guardRead;
  // How the PNG of the pass is straightened: by default with no slant remembered. A
  // picture of more than MaxStraightenedDots is written as received.
  Straightening straightening;
};

// Reads the header of `reader` and cuts its lines as readPictureImage does, counting
// them. Problems of the picture are in the result (NoWholeLines for none); a failing
// read of the file goes on as a DeviceFailure. Of `pass` only guardRead is used (for
// the chunks; the header is read as it is).
PictureCount countPictureLines(PictureReader& reader, OptionalBytes resetCodes,
                               const RowsPass& pass = {});

struct PngExport {
  PictureProblem problem = PictureProblem::None;
  Bytes png;
  int width = 0;
  int height = 0;
  std::size_t lines = 0;
  std::optional<Correction> correction;  // nothing for the dots as received
  std::string controller;                // controllerName() of the picture's header
};

// The second pass: reads the header of `reader` (a fresh reading of the counted file)
// again, cuts the same lines and writes the PNG to `out` as they come, 8 rows a line;
// a picture to be straightened is first gathered whole (up to MaxStraightenedDots),
// corrected, and then written.
// The result says the size, or the problem: EncoderFailed when libpng fails,
// ChangedWhileRead when the file no longer gives the counted lines (the bytes written
// are then no whole PNG). A failing write of `out` or read of the file goes on as its
// DeviceFailure once libpng is off the stack; so does anything `onLine` throws. Lines
// beyond the counted ones are not shown.
PngExport writePicturePng(const PictureCount& count, PictureReader& reader, const PngTexts& texts,
                          OutputFile& out, const RowsPass& pass = {});

// The second pass for any reader of image rows (the viewer): reads the header of
// `reader` again, cuts the counted lines and hands each to `take` as its eight image
// rows, an image of dotsPerLine x 8. None, or ChangedWhileRead when the header changed
// or fewer lines were found; lines beyond the counted ones are not handed on.
PictureProblem readCountedBands(const PictureCount& count, PictureReader& reader,
                                const std::function<void(const PictureImage& band)>& take,
                                const RowsPass& pass = {});

// Exports the picture file `pictureName` as the PNG `pngName`, both through `files`: the
// two passes, the PNG written under a new name beside `pngName` and renamed over it once
// whole (removed on any failure or stop, so that no part of a PNG is ever left). The
// result's problem is that of either pass; failures of the files go on to the caller.
PngExport exportPictureFile(Files& files, const std::string& pictureName,
                            const std::string& pngName, OptionalBytes resetCodes,
                            const PngTexts& texts, const RowsPass& pass = {});

// The whole export, bytes of a picture file in, bytes of a PNG out.
PngExport exportPicturePng(std::string_view fileBytes, OptionalBytes resetCodes,
                           const PngTexts& texts,
                           const std::function<void(std::size_t)>& onLine = {},
                           const Straightening& straightening = {});

// Keeps a new confident measurement of an export's slant for its controller in the
// slant memory beside the settings file (SlantMemoryFileName). A memory that cannot be
// written is passed over: the PNG does not depend on it.
void rememberSlant(Files& files, SlantMemory& memory, const PngExport& result);

// Reads a picture file through the interface. When the start of the file holds no
// readable settings header, only that start is read: a huge file of anything else (a
// sparse file of zeros, say) is refused without being read into memory, with the same
// problem readPictureImage() then finds in the start.
Bytes readPictureFile(Files& files, const std::string& name);

}  // namespace vivo
