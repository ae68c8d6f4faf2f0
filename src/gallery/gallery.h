#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "platform/picture_folder.h"
#include "platform/web_service.h"

namespace vivo {

// The most pictures on one page of the gallery; older ones are on further pages.
inline constexpr std::size_t PicturesPerPage = 1000;
// The most live views open at once; one more is answered 503.
inline constexpr int MaxLiveFeeds = 16;
// The longest picture file read whole for its PNG; beyond that the picture is shown as
// far as this reaches.
inline constexpr std::size_t MaxPictureBytes = 16u << 20;

// What the listing knows of one picture file, from its header and its length.
struct PictureSummary {
  enum class State { Arriving, Complete, Incomplete, Damaged };
  FolderEntry entry;
  State state = State::Damaged;
  std::size_t lines = 0;
  std::size_t dotsPerLine = 0;
  int density = 72;
};

// The web gallery of the picture files (*.PCC) of one folder: the gallery page, a page a
// picture with its PNG, thumbnails, the live view of a picture still arriving, and the
// page's own style and scripts. GET and HEAD only; every other path, and every name that
// is not a picture file the folder lists, is 404. It reads the folder and never changes
// it: a PNG that is missing beside a picture is made in memory.
class Gallery : public WebService {
 public:
  explicit Gallery(PictureFolder& folder);
  WebResponse respond(const WebRequest& request) override;
  // The pictures, newest first, those still arriving before all others.
  std::vector<PictureSummary> pictures();
  int liveFeeds() const { return *openFeeds_; }

 private:
  WebResponse route(const std::string& path, const WebRequest& request);
  WebResponse galleryPage(std::size_t page, bool fragment, const WebRequest& request);
  WebResponse chartPage(const std::string& name);
  WebResponse chartPng(const std::string& name, bool download, const WebRequest& request);
  WebResponse thumbnail(const std::string& name, const WebRequest& request);
  WebResponse liveFeed(const std::string& name);
  std::optional<FolderEntry> picture(const std::string& name);
  PictureSummary summarize(const FolderEntry& entry);
  std::optional<Bytes> besidePng(const FolderEntry& entry);
  std::optional<Bytes> madePng(const FolderEntry& entry);
  std::optional<Bytes> recall(const std::string& key);
  void remember(const std::string& key, const Bytes& bytes);

  PictureFolder& folder_;
  std::shared_ptr<std::atomic<int>> openFeeds_ = std::make_shared<std::atomic<int>>(0);
  // Summaries by name, each valid for the length and time it was made for.
  std::map<std::string, PictureSummary> summaries_;
  // The newest few images made, by name, length and time: the page of a picture asks
  // for its PNG again on every zoom-less reload.
  struct CachedImage {
    std::string key;
    Bytes bytes;
  };
  std::list<CachedImage> images_;
  std::size_t imageBytes_ = 0;
};

// Whether `name` is the name of a picture file: it ends in .PCC, letter case ignored.
bool isPictureName(const std::string& name);

}  // namespace vivo
