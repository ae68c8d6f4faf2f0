/*
 * Turns a picture file that may still be growing into text events, pulled by repeated calls of
 * next. The header goes out first, then batches of whole lines, then one end event. The reader
 * keeps its place between calls, so each call goes on where the last stopped.
 */
#include "gallery/live_feed.h"

#include "gallery/web_text.h"

namespace vivo {

LiveFeed::LiveFeed(std::unique_ptr<FolderFile> file, std::string name,
                   std::shared_ptr<std::atomic<int>> openFeeds)
    : reader_(std::move(file)), name_(std::move(name)), openFeeds_(std::move(openFeeds)) {
  ++*openFeeds_;
}

LiveFeed::~LiveFeed() {
  --*openFeeds_;
}

// The picture's age as the file system has it ("began" in the page: the time the page
// counts its clock from), or nothing.
std::string LiveFeed::ageField() {
  std::optional<std::int64_t> age = reader_.file().ageMs();
  return age && *age >= 0 ? ",\"ageMs\":" + std::to_string(*age) : std::string();
}

void LiveFeed::finish(Bytes& out, bool readable) {
  out += "event: end\ndata: {\"lines\":" + std::to_string(reader_.lines()) +
         ",\"readable\":" + (readable ? "true" : "false") + "}\n\n";
  // The end event itself still goes out as Data; the call after it answers Ended.
  ended_ = true;
}

WebStream::Status LiveFeed::next(std::size_t most, Bytes& out) {
  if (ended_) return Status::Ended;
  const std::size_t before = out.size();
  // Asked before reading, so that every line written before the writer closed is read.
  const bool writing = reader_.file().beingWritten();
  if (!started_) {
    HeaderRead header = reader_.readHeader();
    // A short header is tried again only while the writer has the file open; after that the
    // picture is reported unreadable.
    if (header == HeaderRead::Short && writing) return Status::Waiting;
    if (header != HeaderRead::Read) {
      finish(out, false);
      return Status::Data;
    }
    const PictureHeader& h = reader_.header();
    std::optional<int> density = horizontalDensity(h.settings);
    out += "event: picture\ndata: {\"name\":" + jsonString(name_) +
           ",\"width\":" + std::to_string(h.dotsPerLine) +
           ",\"density\":" + std::to_string(density.value_or(72)) + ageField() + "}\n\n";
    started_ = true;
  }
  const std::size_t lineLength = reader_.header().dotsPerLine;
  // Base64 makes 4 characters of 3 bytes: a most of 4000 allows 3000 bytes of dots, with the
  // event's own text on top.
  const std::size_t budget = most / 4 * 3;
  const std::size_t first = reader_.lines();
  Bytes batch;
  Bytes graphics;
  GrowingPicture::Next step = GrowingPicture::Next::Line;
  while (batch.size() + lineLength <= budget || batch.empty()) {
    step = reader_.nextLine(graphics);
    if (step != GrowingPicture::Next::Line) break;
    batch += graphics;
  }
  if (!batch.empty())
    out += "event: lines\ndata: {\"from\":" + std::to_string(first) +
           ",\"count\":" + std::to_string(reader_.lines() - first) + ",\"bits\":\"" +
           base64(batch) + "\"}\n\n";
  // A step still at Line means the budget stopped the loop, so the stream goes on with the next
  // call.
  if (step == GrowingPicture::Next::Ended || (step == GrowingPicture::Next::NoneYet && !writing))
    finish(out, true);
  return out.size() > before ? Status::Data : Status::Waiting;
}

}  // namespace vivo
