/*
 * Plays the receiving end of a terminal: a byte string is walked from start to end, and its
 * sequences and characters change a grid of glyphs, a grid of backgrounds, a grid of sixel pixels
 * and a map of kitty images. The handlers share the cursor, the scroll region and the background
 * in force, so the same bytes give another screen after other output. Sixel dots are painted into
 * the pixel grid at once, while kitty images stay whole and are combined when a test asks for
 * them. Sequences that are not handled are noted for the test to find. A kitty transmission may be
 * spread over several chunks, whose keys and payload are kept between them.
 */
#include "platform/mini_terminal.h"

#include <png.h>

#include <algorithm>

#include "support/kitty_commands.h"

namespace vivo::testing {

// The grids are sized from members declared before them in the class, so that order of declaration
// matters. With the default cell size of 0 the pixel grid is empty and the loops over a cell's
// pixels do nothing.
MiniTerminal::MiniTerminal(int columns, int rows, int cellWidth, int cellHeight)
    : columns_(columns),
      rows_(rows),
      cellWidth_(cellWidth),
      cellHeight_(cellHeight),
      pixelWidth_(columns * cellWidth),
      pixelHeight_(rows * cellHeight),
      cells_(static_cast<std::size_t>(columns * rows), U' '),
      backgrounds_(static_cast<std::size_t>(columns * rows), 0),
      pixels_(static_cast<std::size_t>(pixelWidth_ * pixelHeight_), -1),
      bottom_(rows - 1) {}

// Encodes the glyphs in one to three bytes: U+28FF becomes E2 A3 BF. Trailing spaces are kept, so
// a byte position equals a column up to the first glyph that is not ASCII.
std::string MiniTerminal::rowText(int row) const {
  std::string out;
  for (int c = 0; c < columns_; ++c) {
    char32_t ch = glyph(row, c);
    if (ch < 0x80) {
      out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
      out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
      out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
  }
  return out;
}

// Sets the cell's sixel pixels back to -1, "never painted". Kitty images are held apart and are
// not touched.
void MiniTerminal::eraseCellPixels(int row, int column) {
  for (int y = row * cellHeight_; y < (row + 1) * cellHeight_; ++y)
    for (int x = column * cellWidth_; x < (column + 1) * cellWidth_; ++x)
      pixels_[static_cast<std::size_t>(y * pixelWidth_ + x)] = -1;
}

void MiniTerminal::put(char32_t c) {
  // The renderer switches automatic wrap off: the last column is overwritten.
  int column = std::min(column_, columns_ - 1);
  cells_[index(row_, column)] = c;
  backgrounds_[index(row_, column)] = background_;
  eraseCellPixels(row_, column);
  // The cursor stops at the last column, so further characters replace the one there until
  // something moves it.
  if (column_ < columns_ - 1) ++column_;
}

// On the region's bottom row the content scrolls and the cursor stays; on other rows the cursor
// goes down, except on the screen's last row, where nothing happens. The column is kept, since a
// carriage return is a separate byte.
void MiniTerminal::lineFeed() {
  if (row_ == bottom_) {
    // Images inside the scroll region move with its lines; one that leaves it is gone.
    for (auto it = images_.begin(); it != images_.end();) {
      Image& im = it->second;
      bool inside = im.row >= top_ && im.row <= bottom_;
      // The row is lowered only for an image inside the region, judged by its top left cell and
      // not by its height. With top_ 0, an image at row 0 goes to -1 and is erased.
      if (inside && --im.row < top_) {
        it = images_.erase(it);
        continue;
      }
      ++it;
    }
    // Margins that span the whole width take the path below, which moves the sixel pixels too.
    if (marginsMode_ && (left_ > 0 || right_ < columns_ - 1)) {
      // Left and right margins: only the cells between them move (text only: the renderer
      // scrolls so only where its pictures are characters).
      const int width = right_ - left_ + 1;
      // Rows are copied from the top down, so that each is read before it is overwritten.
      for (int r = top_; r < bottom_; ++r) {
        std::copy_n(&cells_[index(r + 1, left_)], width, &cells_[index(r, left_)]);
        std::copy_n(&backgrounds_[index(r + 1, left_)], width, &backgrounds_[index(r, left_)]);
      }
      std::fill_n(&cells_[index(bottom_, left_)], width, U' ');
      std::fill_n(&backgrounds_[index(bottom_, left_)], width, background_);
      return;
    }
    for (int r = top_; r < bottom_; ++r) {
      std::copy_n(&cells_[index(r + 1, 0)], columns_, &cells_[index(r, 0)]);
      std::copy_n(&backgrounds_[index(r + 1, 0)], columns_, &backgrounds_[index(r, 0)]);
    }
    std::fill_n(&cells_[index(bottom_, 0)], columns_, U' ');
    std::fill_n(&backgrounds_[index(bottom_, 0)], columns_, background_);
    // Pixels move up by one cell height. With cells 20 pixels high and a region of rows 0 to 23, y
    // runs from 0 to 459 and reads rows 20 to 479; the bottom cell row is then cleared.
    for (int y = top_ * cellHeight_; y < bottom_ * cellHeight_; ++y)
      std::copy_n(&pixels_[static_cast<std::size_t>((y + cellHeight_) * pixelWidth_)], pixelWidth_,
                  &pixels_[static_cast<std::size_t>(y * pixelWidth_)]);
    for (int c = 0; c < columns_; ++c) eraseCellPixels(bottom_, c);
  } else if (row_ < rows_ - 1) {
    ++row_;
  }
}

// Splits the parameters at semicolons into numbers, then acts on the final character. What a case
// does not take breaks out of the switch and is noted as unknown.
void MiniTerminal::csi(std::string_view params, char final) {
  bool priv = !params.empty() && params[0] == '?';
  if (priv) params.remove_prefix(1);
  std::vector<int> n;
  int value = 0;
  bool any = false;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      // An empty parameter is stored as 0: ";5" gives 0 and 5.
      n.push_back(any ? value : 0);
      value = 0;
      any = false;
    }
  }
  // The last number has no semicolon after it. Pushing it here also means n has at least one
  // element, on which the uses of n[0] below rely.
  n.push_back(any ? value : 0);
  // A parameter that is missing or 0 takes the fallback, so "H" alone goes to the top left as
  // "1;1H" does.
  auto arg = [&](std::size_t i, int fallback) {
    return i < n.size() && n[i] > 0 ? n[i] : fallback;
  };
  if (priv && (final == 'h' || final == 'l')) {
    if (n[0] == 25) cursorVisible_ = final == 'h';
    if (n[0] == 69) {
      // Left and right margins on or off; off, they are the whole width again.
      marginsMode_ = final == 'h';
      left_ = 0;
      right_ = columns_ - 1;
    }
    return;  // 7 (wrap) and 2026 (synchronized output) change nothing here
  }
  switch (final) {
    case 'H':
      // Positions are sent counted from 1 and kept counted from 0: "3;10H" sets row 2 and column
      // 9.
      row_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1);
      column_ = std::clamp(arg(1, 1) - 1, 0, columns_ - 1);
      return;
    case 'C':
      column_ = std::min(column_ + arg(0, 1), columns_ - 1);
      return;
    case 'D':
      column_ = std::max(column_ - arg(0, 1), 0);
      return;
    case 'K':
      // Erase to the end of the row (the only kind the renderer sends); the cursor stays.
      if (n[0] == 0) {
        for (int c = column_; c < columns_; ++c) {
          cells_[index(row_, c)] = U' ';
          backgrounds_[index(row_, c)] = background_;
          eraseCellPixels(row_, c);
        }
        return;
      }
      break;
    case 'J':
      if (n[0] == 2) {
        // Clearing leaves kitty images alone, as some terminals do; the renderer deletes them.
        std::fill(cells_.begin(), cells_.end(), U' ');
        std::fill(backgrounds_.begin(), backgrounds_.end(), background_);
        std::fill(pixels_.begin(), pixels_.end(), -1);
        return;
      }
      break;
    case 's':
      if (marginsMode_ && !priv) {
        left_ = std::clamp(arg(0, 1) - 1, 0, columns_ - 1);
        // The right margin is held at or beyond the left one, so a scroll between them moves at
        // least one column.
        right_ = std::clamp(arg(1, columns_) - 1, left_, columns_ - 1);
        row_ = column_ = 0;
        return;
      }
      break;
    case 'r':
      // "3;30r" makes rows 2 to 29 the region. Setting it also sends the cursor home, so a caller
      // has to place the cursor again.
      top_ = arg(0, 1) - 1;
      bottom_ = arg(1, rows_) - 1;
      row_ = column_ = 0;
      return;
    case 'm':
      // The renderer's two styles: 0 the defaults, 0;37;40 the screen's white on black.
      background_ = std::find(n.begin(), n.end(), 40) != n.end() ? 1 : 0;
      return;
    case 't':
      // The window title stack: 22 keeps the title, 23 brings the kept one back.
      if (n[0] == 22) {
        titles_.push_back(title_);
        return;
      }
      if (n[0] == 23 && !titles_.empty()) {
        title_ = titles_.back();
        titles_.pop_back();
        return;
      }
      break;
    default:
      break;
  }
  // The text lacks the '?' of a private sequence, which was cut off above.
  unknown_.push_back("CSI " + std::string(params) + final);
}

