#pragma once

// An independent reading of PNG files for the tests: libpng's reading side, apart from
// the program's encoder. Gives every pixel as 0 (black) or 1 (white), the header facts,
// the pHYs chunk and the tEXt chunks.

#include <png.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vivo::testing {

struct DecodedPng {
  bool ok = false;
  std::string error;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  int colorType = -1;
  std::optional<std::uint32_t> xPerMetre;
  std::optional<std::uint32_t> yPerMetre;
  int unit = -1;
  std::map<std::string, std::string> texts;
  std::vector<std::uint8_t> pixels;  // width * height, 0 black, 1 white
  bool white(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x] != 0; }
};

namespace png_reader_detail {
struct Source {
  const std::string* bytes;
  std::size_t pos;
};
inline void readFrom(png_structp png, png_bytep out, png_size_t length) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  if (s->pos + length > s->bytes->size()) png_error(png, "read past the end");
  std::copy_n(s->bytes->data() + s->pos, length, reinterpret_cast<char*>(out));
  s->pos += length;
}
inline void onError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  png_longjmp(png, 1);
}
inline void onWarning(png_structp, png_const_charp) {}
}  // namespace png_reader_detail

inline DecodedPng decodePng(const std::string& bytes) {
  using namespace png_reader_detail;
  DecodedPng d;
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8)) {
    d.error = "no PNG signature";
    return d;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d.error, onError, onWarning);
  png_infop info = png_create_info_struct(png);
  Source source{&bytes, 0};
  std::vector<std::vector<std::uint8_t>> rows;
  std::vector<png_bytep> pointers;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    d.ok = false;
    return d;
  }
  png_set_read_fn(png, &source, readFrom);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, info);
  d.width = png_get_image_width(png, info);
  d.height = png_get_image_height(png, info);
  d.bitDepth = png_get_bit_depth(png, info);
  d.colorType = png_get_color_type(png, info);
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit)) {
    d.xPerMetre = x;
    d.yPerMetre = y;
    d.unit = unit;
  }
  // One byte a pixel, 0 or 1.
  if (d.bitDepth < 8) png_set_packing(png);
  png_read_update_info(png, info);
  rows.assign(d.height, std::vector<std::uint8_t>(png_get_rowbytes(png, info)));
  for (auto& r : rows) pointers.push_back(r.data());
  png_read_image(png, pointers.data());
  png_read_end(png, info);
  png_textp text = nullptr;
  int count = png_get_text(png, info, &text, nullptr);
  for (int i = 0; i < count; ++i)
    d.texts[text[i].key] = std::string(text[i].text, text[i].text_length);
  png_destroy_read_struct(&png, &info, nullptr);
  d.pixels.resize(static_cast<std::size_t>(d.width) * d.height);
  for (std::uint32_t r = 0; r < d.height; ++r)
    for (std::uint32_t c = 0; c < d.width; ++c) d.pixels[r * d.width + c] = rows[r][c] ? 1 : 0;
  d.ok = true;
  return d;
}

// A PNG of any colour type as 8-bit RGBA, with the facts of its colours: for the kitty
// images, whose palette holds a transparent entry.
struct RgbaPng {
  bool ok = false;
  std::string error;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  int colorType = -1;
  int paletteSize = 0;
  std::vector<std::uint8_t> transparency;  // the tRNS chunk's alpha values of a palette
  std::vector<std::uint8_t> rgba;          // width * height * 4
  const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
    return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  }
};

inline RgbaPng decodePngRgba(const std::string& bytes) {
  using namespace png_reader_detail;
  RgbaPng d;
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8)) {
    d.error = "no PNG signature";
    return d;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d.error, onError, onWarning);
  png_infop info = png_create_info_struct(png);
  Source source{&bytes, 0};
  std::vector<png_bytep> pointers;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    d.ok = false;
    return d;
  }
  png_set_read_fn(png, &source, readFrom);
  png_read_info(png, info);
  d.width = png_get_image_width(png, info);
  d.height = png_get_image_height(png, info);
  d.bitDepth = png_get_bit_depth(png, info);
  d.colorType = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  if (png_get_PLTE(png, info, &palette, &d.paletteSize) == 0) d.paletteSize = 0;
  png_bytep alpha = nullptr;
  int alphas = 0;
  if (png_get_tRNS(png, info, &alpha, &alphas, nullptr) && alpha)
    d.transparency.assign(alpha, alpha + alphas);
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  d.rgba.resize(static_cast<std::size_t>(d.width) * d.height * 4);
  for (std::uint32_t r = 0; r < d.height; ++r)
    pointers.push_back(&d.rgba[static_cast<std::size_t>(r) * d.width * 4]);
  png_read_image(png, pointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  d.ok = true;
  return d;
}

// The picture a PNG of picture lines must show: for line l and graphics byte x, pixel
// (x, 8l + k) is dark when bit 7 - k of the byte is set.
inline std::vector<std::uint8_t> expectedPixels(const std::vector<std::string>& graphicsLines,
                                                std::size_t width) {
  std::vector<std::uint8_t> px(width * graphicsLines.size() * 8, 1);
  for (std::size_t l = 0; l < graphicsLines.size(); ++l)
    for (std::size_t xx = 0; xx < width && xx < graphicsLines[l].size(); ++xx)
      for (int k = 0; k < 8; ++k)
        if (static_cast<unsigned char>(graphicsLines[l][xx]) & (0x80 >> k))
          px[(l * 8 + static_cast<std::size_t>(k)) * width + xx] = 0;
  return px;
}

}  // namespace vivo::testing
