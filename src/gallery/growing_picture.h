#pragma once

#include <cstddef>
#include <memory>

#include "gallery/picture_access.h"
#include "lines/line_framer.h"
#include "platform/picture_folder.h"

namespace vivo {

// A picture file read a piece at a time while it may still grow: the header once, then
// the lines cut from what has arrived so far, as the display of a saved picture cuts
// them (the file's own line marker and reset codes). It holds the framer's buffer and at
// most one piece of the file, never the whole file.
class GrowingPicture {
 public:
  // `file` may be null (a file that could not be opened): then there is nothing to read.
  explicit GrowingPicture(std::unique_ptr<FolderFile> file);
  bool hasFile() const { return file_ != nullptr; }

  // Read: the header is known. Short: the file holds only part of it so far. Damaged:
  // it can never be read.
  HeaderRead readHeader();
  const PictureHeader& header() const { return header_; }

  enum class Next {
    Line,     // `graphics` holds the next line's graphics bytes
    NoneYet,  // no further whole line in the file as it is now
    Ended,    // the readable data ended (a byte 26) or the reset codes came
  };
  Next nextLine(Bytes& graphics);

  std::size_t lines() const { return lines_; }
  // The bytes of the file read so far.
  std::uint64_t bytesRead() const { return bytesRead_; }
  FolderFile& file() { return *file_; }

 private:
  // Reads the next piece of the file into pending_; false when nothing came.
  bool readPiece();
  std::unique_ptr<FolderFile> file_;
  PictureHeader header_;
  bool headerRead_ = false;
  Bytes start_;
  Framing framing_;
  LineFramer framer_;
  Bytes buffer_;
  Bytes line_;
  Bytes pending_;
  std::size_t pendingAt_ = 0;
  bool dataEnded_ = false;
  bool ended_ = false;
  std::size_t lines_ = 0;
  std::uint64_t bytesRead_ = 0;
};

}  // namespace vivo