// Paints a sixel picture with its top left corner at the cursor's cell and returns the position
// after its end. The cursor does not move.
std::size_t MiniTerminal::sixel(std::string_view d, std::size_t pos) {
  // Parameters up to 'q', then the picture up to ESC backslash.
  while (pos < d.size() && d[pos] != 'q') ++pos;
  ++pos;
  int x0 = column_ * cellWidth_, y0 = row_ * cellHeight_;
  int x = 0, band = 0, colour = 0;
  auto number = [&]() {
    int v = 0;
    while (pos < d.size() && d[pos] >= '0' && d[pos] <= '9') v = v * 10 + (d[pos++] - '0');
    return v;
  };
  auto paint = [&](int count, char c) {
    // A data character less 63 is a mask of six dots, the lowest bit at the top: '@' paints the
    // top dot and '~' all six. Dots whose bit is 0 keep what was there.
    int mask = c - 63;
    for (int i = 0; i < count; ++i, ++x)
      for (int k = 0; k < 6; ++k)
        if (mask & (1 << k)) {
          int px = x0 + x, py = y0 + band * 6 + k;
          // Dots beyond the right or bottom edge are dropped, while x goes on counting.
          if (px < pixelWidth_ && py < pixelHeight_)
            pixels_[static_cast<std::size_t>(py * pixelWidth_ + px)] = colour;
        }
  };
  while (pos < d.size()) {
    char c = d[pos];
    if (c == '\x1b') return pos + 2;
    if (c == '"') {
      ++pos;
      while (pos < d.size() && ((d[pos] >= '0' && d[pos] <= '9') || d[pos] == ';')) ++pos;
    } else if (c == '#') {
      ++pos;
      // The register number itself becomes the pixel's value, so the 0 and 1 that tests read are
      // register numbers. The components of a colour definition are read past and not kept.
      colour = number();
      while (pos < d.size() && d[pos] == ';') {
        ++pos;
        number();
      }
    } else if (c == '!') {
      ++pos;
      int count = number();
      // A repeat: "!5~" paints five columns of six dots.
      paint(count, d[pos++]);
    } else if (c == '$') {
      // Back to the left edge in the same band, so that another colour can be laid over it; '-'
      // goes on to the band six pixels lower.
      x = 0;
      ++pos;
    } else if (c == '-') {
      x = 0;
      ++band;
      ++pos;
    } else if (c >= 63 && c <= 126) {
      paint(1, c);
      ++pos;
    } else {
      ++pos;
    }
  }
  return pos;
}

