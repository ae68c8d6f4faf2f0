#include "gallery/thumbnail.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <vector>

#include "png/png_writer.h"

namespace vivo {

namespace {

// Where the dots of a picture land in the thumbnail: the cell of every column and of
// every dot row, and how many dots each cell gathers.
struct ThumbnailGrid {
  int width = 1;
  int height = 1;
  std::vector<int> cellOfColumn;
  std::vector<std::uint32_t> dark;
  std::vector<std::uint32_t> columnsInCell;
  double rowScale = 1;
};

ThumbnailGrid layOut(const PictureHeader& header, std::size_t estimatedLines) {
  ThumbnailGrid grid;
  const double density = horizontalDensity(header.settings).value_or(72);
  const double shownWidth = static_cast<double>(header.dotsPerLine) * 72.0 / density;
  const double rows = static_cast<double>(std::max<std::size_t>(estimatedLines, 1) * 8);
  const double scale = std::min({ThumbnailWidth / shownWidth, ThumbnailHeight / rows, 1.0});
  grid.width = std::max(1, static_cast<int>(std::lround(shownWidth * scale)));
  grid.height = std::max(1, static_cast<int>(std::lround(rows * scale)));
  grid.rowScale = static_cast<double>(grid.height) / rows;
  grid.cellOfColumn.resize(header.dotsPerLine);
  grid.columnsInCell.assign(static_cast<std::size_t>(grid.width), 0);
  for (std::size_t x = 0; x < header.dotsPerLine; ++x) {
    int cell = std::min(grid.width - 1, static_cast<int>(static_cast<double>(x) * grid.width /
                                                         static_cast<double>(header.dotsPerLine)));
    grid.cellOfColumn[x] = cell;
    ++grid.columnsInCell[static_cast<std::size_t>(cell)];
  }
  grid.dark.assign(static_cast<std::size_t>(grid.width) * static_cast<std::size_t>(grid.height), 0);
  return grid;
}

// Adds the dark dots of one line (eight dot rows, bit 7 of a byte the top one). The eight
// dot rows fall into one or two thumbnail rows once a picture is taller than the thumbnail
// (eight only when it is no taller), so the dots of a byte are counted a thumbnail row at a
// time, as the set bits of the byte under that row's mask. Most of a chart is paper: a byte without
// a dark dot costs one test.
void addLine(ThumbnailGrid& grid, const Bytes& graphics, std::size_t lineIndex) {
  // The set bits of each byte: a table, as the machines the program is built for need not
  // count them in one instruction.
  static constexpr std::array<std::uint8_t, 256> bitsIn = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = static_cast<std::uint8_t>(std::popcount(b));
    return t;
  }();
  std::uint32_t* rows[8];
  unsigned masks[8];
  int groups = 0;
  int lastRow = -1;
  for (int k = 0; k < 8; ++k) {
    auto row = static_cast<int>(static_cast<double>(lineIndex * 8 + static_cast<std::size_t>(k)) *
                                grid.rowScale);
    if (row >= grid.height) break;
    if (row != lastRow) {
      rows[groups] = grid.dark.data() + static_cast<std::size_t>(row) * grid.width;
      masks[groups++] = 0;
      lastRow = row;
    }
    masks[groups - 1] |= 0x80u >> k;
  }
  for (std::size_t x = 0; x < graphics.size(); ++x) {
    const auto b = static_cast<unsigned char>(graphics[x]);
    if (b == 0) continue;
    const int cell = grid.cellOfColumn[x];
    for (int g = 0; g < groups; ++g) rows[g][cell] += bitsIn[b & masks[g]];
  }
}

// The pixels of the first `height` rows of the grid: each the share of paper in its cell's
// dots, rounded to a grey. A cell holds one of a few dot counts (the columns and rows of a
// cell differ by one at most), so the grey of every dark count is worked out once for each
// count of dots.
std::vector<std::uint8_t> greysOf(const ThumbnailGrid& grid,
                                  const std::vector<std::uint32_t>& rowsInCell, int height) {
  std::vector<std::uint32_t> columnCounts;
  std::vector<std::size_t> countOfColumn(static_cast<std::size_t>(grid.width));
  for (std::size_t x = 0; x < countOfColumn.size(); ++x) {
    const std::uint32_t c = grid.columnsInCell[x];
    auto at = std::find(columnCounts.begin(), columnCounts.end(), c);
    countOfColumn[x] = static_cast<std::size_t>(at - columnCounts.begin());
    if (at == columnCounts.end()) columnCounts.push_back(c);
  }
  std::map<std::uint32_t, std::vector<std::uint8_t>> greysOfCount;
  auto greys = [&](std::uint32_t dotCount) -> const std::vector<std::uint8_t>& {
    std::vector<std::uint8_t>& g = greysOfCount[dotCount];
    if (g.empty()) {
      g.resize(dotCount + 1);
      const double dots = static_cast<double>(dotCount);
      for (std::uint32_t dark = 0; dark <= dotCount; ++dark) {
        const double paper = dots > 0 ? 1.0 - dark / dots : 1.0;
        g[dark] = static_cast<std::uint8_t>(std::lround(255.0 * paper));
      }
    }
    return g;
  };
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(grid.width) * height);
  std::vector<const std::uint8_t*> rowGreys(columnCounts.size());
  for (int y = 0; y < height; ++y) {
    for (std::size_t k = 0; k < columnCounts.size(); ++k)
      rowGreys[k] = greys(columnCounts[k] * rowsInCell[static_cast<std::size_t>(y)]).data();
    for (int x = 0; x < grid.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * grid.width + x;
      pixels[i] = rowGreys[countOfColumn[static_cast<std::size_t>(x)]][grid.dark[i]];
    }
  }
  return pixels;
}

