#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "gallery/growing_picture.h"
#include "platform/web_service.h"

namespace vivo {

// The live view of one picture file as Server-Sent Events: a "picture" event with the
// name, the line width in dots, the horizontal density and, where known, the file's age
// in milliseconds (how long the picture has been arriving); "lines" events, each with the
// number of its first line and the graphics bytes of its lines in base64 (every line so
// far first, then each new one as it reaches the file); and an "end" event once the
// writer has closed the file or its readable data ends. It holds the file open and reads
// only what has been added since its last look.
class LiveFeed : public WebStream {
 public:
  // `openFeeds` counts the feeds alive; this one counts itself in until it is destroyed.
  LiveFeed(std::unique_ptr<FolderFile> file, std::string name,
           std::shared_ptr<std::atomic<int>> openFeeds);
  ~LiveFeed() override;
  Status next(std::size_t most, Bytes& out) override;
  Bytes keepAlive() override { return ": waiting\n\n"; }

 private:
  void finish(Bytes& out, bool readable);
  std::string ageField();
  GrowingPicture reader_;
  std::string name_;
  std::shared_ptr<std::atomic<int>> openFeeds_;
  bool started_ = false;
  bool ended_ = false;
};

}  // namespace vivo