int MiniTerminal::kittyPixel(int x, int y) const {
  // As kittyRaster, for one pixel.
  std::vector<const Image*> order = kittyOrder();
  int shown = -1, layer = 0;
  for (const Image* im : order) {
    int ix = x - im->column * cellWidth_ - im->xOffset,
        iy = y - im->row * cellHeight_ - im->yOffset;
    if (ix < 0 || iy < 0 || ix >= im->width || iy >= im->height) continue;
    int colour = kittyColour(*im, ix, iy);
    // A clash gives 2 within one z index, and a higher one replaces it: black and then white at z
    // 0 give 2, and white at z 1 over them gives 1. kittyRaster must keep the same rule.
    if (shown != -1 && layer == im->z && shown != colour) colour = 2;
    shown = colour;
    layer = im->z;
  }
  return shown;
}

// The pointers lead into images_, so they hold only until an image is erased. Images of equal z
// index stay in the order of their ids.
std::vector<const MiniTerminal::Image*> MiniTerminal::kittyOrder() const {
  std::vector<const Image*> order;
  for (const auto& [id, im] : images_) order.push_back(&im);
  std::stable_sort(order.begin(), order.end(),
                   [](const Image* a, const Image* b) { return a->z < b->z; });
  return order;
}

int MiniTerminal::kittyColour(const Image& im, int ix, int iy) {
  std::size_t at = 3 * static_cast<std::size_t>(iy * im.width + ix);
  return im.rgb[at] == 255 && im.rgb[at + 1] == 255 && im.rgb[at + 2] == 255 ? 1
         : im.rgb[at] == 0 && im.rgb[at + 1] == 0 && im.rgb[at + 2] == 0     ? 0
                                                                             : 2;
}

