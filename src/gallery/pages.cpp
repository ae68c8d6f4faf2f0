/*
 * Builds the gallery's HTML as strings from picture summaries, without reading a file or keeping
 * state. The gallery page wraps the same list items that pictureListHtml gives alone, so a list
 * fetched again matches the one first served. File names pass through htmlEscape where they are
 * text and urlSegment where they are part of an address. What a script needs to know is left in
 * data attributes.
 */
#include "gallery/pages.h"

#include <cstdio>

#include "gallery/picture_access.h"
#include "gallery/web_text.h"

namespace vivo {

namespace {

// Escapes the title itself, so callers pass it raw; the script name goes in as it is and must be a
// plain file name under /assets/.
std::string head(const std::string& title, const char* script) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         htmlEscape(title) +
         "</title><link rel=\"stylesheet\" href=\"/assets/gallery.css\">"
         "<script src=\"/assets/" +
         script + "\" defer></script></head>\n";
}

// Units are steps of 1024: 1536 bytes give "1.5 kB", 1572864 give "1.5 MB".
std::string sizeText(std::uint64_t bytes) {
  char text[32];
  if (bytes >= 1024 * 1024)
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  else
    std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1024.0);
  return text;
}

// The words are shown to the reader and also serve as CSS classes of the list items, so a change
// here needs one in the style sheet.
const char* stateWord(PictureSummary::State state) {
  switch (state) {
    case PictureSummary::State::Arriving:
      return "arriving";
    case PictureSummary::State::Complete:
      return "complete";
    case PictureSummary::State::Incomplete:
      return "incomplete";
    case PictureSummary::State::Damaged:
      return "damaged";
  }
  return "damaged";
}

std::string linesText(std::size_t lines) {
  return std::to_string(lines) + (lines == 1 ? " line" : " lines");
}

// The time of a file in UTC; the page's script adds the local time beside it.
std::string timeHtml(std::int64_t modified) {
  // Cuts the RFC 3339 text by position: ten characters of date, the separator skipped, then eight
  // of time.
  std::string utc = utcText(modified);
  std::string shown = utc.substr(0, 10) + " " + utc.substr(11, 8) + " UTC";
  return "<time datetime=\"" + utc + "\">" + shown + "</time>";
}

// Changes whenever the file's length or time does, so a thumbnail's address changes with its
// picture and a browser does not show a cached older one. Length 2048 and time 100 give
// "2048-100".
std::string version(const FolderEntry& entry) {
  return std::to_string(entry.length) + "-" + std::to_string(entry.modified);
}

std::string itemHtml(const PictureSummary& p) {
  const std::string name = htmlEscape(p.entry.name);
  const std::string link = urlSegment(p.entry.name);
  const char* state = stateWord(p.state);
  // Lazy loading matters here, as a page can hold a thousand thumbnails.
  return std::string("<li class=\"picture ") + state + "\"><a href=\"/chart/" + link +
         "\"><img src=\"/thumb/" + link + "?v=" + version(p.entry) +
         "\" alt=\"\" loading=\"lazy\"><span class=\"name\">" + name +
         "</span></a><span class=\"state\">" + state + "</span>" + timeHtml(p.entry.modified) +
         "<span class=\"meta\">" + linesText(p.lines) + " · " + sizeText(p.entry.length) +
         "</span></li>\n";
}

// Pages count from 1, the newest: page 1 has no Newer link and the last page no Older one.
std::string pageLinks(std::size_t page, std::size_t pages) {
  std::string out = "<nav class=\"pages\">";
  if (page > 1) out += "<a href=\"/page/" + std::to_string(page - 1) + "\">Newer</a>";
  out += "<span>Page " + std::to_string(page) + " of " + std::to_string(pages) + "</span>";
  if (page < pages) out += "<a href=\"/page/" + std::to_string(page + 1) + "\">Older</a>";
  return out + "</nav>";
}

}  // namespace

std::string pictureListHtml(const std::vector<PictureSummary>& pictures, std::size_t first,
                            std::size_t count) {
  std::string out;
  for (std::size_t i = first; i < pictures.size() && i < first + count; ++i)
    out += itemHtml(pictures[i]);
  // Tests the whole collection, not this page's share: a page past the end gives an empty list
  // without the note.
  if (pictures.empty()) out = "<li class=\"empty\">No pictures in this folder yet.</li>\n";
  return out;
}

std::string galleryPageHtml(const std::vector<PictureSummary>& pictures, std::size_t page) {
  // Rounds up: 1000 pictures make 1 page, 1001 make 2. An empty folder is handled apart, because
  // size() - 1 would wrap around.
  const std::size_t pages = pictures.empty() ? 1 : (pictures.size() - 1) / PicturesPerPage + 1;
  std::string out = head("VIVOGRAPH gallery", "gallery.js");
  out += "<body class=\"gallery\"><header><h1>VIVOGRAPH</h1><p>" + std::to_string(pictures.size()) +
         (pictures.size() == 1 ? " picture" : " pictures") + "</p></header>\n<main>";
  out +=
      "<ul id=\"pictures\" class=\"pictures\" data-list=\"/list/" + std::to_string(page) + "\">\n";
  // The page must be at least 1; page 3 starts at index 2000.
  out += pictureListHtml(pictures, (page - 1) * PicturesPerPage, PicturesPerPage);
  out += "</ul>" + pageLinks(page, pages) + "</main></body></html>\n";
  return out;
}

std::string chartPageHtml(const PictureSummary& p) {
  const std::string name = htmlEscape(p.entry.name);
  const std::string link = urlSegment(p.entry.name);
  const bool arriving = p.state == PictureSummary::State::Arriving;
  std::string out = head(p.entry.name + " - VIVOGRAPH", "chart.js");
  out += "<body class=\"chart\"><header><a class=\"back\" href=\"/\">Gallery</a><h1>" + name +
         "</h1><p id=\"status\" class=\"status\">" +
         (arriving ? std::string("Receiving ") + name
                   : linesText(p.lines) + ", " + stateWord(p.state)) +
         "</p><p class=\"when\">" + timeHtml(p.entry.modified) + "</p>";
  out +=
      "<div class=\"tools\"><button id=\"zoom-out\" type=\"button\">-</button>"
      "<button id=\"zoom-fit\" type=\"button\">Fit</button>"
      "<button id=\"zoom-in\" type=\"button\">+</button><a id=\"download\" href=\"/download/" +
      link + "\"" + (arriving ? " hidden" : "") + ">Download PNG</a></div></header>\n";
  // The name is stored already encoded for use in an address. The stage is served empty, and
  // data-live tells a live view (1) from a finished picture (0).
  out += "<main id=\"viewport\" class=\"viewport\" data-name=\"" + link + "\" data-live=\"" +
         (arriving ? "1" : "0") + "\" data-version=\"" + version(p.entry) + "\" data-width=\"" +
         std::to_string(p.dotsPerLine) + "\" data-density=\"" + std::to_string(p.density) +
         "\"><div id=\"stage\" class=\"stage\"></div></main></body></html>\n";
  return out;
}

std::string notFoundHtml() {
  return head("Not found - VIVOGRAPH", "gallery.js") +
         "<body><main><h1>Not found</h1><p><a href=\"/\">The gallery</a></p></main></body>"
         "</html>\n";
}

}  // namespace vivo
