/*
 * Works out picture file names and the line layout that a header's settings give.
 */
#include "picture_file/picture_file.h"

#include <cctype>

#include "settings/configuration.h"
#include "settings/line_geometry.h"

namespace vivo {

bool hasPictureExtension(std::string_view name) {
  // Without this check a shorter name would make size() - 4 wrap around and substr throw.
  if (name.size() < 4) return false;
  std::string_view tail = name.substr(name.size() - 4);
  return tail == ".PCC" || tail == ".pcc";
}

std::string pictureFileName(const std::string& base, std::optional<int> number) {
  return base + (number ? std::to_string(*number) : "") + PictureExtension;
}

std::string pngNameFor(const std::string& pictureName) {
  if (pictureName.size() >= 4) {
    std::string tail = pictureName.substr(pictureName.size() - 4);
    std::string stem = pictureName.substr(0, pictureName.size() - 4);
    if (tail == ".pcc") return stem + ".png";
    std::string upper = tail;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Mixed case counts here too: "sky.Pcc" gives "sky.PNG", though hasPictureExtension refuses
    // that name.
    if (upper == ".PCC") return stem + ".PNG";
  }
  return pictureName + ".PNG";
}

std::optional<LineLayout> layoutOfHeader(const Settings& header) {
  LineGeometry geometry;
  // Written as !(x >= 1) so that a NaN is refused as well; the upper limit keeps the cast to
  // size_t below in range.
  if (!computeLineGeometry(header.prtype(), header.graphics(), geometry) ||
      !(geometry.dotsPerLine >= 1) || geometry.dotsPerLine > 1e6f)
    return std::nullopt;
  return LineLayout{buildLineMarker(header), static_cast<std::size_t>(geometry.dotsPerLine)};
}

}  // namespace vivo