// How a grid of grey shades is written: the pixels' form (grey levels or a palette of
// greys, and the bits a pixel) and how its rows are packed.
struct GreyForm {
  int bitDepth = 8;
  std::array<std::uint8_t, 256> code{};  // the value a pixel of each shade is written as
  std::vector<std::uint8_t> palette;     // the palette's greys, lightest first; none for levels
  PngCompression compression;
};

// The smallest window of deflate, in bits, that holds `rows` rows of `rowBytes` bytes.
int windowFor(std::size_t rowBytes, std::size_t rows) {
  int bits = 9;
  while (bits < 15 && (std::size_t{1} << bits) < rows * (rowBytes + 1)) ++bits;
  return bits;
}

// The pixels of the grid as they are written: every shade kept exactly. Few shades go 2 or
// 4 to a byte (half the data or less): as grey levels of fewer bits where each shade is one
// of their levels (a browser widens level v of d bits to v * 255 / (2^d - 1)), else as a
// palette of the shades, the lightest first, so that paper, most of any chart, is written
// as zero bits. More than 16 shades stay 8-bit grey levels.
GreyForm formFor(const std::array<bool, 256>& present) {
  std::vector<std::uint8_t> shades;
  for (int v = 255; v >= 0; --v)
    if (present[static_cast<std::size_t>(v)]) shades.push_back(static_cast<std::uint8_t>(v));
  GreyForm form;
  for (int v = 0; v < 256; ++v)
    form.code[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
  for (int depth : {1, 2, 4}) {
    if (shades.size() > (std::size_t{1} << depth)) continue;
    const int step = 255 / ((1 << depth) - 1);
    form.bitDepth = depth;
    if (std::all_of(shades.begin(), shades.end(), [&](std::uint8_t v) { return v % step == 0; })) {
      for (std::uint8_t v : shades) form.code[v] = static_cast<std::uint8_t>(v / step);
    } else {
      form.palette = shades;
      for (std::size_t i = 0; i < shades.size(); ++i)
        form.code[shades[i]] = static_cast<std::uint8_t>(i);
    }
    break;
  }
  return form;
}

PngCompression thumbnailCompression(int level, int windowBits) {
  PngCompression c;
  c.level = level;
  c.windowBits = windowBits;
  c.strategy = PngStrategy::Filtered;
  c.filter = PngRowFilter::None;
  c.idatBytes = std::size_t{1} << 18;
  return c;
}

// The rows of the grid as the form holds them: each pixel turned into its code and packed,
// the leftmost pixel in the highest bits, each row starting a byte.
std::vector<std::uint8_t> packRows(const std::vector<std::uint8_t>& pixels, int width, int height,
                                   const GreyForm& form) {
  const auto w = static_cast<std::size_t>(width);
  const auto depth = static_cast<unsigned>(form.bitDepth);
  const std::size_t rowBytes = (w * depth + 7) / 8;
  std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(height), 0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    const std::uint8_t* line = pixels.data() + y * w;
    std::uint8_t* out = rows.data() + y * rowBytes;
    unsigned bit = 0;
    for (std::size_t x = 0; x < w; ++x, bit += depth)
      out[bit / 8] |= static_cast<std::uint8_t>(form.code[line[x]] << (8 - depth - bit % 8));
  }
  return rows;
}

