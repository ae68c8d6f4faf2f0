#include "platform/memory/dot_image.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace vivo::memory {

bool writeDotPlanePng(const ScreenModel& model, const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  int width = model.dotColumns();
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), ScreenModel::DotHeight, 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(width));
  for (int y = 0; y < ScreenModel::DotHeight; ++y) {
    for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = model.dot(x, y) ? 255 : 0;
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(out) == 0;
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
