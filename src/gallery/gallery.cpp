/*
 * Answers the web requests of the picture gallery from the files of one folder. respond checks the
 * method, hands the path to route and adds the common headers; route splits the path and calls the
 * handler for a page, list, asset, chart, image or live feed. Handlers look the file up anew for
 * each request, and its length and time decide whether a cached result still holds. summaries_
 * keeps what was read from the headers, images_ the PNGs made here, most recently used first. Both
 * change while requests are answered and no lock is taken, so calls on one Gallery must not
 * overlap.
 */
#include "gallery/gallery.h"

#include <algorithm>
#include <functional>

#include "gallery/live_feed.h"
#include "gallery/pages.h"
#include "gallery/picture_access.h"
#include "gallery/thumbnail.h"
#include "gallery/web_text.h"

namespace vivo {

namespace {

// The images kept for the next request: a few PNGs of charts and many thumbnails.
constexpr std::size_t MaxCachedImageBytes = 12u << 20;
// A limit on the count as well as the bytes, since recall searches the list one by one and
// thumbnails are small.
constexpr std::size_t MaxCachedImages = 512;

// Inline scripts and styles are not allowed by this policy, so the pages must load theirs from
// /assets/. `connect-src 'self'` covers the list refresh and the live feed.
const char* const SecurityPolicy =
    "default-src 'self'; img-src 'self' blob: data:; style-src 'self'; script-src 'self'; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

WebResponse answer(int status, std::string contentType, Bytes body) {
  WebResponse r;
  r.status = status;
  r.contentType = std::move(contentType);
  r.body = std::move(body);
  return r;
}

WebResponse html(Bytes body) {
  return answer(200, "text/html; charset=utf-8", std::move(body));
}

WebResponse notFound() {
  return answer(404, "text/html; charset=utf-8", notFoundHtml());
}

// The tag changes with the file's length or time, and `kind` keeps a chart and its thumbnail
// apart: kind "png", length 5000 and time 1700 give "png-5000-1700", the quotes included. The name
// is not part of it, so cache keys add it.
std::string entityTag(const FolderEntry& entry, const char* kind) {
  return "\"" + std::string(kind) + "-" + std::to_string(entry.length) + "-" +
         std::to_string(entry.modified) + "\"";
}

// The answer for an image that the client may already hold.
WebResponse image(Bytes png, const std::string& tag, const WebRequest& request) {
  WebResponse r = answer(200, "image/png", std::move(png));
  if (!request.ifNoneMatch.empty() && request.ifNoneMatch == tag) {
    // A 304 carries no body, but still gets the tag and the caching rule below. `no-cache` lets a
    // browser keep the image as long as it asks again before each use.
    r.status = 304;
    r.body.clear();
  }
  r.headers.emplace_back("ETag", tag);
  r.headers.emplace_back("Cache-Control", "no-cache");
  return r;
}

std::string lowerCase(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The page number of "/page/N", or 0 for anything else.
std::size_t pageNumber(const std::string& text) {
  // At most six digits keep stoul within range, so it cannot throw. "12" gives 12; "", "-1",
  // "1234567" and "0" all end as 0, which route answers with 404.
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return static_cast<std::size_t>(std::stoul(text));
}

bool newerFirst(const PictureSummary& a, const PictureSummary& b) {
  bool aLive = a.state == PictureSummary::State::Arriving;
  bool bLive = b.state == PictureSummary::State::Arriving;
  if (aLive != bLive) return aLive;
  if (a.entry.modified != b.entry.modified) return a.entry.modified > b.entry.modified;
  // The name settles ties, so files of the same time keep their order from one refresh to the next
  // and the list's tag does not change for nothing.
  return a.entry.name < b.entry.name;
}

// Reads up to `most` bytes of a file.
Bytes readUpTo(FolderFile& file, std::size_t most) {
  Bytes out;
  // One read may return less than was asked for, so only an empty part counts as the end. Each
  // request is for at most 1 MiB.
  while (out.size() < most) {
    Bytes part = file.read(std::min<std::size_t>(most - out.size(), 1 << 20));
    if (part.empty()) break;
    out += part;
  }
  return out;
}

// A file name for the download that any browser and file system takes as it is.
std::string downloadName(const std::string& name) {
  // Quotes, spaces and line breaks become underscores, as the name goes inside a quoted header
  // value: "MAP 1.PNG" gives "MAP_1.PNG".
  std::string out;
  for (char c : name)
    out += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ? c : '_';
  return out;
}

}  // namespace

bool isPictureName(const std::string& name) {
  // Something must stand before the extension: "A.pcc" passes, ".pcc" alone does not. The case of
  // the extension does not matter.
  return name.size() > 4 && lowerCase(name.substr(name.size() - 4)) == ".pcc";
}

Gallery::Gallery(PictureFolder& folder) : folder_(folder) {}

WebResponse Gallery::respond(const WebRequest& request) {
  WebResponse r;
  if (request.method != "GET" && request.method != "HEAD") {
    r = answer(405, "text/plain; charset=utf-8", "Only GET and HEAD are answered here.\n");
    r.headers.emplace_back("Allow", "GET, HEAD");
  } else {
    try {
      r = route(request.path, request);
    } catch (const DeviceFailure&) {
      // A file that went away or failed to read between the look and the read.
      r = notFound();
    }
    // HEAD takes the same route as GET, so its headers agree, but an endless feed must not be sent
    // for it.
    if (request.method == "HEAD") r.stream.reset();
  }
  r.headers.emplace_back("Content-Security-Policy", SecurityPolicy);
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("Referrer-Policy", "no-referrer");
  return r;
}

WebResponse Gallery::route(const std::string& path, const WebRequest& request) {
  if (path == "/") return galleryPage(1, false, request);
  // The search starts after the leading slash: "/chart/MAP1.PCC" splits into "chart" and
  // "MAP1.PCC". A path with no second slash has no handler.
  const auto slash = path.find('/', 1);
  if (slash == std::string::npos) return notFound();
  const std::string kind = path.substr(1, slash - 1);
  const std::string rest = path.substr(slash + 1);
  if (kind == "page" || kind == "list") {
    std::size_t page = pageNumber(rest);
    if (page == 0) return notFound();
    return galleryPage(page, kind == "list", request);
  }
  if (kind == "assets") {
    Asset asset = pageAsset(rest);
    if (asset.body.empty()) return notFound();
    WebResponse r = answer(200, std::string(asset.contentType), Bytes(asset.body));
    r.headers.emplace_back("Cache-Control", "no-cache");
    return r;
  }
  // Decoding comes after the split, so an encoded slash inside a name cannot shift the border
  // between the two parts.
  std::optional<std::string> name = urlDecode(rest);
  if (!name || !isPictureName(*name)) return notFound();
  if (kind == "chart") return chartPage(*name);
  if (kind == "png" || kind == "download") return chartPng(*name, kind == "download", request);
  if (kind == "thumb") return thumbnail(*name, request);
  if (kind == "live") return liveFeed(*name);
  return notFound();
}

std::optional<FolderEntry> Gallery::picture(const std::string& name) {
  if (!isPictureName(name)) return std::nullopt;
  return folder_.entry(name);
}

PictureSummary Gallery::summarize(const FolderEntry& entry) {
  // A kept summary holds only while length, time and beingWritten all agree. The last one matters
  // when writing ends without a further change in length: the picture must then stop showing as
  // Arriving.
  auto known = summaries_.find(entry.name);
  if (known != summaries_.end() && known->second.entry.length == entry.length &&
      known->second.entry.modified == entry.modified &&
      known->second.entry.beingWritten == entry.beingWritten)
    return known->second;
  PictureSummary s;
  s.entry = entry;
  std::unique_ptr<FolderFile> file = folder_.openRead(entry.name);
  if (!file) return s;
  GrowingPicture reader(std::move(file));
  if (reader.readHeader() == HeaderRead::Read) {
    const PictureHeader& h = reader.header();
    // The min keeps the unsigned subtraction from wrapping when a file is shorter than its header
    // claims: length 10 and headerBytes 16 give a body of 0.
    const std::uint64_t body = entry.length - std::min<std::uint64_t>(entry.length, h.headerBytes);
    s.lines = static_cast<std::size_t>(body / h.lineLength());
    s.dotsPerLine = h.dotsPerLine;
    s.density = horizontalDensity(h.settings).value_or(72);
    // Being written comes before all else. A finished file is Complete if it has at least one
    // line, no part of a line left over and `dataEnd` unset: a body of 1000 with lines of 200
    // gives 5 lines and no rest, a body of 1100 has 100 over and is Incomplete.
    s.state = entry.beingWritten ? PictureSummary::State::Arriving
              : s.lines > 0 && body % h.lineLength() == 0 && !h.dataEnd
                  ? PictureSummary::State::Complete
                  : PictureSummary::State::Incomplete;
  } else if (entry.beingWritten) {
    s.state = PictureSummary::State::Arriving;
  }
  summaries_[entry.name] = s;
  return s;
}

std::vector<PictureSummary> Gallery::pictures() {
  std::vector<FolderEntry> entries = folder_.entries("*.PCC");
  std::vector<PictureSummary> out;
  out.reserve(entries.size());
  // Filled beside the old map, since summarize still looks up earlier summaries there during the
  // loop. The swap afterwards drops those of deleted files.
  std::map<std::string, PictureSummary> kept;
  for (const FolderEntry& e : entries) {
    if (!isPictureName(e.name)) continue;
    out.push_back(summarize(e));
    kept[e.name] = out.back();
  }
  // Only the files still there keep their summaries.
  summaries_.swap(kept);
  std::sort(out.begin(), out.end(), newerFirst);
  return out;
}

WebResponse Gallery::galleryPage(std::size_t page, bool fragment, const WebRequest& request) {
  std::vector<PictureSummary> all = pictures();
  // Rounds up, and an empty folder still has its page 1. With exactly PicturesPerPage pictures
  // there is one page, with one more there are two.
  const std::size_t pages = all.empty() ? 1 : (all.size() - 1) / PicturesPerPage + 1;
  if (page > pages) return notFound();
  if (!fragment) return html(galleryPageHtml(all, page));
  WebResponse r = html(pictureListHtml(all, (page - 1) * PicturesPerPage, PicturesPerPage));
  // Hashing the finished HTML catches any visible change, in whatever field. The list is built
  // either way; a match saves the transfer. std::hash need not give the same value in another run
  // of the program, after which a client may fetch the list once more.
  const std::string tag = "\"list-" + std::to_string(std::hash<std::string>{}(r.body)) + "\"";
  if (request.ifNoneMatch == tag) {
    r.status = 304;
    r.body.clear();
  }
  r.headers.emplace_back("ETag", tag);
  r.headers.emplace_back("Cache-Control", "no-cache");
  return r;
}

WebResponse Gallery::chartPage(const std::string& name) {
  std::optional<FolderEntry> entry = picture(name);
  if (!entry) return notFound();
  return html(chartPageHtml(summarize(*entry)));
}

std::optional<Bytes> Gallery::besidePng(const FolderEntry& entry) {
  std::optional<FolderEntry> beside = folder_.entry(pngBesideName(entry.name));
  // A PNG still being written, older than the picture or too large is passed over, and chartPng
  // goes on to the cache or makes its own.
  if (beside && !beside->beingWritten && beside->modified >= entry.modified &&
      beside->length <= MaxPictureBytes) {
    if (std::unique_ptr<FolderFile> file = folder_.openRead(beside->name)) {
      Bytes png = readUpTo(*file, MaxPictureBytes);
      // The eight bytes every PNG starts with; a file that merely has the right name is not sent
      // as an image.
      if (png.rfind("\x89PNG\r\n\x1a\n", 0) == 0) return png;
    }
  }
  return std::nullopt;
}

std::optional<Bytes> Gallery::madePng(const FolderEntry& entry) {
  // A file whose header cannot be read is never read whole (a large file of anything
  // else, say).
  GrowingPicture header(folder_.openRead(entry.name));
  // hasFile comes first because openRead can give no file, and the header must not be read then.
  if (!header.hasFile() || header.readHeader() != HeaderRead::Read) return std::nullopt;
  // Opened a second time because the header reader owns the first file, and picturePng needs the
  // bytes from the start.
  std::unique_ptr<FolderFile> file = folder_.openRead(entry.name);
  if (!file) return std::nullopt;
  Bytes bytes = readUpTo(*file, MaxPictureBytes);
  std::size_t lines = 0;
  return picturePng(bytes, entry.name, entry.modified, lines);
}

std::optional<Bytes> Gallery::recall(const std::string& key) {
  for (auto i = images_.begin(); i != images_.end(); ++i)
    if (i->key == key) {
      // splice moves the entry to the front without copying the image, which keeps the least
      // recently used one at the back for remember to drop.
      images_.splice(images_.begin(), images_, i);
      return images_.front().bytes;
    }
  return std::nullopt;
}

void Gallery::remember(const std::string& key, const Bytes& bytes) {
  // One image may take a quarter of the limit, 3 MiB of 12, so that a single large chart does not
  // push out all the thumbnails. A larger one is still sent, but made again next time.
  if (bytes.size() > MaxCachedImageBytes / 4) return;
  // The key is not searched for here: callers come only after recall found nothing, and a second
  // entry under one key would count its bytes twice.
  images_.push_front({key, bytes});
  imageBytes_ += bytes.size();
  // Drops from the back until both limits hold. The new image at the front stays, since alone it
  // is within both.
  while (imageBytes_ > MaxCachedImageBytes || images_.size() > MaxCachedImages) {
    imageBytes_ -= images_.back().bytes.size();
    images_.pop_back();
  }
}

WebResponse Gallery::chartPng(const std::string& name, bool download, const WebRequest& request) {
  std::optional<FolderEntry> entry = picture(name);
  if (!entry) return notFound();
  const std::string tag = entityTag(*entry, "png");
  // The PNG beside the picture when it is at least as new; otherwise one made here.
  std::optional<Bytes> png = besidePng(*entry);
  // The key holds the length and time, so a changed picture misses its old image, which ages out
  // at the back of the list.
  if (!png) png = recall(tag + name);
  if (!png) {
    png = madePng(*entry);
    if (!png) return answer(404, "text/plain; charset=utf-8", "No picture lines in this file.\n");
    remember(tag + name, *png);
  }
  WebResponse r = image(std::move(*png), tag, request);
  // Both paths give the same image and tag; this header makes the browser save it instead of
  // showing it.
  if (download)
    r.headers.emplace_back("Content-Disposition",
                           "attachment; filename=\"" + downloadName(pngBesideName(name)) + "\"");
  return r;
}

WebResponse Gallery::thumbnail(const std::string& name, const WebRequest& request) {
  std::optional<FolderEntry> entry = picture(name);
  if (!entry) return notFound();
  const std::string tag = entityTag(*entry, "thumb");
  // Tried before the file is opened, so a gallery full of known thumbnails needs no picture data
  // read.
  if (std::optional<Bytes> known = recall(tag + name))
    return image(std::move(*known), tag, request);
  std::unique_ptr<FolderFile> file = folder_.openRead(name);
  if (!file) return notFound();
  GrowingPicture reader(std::move(file));
  std::optional<Bytes> png;
  if (reader.readHeader() == HeaderRead::Read) png = makeThumbnail(reader, entry->length);
  // A plain light grey image, one byte for each of 64 * 48 dots, where no thumbnail can be made.
  // It is cached like the others and gives way once the file's length or time changes.
  if (!png) png = encodeGreyPng(std::vector<std::uint8_t>(64 * 48, 0xE0), 64, 48);
  remember(tag + name, *png);
  return image(std::move(*png), tag, request);
}

WebResponse Gallery::liveFeed(const std::string& name) {
  if (!picture(name)) return notFound();
  // The count is shared with the feeds, which get openFeeds_ below. The chart script meets this
  // 503 by waiting 5 seconds, the same time as Retry-After names.
  if (*openFeeds_ >= MaxLiveFeeds) {
    WebResponse r = answer(503, "text/plain; charset=utf-8", "Too many live views are open.\n");
    r.headers.emplace_back("Retry-After", "5");
    return r;
  }
  std::unique_ptr<FolderFile> file = folder_.openRead(name);
  if (!file) return notFound();
  WebResponse r = answer(200, "text/event-stream", {});
  r.headers.emplace_back("Cache-Control", "no-cache");
  // The body stays empty and the events come from the stream, which takes over the open file.
  r.stream = std::make_unique<LiveFeed>(std::move(file), name, openFeeds_);
  return r;
}

}  // namespace vivo
