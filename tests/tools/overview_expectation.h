#pragma once

// What the overview of a picture must show in a terminal, from the overview's rule
// (placeOverview, overviewRaster): the placements it can have once some lines are shown,
// each with its target dots. The renderer draws a frame at most every few milliseconds,
// so the lines a frame brings depend on timing, and the scale the overview keeps depends
// on the frames it had: the placement is kept while the picture fits it and chosen afresh
// when it outgrows it. So every placement that some sequence of frames can leave is
// given; a screen must equal one of them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture_style.h"
#include "platform/terminal/overview.h"
#include "platform/terminal/picture_encoder.h"

namespace vivo {

struct ExpectedOverview {
  OverviewPlacement placement;
  // The target rows to compare: the picture's dot rows times the scale, rounded up; for
  // characters up to the end of their last cell (no dot raised past the picture's end).
  int height = 0;
  std::vector<std::uint8_t> white;  // placement.width x height, 1 a white target dot
};

// `lines` the graphics bytes of each line as the screen sink hands them on (a byte a
// column of 8 dots, bit 7 the top one, a 0 bit white paper); `dotAspect` how much taller
// than wide a picture dot is. Empty when the terminal has no room for an overview.
std::vector<ExpectedOverview> expectedOverviews(PictureStyle style, const TerminalGeometry& g,
                                                int dotsAcross, double dotAspect,
                                                const std::vector<std::string>& lines);

// The dots of one terminal cell in the style's overview, as the renderer asks them.
CellDots overviewCellDots(PictureStyle style, const TerminalGeometry& g);

}  // namespace vivo
