#pragma once

// The slant and the left edge of a received chart, measured from the picture itself,
// and the chart redrawn straight.
//
// The dots of a reception are one stream, received line after received line. The
// station draws its lines at its own clock: chart line k begins at stream position
// start + k * period, where period = width * (1 + ppm / 1e6). When the two clocks
// disagree by `ppm` millionths, every long vertical edge of the chart (its frame, the
// meridians, a phasing band) runs at a slope, and where the reception joined the chart
// across a line, its left edge sits in the middle of the picture. Both are measured
// from the long straight edges: the received lines folded at the right slope line
// their vertical edges up, and the chart's blank margins, folded, show where its left
// edge is.

#include <optional>

#include "base/picture_image.h"

namespace vivo {

struct SlantMeasurement {
  // The station's line against the controller's, in millionths: positive when the
  // station's lines are longer, so the chart leans to the right going down.
  double ppm = 0;
  // The share of the received lines in which the strongest vertical edge, folded at
  // that slope, is dark (0 to 1): how clearly the chart shows its slope.
  double edgeStrength = 0;
  // Whether the picture was tall and clear enough to be measured: at least 128 dot
  // rows, and a vertical edge dark in at least 30% of them.
  bool confident = false;
};

// The slant of a picture, from -2,000 to 2,000 ppm. A slant that moves a line by less
// than one dot over the whole height is 0.
SlantMeasurement measureSlant(const PictureImage& received);

// Where, across the first received line, the chart begins when its lines are `ppm`
// longer, from 0 to width - 1, found from the upright strokes of the chart folded over
// its slant (the dark dots with another above or below them, which noise has not):
// - in the chart's margin, the widest blank band of columns (upright in at most 2% of
//   the rows) with its frame (or anything else upright in 30% of the rows) within 6
//   columns of either side: the middle of its emptiest stretch, so that the margin is
//   shared between both sides;
// - without one, in the middle of a solid border round the chart (upright in 90% of
//   the rows, 3 columns wide or more), in a picture of at least 128 rows.
// Nothing when the chart shows neither, or has fewer than 32 rows.
std::optional<int> measureLeftEdge(const PictureImage& received, double ppm);

// The chart redrawn from the stream with its lines starting at leftEdge + k * period
// (k from -1 when leftEdge lies beyond the middle of the line, so that the first row is
// the chart line that starts nearest the start of the stream): the received dot whose
// middle lies in each chart dot. Dots beyond the end of the
// stream are white. As many rows as the stream fills (the height, give or take the
// lines the slant gained or lost over the picture); ppm 0 and leftEdge 0 give the
// picture back unchanged.
PictureImage straighten(const PictureImage& received, double ppm, int leftEdge);

}  // namespace vivo
