/*
 * Turns a screen model into something a person can look at: a PNG image of its dots or a framed
 * text of its character rows. Both only read the model.
 */
#include "platform/memory/dot_image.h"

#include <cstdio>
#include <vector>

#include "png/png_writer.h"

namespace vivo::memory {

bool writeDotPlanePng(const ScreenModel& model, const std::string& path) {
  PngHeader header;
  header.width = model.dotColumns();
  header.height = ScreenModel::DotHeight;
  header.bitDepth = 8;
  std::string png;
  PngString sink(png);
  PngRowWriter writer(sink);
  bool ok = writer.begin(header, PngCompression{});
  std::vector<std::uint8_t> row(static_cast<std::size_t>(header.width));
  for (int y = 0; ok && y < header.height; ++y) {
    for (int x = 0; x < header.width; ++x)
      row[static_cast<std::size_t>(x)] = model.dot(x, y) ? 255 : 0;
    ok = writer.writeRow(row.data());
  }
  // The image is completed in memory before the file is opened, so a failed encoding neither
  // creates nor truncates a file.
  if (!ok || !writer.finish()) return false;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
  // fclose comes first in the test so that it runs even after a short write; it can also report a
  // failure of bytes still buffered.
  return std::fclose(out) == 0 && written;
}

std::string screenAsText(const ScreenModel& model) {
  std::string text;
  for (int r = 1; r <= ScreenModel::Rows; ++r) {
    std::string row = model.rowText(r);
    for (char& c : row) {
      auto b = static_cast<unsigned char>(c);
      if (b == 219)
        c = '#';
      else if (b < 32 || b >= 127)
        c = '?';
    }
    char label[8];
    std::snprintf(label, sizeof label, "%2d|", r);
    text += label + row + "|\n";
  }
  return text;
}

}  // namespace vivo::memory