// Transparency counts here, unlike in the colour rasters: a pixel with alpha 0 covers nothing, and
// any other alpha covers the text.
std::vector<bool> MiniTerminal::kittyCoverRaster() const {
  std::vector<bool> raster(static_cast<std::size_t>(pixelWidth_ * pixelHeight_), false);
  for (const auto& [id, im] : images_) {
    if (im.z < 0) continue;
    for (int iy = 0; iy < im.height; ++iy)
      for (int ix = 0; ix < im.width; ++ix) {
        int x = im.column * cellWidth_ + im.xOffset + ix;
        int y = im.row * cellHeight_ + im.yOffset + iy;
        if (x >= pixelWidth_ || y >= pixelHeight_) continue;
        if (im.alpha[static_cast<std::size_t>(iy * im.width + ix)] != 0)
          raster[static_cast<std::size_t>(y * pixelWidth_ + x)] = true;
      }
  }
  return raster;
}

std::size_t MiniTerminal::kittyImagesUnderText() const {
  std::size_t n = 0;
  for (const auto& [id, im] : images_) n += im.z < 0 ? 1 : 0;
  return n;
}

std::vector<int> MiniTerminal::kittyRaster() const {
  // The images in the order the terminal draws them: a higher z index on top. Where two
  // images of the same z index overlap, the protocol leaves open which one shows: such a
  // pixel is 2 unless they agree (or one of a higher z index covers it).
  std::vector<const Image*> order = kittyOrder();
  std::vector<int> raster(static_cast<std::size_t>(pixelWidth_ * pixelHeight_), -1);
  // A layer means something only where the raster is no longer -1, so its starting 0 is not
  // mistaken for an image at z 0.
  std::vector<int> layer(raster.size(), 0);
  for (const Image* im : order)
    for (int iy = 0; iy < im->height; ++iy)
      for (int ix = 0; ix < im->width; ++ix) {
        int x = im->column * cellWidth_ + im->xOffset + ix;
        int y = im->row * cellHeight_ + im->yOffset + iy;
        if (x >= pixelWidth_ || y >= pixelHeight_) continue;
        int shown = kittyColour(*im, ix, iy);
        auto i = static_cast<std::size_t>(y * pixelWidth_ + x);
        if (raster[i] != -1 && layer[i] == im->z && raster[i] != shown) shown = 2;
        raster[i] = shown;
        layer[i] = im->z;
      }
  return raster;
}

