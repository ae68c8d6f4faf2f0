#include "gallery/picture_access.h"

#include "base/byte_input.h"
#include "base/bytes.h"
#include "picture_file/picture_file.h"
#include "pictures/png_export.h"

namespace vivo {

std::size_t pictureHeaderLimit() {
  return 16 * (MaxStringLength + 8);
}

HeaderRead readPictureHeader(std::string_view start, PictureHeader& header) {
  ByteInput input(start);
  ReadableData data(input);
  try {
    header.settings = readSettingsBlock(data);
  } catch (const DeviceFailure& f) {
    // A header that ends with the bytes may still be growing; a byte 26 or an
    // over-long item inside it never can.
    bool ended = start.find('\x1a') != std::string_view::npos;
    bool tooLong = f.code == failure::OutOfStringSpace;
    return ended || tooLong || start.size() >= pictureHeaderLimit() ? HeaderRead::Damaged
                                                                    : HeaderRead::Short;
  }
  std::optional<LineLayout> layout = layoutOfHeader(header.settings);
  if (!layout) return HeaderRead::Damaged;
  header.dotsPerLine = layout->dotsPerLine;
  header.lineMarker = layout->marker;
  // What the reader gives after the header is the rest of the readable data in `start`.
  std::size_t readable = start.find('\x1a');
  Bytes rest = data.read(start.size());
  if (readable == std::string_view::npos) {
    header.headerBytes = start.size() - rest.size();
    header.dataEnd.reset();
  } else {
    header.headerBytes = readable - rest.size();
    header.dataEnd = readable;
  }
  return HeaderRead::Read;
}

std::optional<int> horizontalDensity(const Settings& header) {
  return graphicsModeDensity(header.graphics());
}

std::optional<Bytes> picturePng(std::string_view fileBytes, const std::string& name,
                                std::int64_t modified, std::size_t& lines) {
  PngExport made = exportPicturePng(fileBytes, std::nullopt, PngTexts{name, modified});
  lines = made.lines;
  if (made.problem != PictureProblem::None) return std::nullopt;
  return std::move(made.png);
}

std::string pngBesideName(const std::string& pictureName) {
  return pngNameFor(pictureName);
}

std::string utcText(std::int64_t secondsUtc) {
  return rfc3339(secondsUtc);
}

}  // namespace vivo
