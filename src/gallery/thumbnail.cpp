#include "gallery/thumbnail.h"

#include <algorithm>
#include <cmath>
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

// Adds the dark dots of one line (eight dot rows, bit 7 of a byte the top one). Most of a
// chart is paper: a byte without a dark dot costs one test.
void addLine(ThumbnailGrid& grid, const Bytes& graphics, std::size_t lineIndex) {
  std::uint32_t* rows[8];
  for (int k = 0; k < 8; ++k) {
    auto row = static_cast<int>(static_cast<double>(lineIndex * 8 + static_cast<std::size_t>(k)) *
                                grid.rowScale);
    rows[k] =
        row < grid.height ? grid.dark.data() + static_cast<std::size_t>(row) * grid.width : nullptr;
  }
  for (std::size_t x = 0; x < graphics.size(); ++x) {
    const auto b = static_cast<unsigned char>(graphics[x]);
    if (b == 0) continue;
    const int cell = grid.cellOfColumn[x];
    for (int k = 0; k < 8; ++k)
      if ((b & (0x80u >> k)) && rows[k]) ++rows[k][cell];
  }
}

}  // namespace

std::optional<Bytes> encodeGreyPng(const std::vector<std::uint8_t>& pixels, int width, int height) {
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return std::nullopt;
  // A thumbnail has few shades, in long runs along a row: unfiltered rows pack tighter than
  // the row filters make them (the simulator's 700-line chart: 9,093 B against 9,197 B with
  // libpng's own choice of filters and pnmtopng's 9,065 B at its best level). Deflate's best
  // levels gain under 0.4% more here, for twice the time of the whole thumbnail.
  PngCompression compression;
  compression.level = 7;
  compression.filter = PngRowFilter::None;
  PngHeader header;
  header.width = width;
  header.height = height;
  header.bitDepth = 8;
  std::string out;
  PngString sink(out);
  PngRowWriter writer(sink);
  bool ok = writer.begin(header, compression);
  for (int y = 0; ok && y < height; ++y)
    ok = writer.writeRow(pixels.data() +
                         static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
  ok = ok && writer.finish();
  if (!ok) return std::nullopt;
  return out;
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
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(grid.width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < grid.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * grid.width + x;
      const double dots = static_cast<double>(grid.columnsInCell[static_cast<std::size_t>(x)]) *
                          rowsInCell[static_cast<std::size_t>(y)];
      const double paper = dots > 0 ? 1.0 - grid.dark[i] / dots : 1.0;
      pixels[i] = static_cast<std::uint8_t>(std::lround(255.0 * paper));
    }
  return encodeGreyPng(pixels, grid.width, height);
}

}  // namespace vivo