// Reads one kitty command up to ESC backslash and returns the position after it. Chunks are
// gathered until one comes without m=1, and then the whole command is carried out.
std::size_t MiniTerminal::apc(std::string_view d, std::size_t pos) {
  std::size_t end = d.find("\x1b\\", pos);
  if (end == std::string_view::npos) end = d.size();
  std::string_view body = d.substr(pos, end - pos);
  std::size_t next = std::min(d.size(), end + 2);
  if (body.empty() || body[0] != 'G') {
    unknown_.push_back("APC " + std::string(body.substr(0, 20)));
    return next;
  }
  std::size_t semicolon = body.find(';');
  // The keys lie between the 'G' and the semicolon: "Ga=T;AAAA" gives "a=T" and the payload
  // "AAAA".
  std::string_view keys =
      body.substr(1, semicolon == std::string_view::npos ? body.npos : semicolon - 1);
  std::string_view payload = semicolon == std::string_view::npos ? "" : body.substr(semicolon + 1);
  using testing::kitty_commands_detail::base64Decode;
  using testing::kitty_commands_detail::keyValues;
  auto m = keyValues(keys);
  // The keys of a chunked transmission come with its first chunk.
  if (kittyKeys_.empty()) kittyKeys_ = std::string(keys);
  kittyPayload_ += payload;
  if (m.count("m") && m["m"] == "1") return next;
  auto all = keyValues(kittyKeys_);
  // A payload that is no whole base64 is taken as no data, which shows no image.
  std::string data;
  if (!base64Decode(kittyPayload_, data)) data.clear();
  // Cleared before the command is checked, so that a refused one leaves nothing behind for the
  // next.
  kittyKeys_.clear();
  kittyPayload_.clear();
  std::string action = all.count("a") ? all["a"] : "t";
  if (action == "d") {
    std::string what = all.count("d") ? all["d"] : "a";
    if (what == "A" || what == "a")
      images_.clear();
    else if ((what == "I" || what == "i") && all.count("i"))
      images_.erase(std::stoi(all["i"]));
    else
      unknown_.push_back("kitty delete " + what);
    return next;
  }
  // The program sends its images as PNG (f=100), which holds their size.
  if (action != "T" || all["f"] != "100" || all.count("o") || all["C"] != "1" || all["q"] != "2" ||
      all["p"] != "1") {
    unknown_.push_back("kitty " + std::string(keys));
    return next;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data.data(), data.size())) {
    unknown_.push_back("kitty image that is no PNG");
    return next;
  }
  // The format has to be set between the two reading steps: the buffer's size is computed from it,
  // and the decoder converts to it.
  png.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&png);
    unknown_.push_back("kitty image whose PNG does not decode");
    return next;
  }
  // The pixel offsets in the cursor's cell (X, Y) lie inside it.
  const int xOffset = all.count("X") ? std::stoi(all["X"]) : 0;
  const int yOffset = all.count("Y") ? std::stoi(all["Y"]) : 0;
  if (xOffset < 0 || xOffset >= cellWidth_ || yOffset < 0 || yOffset >= cellHeight_) {
    png_image_free(&png);
    unknown_.push_back("kitty image offset outside its cell: " + std::string(keys));
    return next;
  }
  Image im{row_,
           column_,
           xOffset,
           yOffset,
           static_cast<int>(png.width),
           static_cast<int>(png.height),
           {},
           {},
           all.count("z") ? std::stoi(all["z"]) : 0};
  const auto pixels = static_cast<std::size_t>(im.width * im.height);
  im.rgb.resize(pixels * 3);
  im.alpha.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    for (std::size_t k = 0; k < 3; ++k) im.rgb[3 * i + k] = rgba[4 * i + k];
    im.alpha[i] = rgba[4 * i + 3];
  }
  ++transmissions_;
  // An image sent under an id already held replaces the older one, while the count of
  // transmissions still grows.
  images_[std::stoi(all["i"])] = std::move(im);
  return next;
}

void MiniTerminal::feed(std::string_view d) {
  std::size_t i = 0;
  while (i < d.size()) {
    auto c = static_cast<unsigned char>(d[i]);
    if (c == 0x1b && i + 1 < d.size() && d[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < d.size() && !(d[j] >= 0x40 && d[j] <= 0x7e)) ++j;
      csi(d.substr(i + 2, j - i - 2), d[j]);
      i = j + 1;
    } else if (c == 0x1b && i + 1 < d.size() && d[i + 1] == ']') {
      // An operating-system command up to BEL: 2 sets the window title.
      std::size_t end = d.find('\a', i + 2);
      std::string_view command = d.substr(i + 2, end == std::string_view::npos ? end : end - i - 2);
      if (command.substr(0, 2) == "2;")
        title_ = std::string(command.substr(2));
      else
        unknown_.push_back("OSC " + std::string(command));
      i = end == std::string_view::npos ? d.size() : end + 1;
    } else if (c == 0x1b && i + 1 < d.size() && d[i + 1] == 'P') {
      i = sixel(d, i + 2);
    } else if (c == 0x1b && i + 1 < d.size() && d[i + 1] == '_') {
      i = apc(d, i + 2);
    } else if (c == 0x1b) {
      unknown_.push_back("ESC " + std::string(1, d[i + 1]));
      i += 2;
    } else if (c == '\n') {
      lineFeed();
      ++i;
    } else if (c == '\r') {
      column_ = 0;
      ++i;

    } else if (c == '\a') {
      ++bells_;
      ++i;
    } else if (c < 0x80) {
      put(c);
      ++i;
    } else {
      int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      // Keeps the payload bits of the lead byte. For three bytes the mask is 0xFF >> 4, or 0x0F,
      // so E2 gives 2, and A3 and BF bring it to U+28FF.
      char32_t u = c & (0xFF >> (length + 1));
      for (int k = 1; k < length; ++k)
        u = (u << 6) | (static_cast<unsigned char>(d[i + static_cast<std::size_t>(k)]) & 0x3F);
      put(u);
      i += static_cast<std::size_t>(length);
    }
  }
}

}  // namespace vivo::testing
