#pragma once

// The overview: the whole picture so far, at its true shape, in the room a terminal larger
// than the PC screen has beside or below it. This part keeps the picture and decides where
// it goes and at which scale; the renderer draws it with the style's encoder.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/terminal/picture_encoder.h"

namespace vivo {

// The picture as its lines come: packed rows, a set bit white paper. A line is kept as it
// came and turned into packed rows only when the dots are asked for, so that a window
// without room for the overview (which never asks) pays no more than a copy a line.
class OverviewPicture {
 public:
  // A new picture of `dotsAcross` dots a line, one dot `dotAspect` times as tall as wide.
  void begin(int dotsAcross, double dotAspect);
  // One line: its graphics bytes, a byte a column of 8 dots, bit 7 the top one, a 0 bit
  // white paper. Bytes past the picture's width are left out.
  void addLine(std::string_view graphics);
  bool empty() const { return dotRows_ == 0 || width_ <= 0; }
  int width() const { return width_; }
  int dotRows() const { return dotRows_; }
  double dotAspect() const { return dotAspect_; }
  // Counts every change, so that a frame can tell whether there is more to draw.
  std::uint64_t version() const { return version_; }
  // The packed rows of every line so far; valid until the next addLine or begin.
  PackedDots dots() const;

 private:
  // Turns the lines kept as they came into packed rows.
  void packPending() const;

  int width_ = 0;
  std::size_t stride_ = 0;
  int dotRows_ = 0;
  double dotAspect_ = 1.0;
  std::uint64_t version_ = 0;
  // A band of 8 * stride_ bytes a line: packed rows for the first packedBands_ lines; after
  // them each band holds the line's graphics bytes as they came, 0xff (no white dot) past
  // the line's end.
  mutable std::vector<std::uint8_t> rows_;
  mutable std::size_t packedBands_ = 0;
  mutable std::vector<std::uint8_t> scratch_;
};

// Where the overview lies in the terminal (in cells) and its scale: `width` target dots
// across (a whole number of cells), `rowsPerDotRow` target dot rows for each dot row of
// the picture, so that a picture dot keeps its shape on the screen.
struct OverviewPlacement {
  bool shown = false;
  int row = 0;  // 0-based terminal row and column of the top left cell
  int column = 0;
  int rows = 0;  // the cells of the area
  int columns = 0;
  int width = 0;
  double rowsPerDotRow = 1.0;
  bool sameArea(const OverviewPlacement& o) const {
    return shown == o.shown && row == o.row && column == o.column && rows == o.rows &&
           columns == o.columns;
  }
};

// The dots of one terminal cell in a style's pictures, and how much taller than wide one
// such dot shows.
struct CellDots {
  int across = 1;
  int down = 1;
  double aspect = 1.0;
  int mostAcross = 0;  // the widest picture the style can show, in dots; 0: no limit
};

// Chooses the area (beside the screen, right of a blank column, as high as the screen; or
// below it, under the progress row) that shows the picture the larger, and the scale: the
// picture as wide as the area until its height outgrows the area, then shrunk so that it
// fills three quarters of the height, so that a growing picture is drawn whole again only
// a few times; never wider than `cell.mostAcross`. `current` is the placement in use (kept while
// the picture fits it). `spareLastRow` keeps the terminal's last row out of the area (images that
// touch it make some terminals scroll); without `besideAllowed` only the area below is used.
OverviewPlacement placeOverview(const ScreenLayout& layout, const TerminalGeometry& geometry,
                                const CellDots& cell, bool spareLastRow, bool besideAllowed,
                                const OverviewPicture& picture, const OverviewPlacement& current);

// The picture's dot rows that target dot row `targetRow` of the overview shows: those its
// interval touches, at least one; empty (begin == end) past the picture's end.
struct DotRowSpan {
  int begin;
  int end;
};
DotRowSpan overviewDotRows(const OverviewPlacement& placement, int targetRow, int pictureRows);

// Target dot rows [firstRow, endRow) of the overview sampled from the picture into `white`
// (one byte a dot, 1 white; dark past the picture's end), `placement.width` dots a row.
// Across, a target dot is white only if every picture dot it covers is (the rule of the
// screen). `white` is reused, so that a frame allocates nothing once it is large enough.
void overviewRaster(const OverviewPicture& picture, const OverviewPlacement& placement,
                    int firstRow, int endRow, std::vector<std::uint8_t>& white);
// The same into a new vector.
std::vector<std::uint8_t> overviewRaster(const OverviewPicture& picture,
                                         const OverviewPlacement& placement, int firstRow,
                                         int endRow);

}  // namespace vivo
