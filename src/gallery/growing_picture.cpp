#include "gallery/growing_picture.h"

#include <algorithm>

namespace vivo {

namespace {

// A header is a few hundred bytes; only a damaged one makes the reader go on towards
// the limit.
constexpr std::size_t FirstHeaderRead = 4096;
constexpr std::size_t PieceLines = 16;

}  // namespace

GrowingPicture::GrowingPicture(std::unique_ptr<FolderFile> file) : file_(std::move(file)) {}

HeaderRead GrowingPicture::readHeader() {
  if (headerRead_) return HeaderRead::Read;
  if (!file_) return HeaderRead::Damaged;
  for (;;) {
    std::size_t want = std::max(FirstHeaderRead, start_.size() * 2);
    want = std::min(want, pictureHeaderLimit()) - start_.size();
    Bytes more = want > 0 ? file_->read(want) : Bytes{};
    bytesRead_ += more.size();
    start_ += more;
    HeaderRead result = readPictureHeader(start_, header_);
    if (result == HeaderRead::Damaged) return result;
    if (result == HeaderRead::Short) {
      if (more.size() < want || want == 0) return result;
      continue;
    }
    headerRead_ = true;
    framing_ =
        savedPictureFraming(header_.lineMarker, header_.settings.resetCodes, header_.lineLength());
    std::size_t end = header_.dataEnd.value_or(start_.size());
    pending_ = start_.substr(header_.headerBytes, end - header_.headerBytes);
    dataEnded_ = header_.dataEnd.has_value();
    start_.clear();
    start_.shrink_to_fit();
    return result;
  }
}

bool GrowingPicture::readPiece() {
  if (dataEnded_) return false;
  pending_ = file_->read(header_.lineLength() * PieceLines);
  pendingAt_ = 0;
  bytesRead_ += pending_.size();
  std::size_t stop = pending_.find('\x1a');
  if (stop != Bytes::npos) {
    pending_.resize(stop);
    dataEnded_ = true;
  }
  return !pending_.empty();
}

GrowingPicture::Next GrowingPicture::nextLine(Bytes& graphics) {
  if (!headerRead_ || ended_) return ended_ ? Next::Ended : Next::NoneYet;
  for (;;) {
    switch (framer_.next(buffer_, framing_, line_)) {
      case LineFramer::Outcome::Line:
        graphics.assign(line_, header_.lineMarker.size());
        ++lines_;
        return Next::Line;
      case LineFramer::Outcome::PictureEnd:
        ended_ = true;
        return Next::Ended;
      case LineFramer::Outcome::NoLine:
        break;
    }
    // At most one line's bytes at a time, as the play of a saved picture appends them,
    // so the buffer's bound never drops a byte that a line needs.
    if (pendingAt_ >= pending_.size() && !readPiece()) {
      if (dataEnded_) ended_ = true;
      return ended_ ? Next::Ended : Next::NoneYet;
    }
    std::size_t take = std::min(header_.lineLength(), pending_.size() - pendingAt_);
    framer_.append(buffer_, std::string_view(pending_).substr(pendingAt_, take), framing_);
    pendingAt_ += take;
  }
}

}  // namespace vivo
