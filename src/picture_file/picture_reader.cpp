/*
 * Reads a picture file in two stages: the settings header first, then the picture bytes in chunks.
 * Both stages draw on the same data_, so the header must be read before the first read() or its
 * bytes would be taken for picture data. readHeader turns the two header failures into a
 * PictureProblem and lets other device failures through.
 */
#include "picture_file/picture_reader.h"

#include <algorithm>

namespace vivo {

namespace {

std::uint64_t lengthOf(Files& files, const std::string& name) {
  std::optional<std::uint64_t> length = files.length(name);
  if (!length) throw DeviceFailure(failure::FileNotFound, "no such file: " + name, name);
  return *length;
}

}  // namespace

std::string problemText(PictureProblem problem) {
  switch (problem) {
    case PictureProblem::None:
      return "no problem";
    case PictureProblem::DamagedHeader:
      return "damaged picture file: the settings header ends early";
    case PictureProblem::OversizedHeader:
      return "damaged picture file: an item of its settings header is too long";
    case PictureProblem::UnusableGeometry:
      return "damaged picture file: its PRTYPE and GRAPHICS give no line length";
    case PictureProblem::NoWholeLines:
      return "no whole picture line in the file";
    case PictureProblem::EncoderFailed:
      return "the PNG encoder failed";
    case PictureProblem::ChangedWhileRead:
      return "the picture file changed while it was read";
  }
  return "unknown problem";
}

std::size_t chunkSize(std::uint64_t fileLength, std::size_t lineLength) {
  if (lineLength == 0) return 0;
  // With lines of 645 bytes, a file of 100000 bytes gives 155, one of 1000000 gives 1550 and is
  // cut to 645, and one of 644 gives 0.
  std::uint64_t lines = fileLength / lineLength;
  return static_cast<std::size_t>(std::min<std::uint64_t>(lines, lineLength));
}

PictureReader::PictureReader(InputFile& file, std::uint64_t fileLength)
    : length_(fileLength), data_(file) {}

// Members are initialised in the order they are declared: the length lookup throws for a missing
// file before openRead is tried, and owned_ must exist before data_ refers to it.
PictureReader::PictureReader(Files& files, const std::string& name)
    : length_(lengthOf(files, name)), owned_(files.openRead(name)), data_(*owned_) {}

const Settings& PictureReader::readHeaderItems() {
  header_ = readSettingsBlock(data_);
  return header_;
}

PictureProblem PictureReader::readHeader() {
  try {
    readHeaderItems();
  } catch (const DeviceFailure& f) {
    if (f.code == failure::OutOfStringSpace) return PictureProblem::OversizedHeader;
    if (f.code == failure::ReadPastEnd) return PictureProblem::DamagedHeader;
    throw;
  }
  layout_ = layoutOfHeader(header_);
  return layout_ ? PictureProblem::None : PictureProblem::UnusableGeometry;
}

bool PictureReader::read(std::size_t count, Bytes& into) {
  // At the end of the data `into` keeps its old content, so callers must go by the result.
  if (data_.atEnd()) return false;
  into = data_.read(count);
  return true;
}

void PictureReader::close() {
  if (owned_) owned_->close();
}

}  // namespace vivo