// The packed rows written as one PNG in the form's compression.
std::optional<Bytes> encodeAs(const std::vector<std::uint8_t>& rows, int width, int height,
                              const GreyForm& form) {
  PngHeader header;
  header.width = width;
  header.height = height;
  header.bitDepth = form.bitDepth;
  for (std::uint8_t v : form.palette) header.palette.push_back(PngColour{v, v, v, 255});
  const std::size_t rowBytes = rows.size() / static_cast<std::size_t>(height);
  std::string out;
  PngString sink(out);
  PngRowWriter writer(sink);
  bool ok = writer.begin(header, form.compression);
  for (std::size_t y = 0; ok && y < static_cast<std::size_t>(height); ++y)
    ok = writer.writeRow(rows.data() + y * rowBytes);
  ok = ok && writer.finish();
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace

std::optional<Bytes> encodeGreyPng(const std::vector<std::uint8_t>& pixels, int width, int height) {
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return std::nullopt;
  std::array<bool, 256> present{};
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
       ++i)
    present[pixels[i]] = true;
  // Rows unfiltered and deflate's strategy for filtered data, which packs the long runs of a
  // thumbnail's few shades tighter than its default (the 700-line chart at level 7 with a
  // 32 KB window: 8,693 B against 9,024 B, where pnmtopng makes 9,065 B). The repeats of a
  // chart stand close together and nearer matches cost fewer bits, so the window is a few
  // rows: 32 of 8-bit rows (8,619 B), 6 of packed ones (the simulator's 100-line chart, 4 bits a
  // pixel: 11,858 B in a third of the time that 32 KB takes for 11,967 B; pnmtopng 12,029 B).
  // A picture whose rows repeat from farther away (a pattern over the whole picture) needs
  // the whole window instead: a quick trial of both at deflate's fastest level tells which,
  // and the chosen one is then packed at level 8, where long chains of matches find the
  // repeats of packed rows (level 7: 12,602 B on that chart).
  GreyForm form = formFor(present);
  const std::vector<std::uint8_t> rows = packRows(pixels, width, height, form);
  if (form.bitDepth == 8) {
    form.compression = thumbnailCompression(7, windowFor(static_cast<std::size_t>(width), 32));
    return encodeAs(rows, width, height, form);
  }
  const int near = windowFor(rows.size() / static_cast<std::size_t>(height), 6);
  int windowBits = 15;
  // Packed rows that fit the whole window at once have nothing to choose, and a small
  // window's sliding costs them more than it saves (a nearly empty 700-line picture:
  // 0.7 ms at 512 B against 0.1 ms, for one byte).
  if (near < 15 && rows.size() > (std::size_t{1} << 15)) {
    form.compression = thumbnailCompression(1, near);
    std::optional<Bytes> nearTrial = encodeAs(rows, width, height, form);
    form.compression = thumbnailCompression(1, 15);
    std::optional<Bytes> wholeTrial = encodeAs(rows, width, height, form);
    if (nearTrial && wholeTrial && nearTrial->size() <= wholeTrial->size()) windowBits = near;
  }
  form.compression = thumbnailCompression(8, windowBits);
  return encodeAs(rows, width, height, form);
}

std::optional<Bytes> makeThumbnail(GrowingPicture& reader, std::uint64_t fileLength) {
  const PictureHeader& header = reader.header();
  const std::uint64_t body = fileLength > header.headerBytes ? fileLength - header.headerBytes : 0;
  ThumbnailGrid grid = layOut(header, static_cast<std::size_t>(body / header.lineLength()));
  // How many dot rows fall into each thumbnail row.
  std::vector<std::uint32_t> rowsInCell(static_cast<std::size_t>(grid.height), 0);
  Bytes graphics;
  std::size_t line = 0;
  int lastRow = -1;
  while (reader.nextLine(graphics) == GrowingPicture::Next::Line) {
    auto first = static_cast<int>(static_cast<double>(line * 8) * grid.rowScale);
    if (first >= grid.height) break;
    addLine(grid, graphics, line);
    for (int k = 0; k < 8; ++k) {
      auto row = static_cast<int>(static_cast<double>(line * 8 + static_cast<std::size_t>(k)) *
                                  grid.rowScale);
      if (row < grid.height) ++rowsInCell[static_cast<std::size_t>(row)], lastRow = row;
    }
    ++line;
  }
  if (line == 0) return std::nullopt;
  const int height = lastRow + 1;
  return encodeGreyPng(greysOf(grid, rowsInCell, height), grid.width, height);
}

}  // namespace vivo
