#include "overview_expectation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace vivo {

namespace {

using PlacementKey = std::tuple<int, int, int, int, int>;
PlacementKey keyOf(const OverviewPlacement& p) {
  return {p.row, p.column, p.rows, p.columns, p.width};
}

}  // namespace

CellDots overviewCellDots(PictureStyle style, const TerminalGeometry& g) {
  std::unique_ptr<PictureEncoder> encoder = makePictureEncoder(style);
  CellDots cell;
  encoder->cellDots(g, cell.across, cell.down, cell.aspect);
  cell.mostAcross = encoder->mostAreaWidth();
  return cell;
}

std::vector<ExpectedOverview> expectedOverviews(PictureStyle style, const TerminalGeometry& g,
                                                int dotsAcross, double dotAspect,
                                                const std::vector<std::string>& lines) {
  std::unique_ptr<PictureEncoder> encoder = makePictureEncoder(style);
  const ScreenLayout layout = encoder->layout(ScreenMode::Graphics640, g);
  const CellDots cell = overviewCellDots(style, g);
  // The renderer keeps the terminal's last row free, and puts an image overview only
  // below the screen (out of the rows the picture window scrolls).
  const bool spareLastRow = true;
  const bool besideAllowed = encoder->drawsWithCharacters();
  // The placements a frame after line n can leave: the first frame's (nothing placed
  // before), or the one the placement of any earlier frame becomes.
  OverviewPicture picture;
  picture.begin(dotsAcross, dotAspect);
  std::map<PlacementKey, OverviewPlacement> earlier;
  std::map<PlacementKey, OverviewPlacement> now;
  for (const std::string& line : lines) {
    picture.addLine(line);
    now.clear();
    OverviewPlacement first =
        placeOverview(layout, g, cell, spareLastRow, besideAllowed, picture, {});
    now[keyOf(first)] = first;
    for (const auto& [key, before] : earlier) {
      OverviewPlacement p =
          placeOverview(layout, g, cell, spareLastRow, besideAllowed, picture, before);
      now[keyOf(p)] = p;
    }
    for (const auto& [key, p] : now) earlier[key] = p;
  }
  std::vector<ExpectedOverview> out;
  const int dotRows = picture.dotRows();
  for (const auto& [key, p] : now) {
    if (!p.shown) continue;
    ExpectedOverview e;
    e.placement = p;
    // A product that is a whole number in exact arithmetic stays that number.
    e.height =
        std::min(p.rows * cell.down, static_cast<int>(std::ceil(dotRows * p.rowsPerDotRow - 1e-9)));
    if (encoder->drawsWithCharacters())
      e.height = std::min(p.rows * cell.down, (e.height + cell.down - 1) / cell.down * cell.down);
    e.white = overviewRaster(picture, p, 0, e.height);
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace vivo
