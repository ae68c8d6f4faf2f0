#pragma once

// Reading a picture file: its header, checked, the line layout it gives, and then its
// picture bytes chunk by chunk, as the play of a saved picture, the PNG export, the
// viewer and the gallery read them. Nothing here holds more than one chunk of the file:
// a picture of any size is read in bounded memory.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "lines/line_pump.h"
#include "picture_file/picture_file.h"
#include "platform/platform.h"
#include "settings/settings.h"

namespace vivo {

// Why a picture file gives no picture.
enum class PictureProblem {
  None,
  DamagedHeader,     // the file ends before its 15th header item
  OversizedHeader,   // a header item is longer than a byte string can be
  UnusableGeometry,  // PRTYPE and GRAPHICS of the header give no line length
  NoWholeLines,      // not one whole picture line before the data or the picture ends
  EncoderFailed,     // libpng refused the image
  ChangedWhileRead,  // a second reading of the file found fewer lines than the first
};

// A sentence for the problem, for messages on a command line.
std::string problemText(PictureProblem problem);

// The number of bytes one pass of a play loop reads: fileLength / lineLength (whole
// part), but at most lineLength, so a pass never reads more than it can cut and every
// line of a long file is played. 0 when lineLength is 0: no line can be framed then.
std::size_t chunkSize(std::uint64_t fileLength, std::size_t lineLength);

// A picture file open for reading, from its header to the end of its readable data (the
// first byte 26, or the end of the file). The header comes first (readHeaderItems or
// readHeader), then the picture bytes through read(), the ChunkSource of a play.
class PictureReader : public ChunkSource {
 public:
  // Reads `file`, of `fileLength` bytes (header included), which the caller keeps open
  // and closes (the saved-picture play keeps it among the station's channels).
  PictureReader(InputFile& file, std::uint64_t fileLength);
  // Opens the plain file `name` through `files` and owns it (closed with the reader, or
  // by close()). A missing file is failure 53; the open's own failures go on as well.
  PictureReader(Files& files, const std::string& name);

  // Reads the 15 header items. A header that ends early is failure 62, an item longer
  // than a byte string failure 14, as the settings reader throws them; a failing read
  // of the file goes on as its own failure.
  const Settings& readHeaderItems();
  // Reads the header items and checks that they give a usable line layout: the problem
  // (DamagedHeader, OversizedHeader, UnusableGeometry) or None. A failing read of the
  // file is not a problem of the picture: it goes on as a DeviceFailure.
  PictureProblem readHeader();

  const Settings& header() const { return header_; }
  // The layout of the header's lines, once readHeader() found no problem.
  const std::optional<LineLayout>& layout() const { return layout_; }
  // The file's length (header included), as found when it was opened.
  std::uint64_t fileLength() const { return length_; }
  // The chunk a play of this file reads a pass, for lines of `lineLength` bytes.
  std::size_t chunkFor(std::size_t lineLength) const { return chunkSize(length_, lineLength); }

  // The picture bytes after the header, up to `count` at a time.
  bool read(std::size_t count, Bytes& into) override;
  // Closes the file if the reader owns it.
  void close();

 private:
  std::uint64_t length_ = 0;
  std::unique_ptr<InputFile> owned_;
  ReadableData data_;
  Settings header_;
  std::optional<LineLayout> layout_;
};

}  // namespace vivo
