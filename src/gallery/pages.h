#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gallery/gallery.h"

namespace vivo {

// The pictures of one page of the gallery as the items of its list (the part that the
// page's script fetches again to stay current).
std::string pictureListHtml(const std::vector<PictureSummary>& pictures, std::size_t first,
                            std::size_t count);
// The whole gallery page: the list, and links to the pages before and after it.
std::string galleryPageHtml(const std::vector<PictureSummary>& pictures, std::size_t page);
// The page of one picture: its PNG, or its live view while it arrives.
std::string chartPageHtml(const PictureSummary& picture);
std::string notFoundHtml();

// The page's own files: the style sheet and the scripts. Empty for any other name.
struct Asset {
  std::string_view contentType;
  std::string_view body;
};
Asset pageAsset(std::string_view name);

}  // namespace vivo
