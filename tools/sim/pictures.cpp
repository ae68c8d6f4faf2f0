/*
 * Draws the black-and-white pictures that the simulator's stations send: a synthetic weather
 * chart, a test chart, or a PBM file scaled to the line width. pictureSpec turns a name into a
 * spec and reads a file at that moment; PictureBook then maps station numbers onto its list of
 * specs, tells a picture's height in 8-dot lines without drawing it, and renders on request. The
 * two charts paint from the bottom layer up on one Bitmap, so the order of their sections decides
 * what covers what. Their text and line sizes derive from one FontScale. The finished picture,
 * with any air effects applied, stays cached until another station or width is asked for.
 */
#include "sim/pictures.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "sim/font.h"

namespace vivo::sim {

namespace {

// The size of a font dot: one picture dot at 640 dots a line and 100 picture lines,
// more on wider or taller pictures so that the text keeps its size on paper.
struct FontScale {
  int x;
  int y;
};

// Rounds to the nearest whole scale: 900 dots give 1, 960 give 2, 1280 give 2. The floor of 1
// matters beyond legibility, because testChart divides by multiples of the scale.
FontScale fontScale(int width, int height) {
  return {std::max(1, static_cast<int>(std::lround(width / 640.0))),
          std::max(1, static_cast<int>(std::lround(height / 800.0)))};
}

// Half-open on the right and bottom, so boxes that merely touch do not overlap: x ranges 0 to 10
// and 10 to 20 are apart. Spacing between labels therefore comes from grown(), not from
// overlaps().
struct Rect {
  int x0, y0, x1, y1;  // x1, y1 exclusive
  bool overlaps(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  Rect grown(int dx, int dy) const { return {x0 - dx, y0 - dy, x1 + dx, y1 + dy}; }
};

// Text on a white box, so that it stays readable over the lines beneath it.
Rect labelBox(int cx, int cy, const std::string& text, FontScale s) {
  // Two font dots of white on either side of the text, and the same above and below; drawLabel
  // starts the text at that offset.
  int w = textWidth(text, s.x) + 4 * s.x;
  int h = GlyphHeight * s.y + 4 * s.y;
  // The far edge is the near edge plus w, not cx + w / 2, so that an odd size loses no dot: w = 15
  // around 100 gives 93 to 108.
  return {cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
}

// The box must come from labelBox with the same text and scale, or the text will not sit centred
// in the white.
void drawLabel(Bitmap& b, const Rect& box, const std::string& text, FontScale s) {
  b.fill(box.x0, box.y0, box.x1, box.y1, false);
  drawText(b, box.x0 + 2 * s.x, box.y0 + 2 * s.y, text, s.x, s.y);
}

// Tests the dots of the bounding box against the three sides. A dot belongs to the triangle when
// it is on the same side of all three, or on a side itself. Both signs are accepted, so the
// corners may be given clockwise or anticlockwise; drawFront relies on this, since its normal may
// be flipped.
void fillTriangle(Bitmap& b, double ax, double ay, double bx, double by, double cx, double cy) {
  int x0 = static_cast<int>(std::floor(std::min({ax, bx, cx})));
  int x1 = static_cast<int>(std::ceil(std::max({ax, bx, cx})));
  int y0 = static_cast<int>(std::floor(std::min({ay, by, cy})));
  int y1 = static_cast<int>(std::ceil(std::max({ay, by, cy})));
  // Cross product of the side p to q with the vector from p to the dot; its sign tells on which
  // side the dot lies. For p (0,0), q (4,0) and dot (2,3) it is 4 * 3 - 0 = 12.
  auto edge = [](double px, double py, double qx, double qy, double x, double y) {
    return (qx - px) * (y - py) - (qy - py) * (x - px);
  };
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      double e0 = edge(ax, ay, bx, by, x, y);
      double e1 = edge(bx, by, cx, cy, x, y);
      double e2 = edge(cx, cy, ax, ay, x, y);
      if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) b.set(x, y);
    }
}

// A small deterministic generator, so that every run draws the same coasts.
class Ragged {
 public:
  // The state must not be zero, because shifts and exclusive-ors would keep it zero for ever;
  // adding 1 turns seed 0 into state 1. The multiplier spreads neighbouring seeds such as 1 and 2
  // over the 64 bits.
  explicit Ragged(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  double uniform() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    // The top 53 bits fit a double exactly, and scaling by 2^-53 gives a value from 0 up to but
    // not including 1.
    return static_cast<double>(state_ >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t state_;
};

// Degrees of longitude and latitude for coasts and fronts; drawFront also uses it for picture dots
// once the points are projected.
struct Point {
  double x;
  double y;
};

// Roughens a coast between two points by displacing midpoints sideways, so that a
// handful of points looks like a coast line.
void roughen(const Point& a, const Point& b, Ragged& rng, std::vector<Point>& out) {
  double dx = b.x - a.x;
  double dy = b.y - a.y;
  double length = std::hypot(dx, dy);
  // The recursion ends below 0.35 degrees and adds the end point only. The caller must put the
  // first point in `out` itself, and joined stretches then share their corner once. This test also
  // keeps a zero length away from the divisions below.
  if (length < 0.35) {
    out.push_back(b);
    return;
  }
  // At most 22.5% of the length to either side, so both halves are shorter than the whole and the
  // recursion ends. From (0,0) to (4,0) with a draw of 0.75 the offset is 0.25 * 0.45 * 4 = 0.45,
  // and the midpoint moves from (2,0) to (2,0.45).
  double offset = (rng.uniform() - 0.5) * 0.45 * length;
  Point mid{(a.x + b.x) / 2 - dy / length * offset, (a.y + b.y) / 2 + dx / length * offset};
  // The first half goes before the second so that `out` stays in order along the coast. The order
  // also fixes which random numbers each half draws, and so the shape.
  roughen(a, mid, rng, out);
  roughen(mid, b, rng, out);
}

// The map: longitude and latitude mapped straight onto the map area.
struct MapFrame {
  Rect area;
  // The area covers 100 degrees of longitude by 65 of latitude. Longitude -35 falls halfway
  // across, latitude 42.5 halfway down.
  double lonWest = -85, lonEast = 15, latSouth = 10, latNorth = 75;
  double x(double lon) const {
    return area.x0 + (lon - lonWest) / (lonEast - lonWest) * (area.x1 - area.x0);
  }
  // Measured from the north edge, because picture rows count downwards while latitude counts
  // upwards.
  double y(double lat) const {
    return area.y0 + (latNorth - lat) / (latNorth - latSouth) * (area.y1 - area.y0);
  }
  // lon() and lat() undo x() and y(). They also extend past the area's edge, which the pressure
  // grid needs for its last column and row.
  double lon(double px) const {
    return lonWest + (px - area.x0) / (area.x1 - area.x0) * (lonEast - lonWest);
  }
  double lat(double py) const {
    return latNorth - (py - area.y0) / (area.y1 - area.y0) * (latNorth - latSouth);
  }
};

// Coasts of the North Atlantic, in degrees of longitude (east positive) and latitude.
using Coast = std::vector<Point>;
// Outlines whose last point repeats the first are closed, and they stay closed after roughening
// because roughen ends exactly on the given point. The open ones run on to or past the edge of the
// map. The list is built once, on first use.
const std::vector<Coast>& coasts() {
  static const std::vector<Coast> all = {
      // North America, from Florida to Hudson Strait.
      {{-80.5, 25.2}, {-80, 27},   {-81, 30.5}, {-79, 33},   {-76, 35},   {-76, 37},
       {-74, 40},     {-70, 41.5}, {-70, 43.5}, {-66, 44.5}, {-64, 44},   {-60, 46},
       {-64, 48.5},   {-59, 47.5}, {-55, 47},   {-53, 47.5}, {-55, 51},   {-57, 52},
       {-56, 53.5},   {-61, 56},   {-64.5, 60}, {-70, 61},   {-78, 62.5}, {-86, 64}},
      // Greenland.
      {{-44, 60},
       {-50, 62},
       {-53, 66},
       {-55, 70},
       {-58, 75.5},
       {-66, 76.5},
       {-20, 76.5},
       {-19, 72},
       {-22, 70},
       {-27, 68.5},
       {-34, 66},
       {-40, 65},
       {-43, 60.5},
       {-44, 60}},
      // Iceland.
      {{-24, 65.5},
       {-22, 66.4},
       {-18, 66.2},
       {-14.5, 66},
       {-13.5, 65},
       {-15, 64.3},
       {-18.5, 63.4},
       {-22, 63.8},
       {-24, 64.8},
       {-24, 65.5}},
      // Great Britain.
      {{-5.7, 50},
       {-3, 50.6},
       {1.5, 51},
       {1.7, 52.7},
       {0, 53.5},
       {-0.5, 54.5},
       {-2, 55.8},
       {-1.8, 57.6},
       {-4, 58.6},
       {-5, 58.6},
       {-6.2, 57.5},
       {-5.6, 56},
       {-4.9, 54.8},
       {-3.2, 54.1},
       {-3, 53.3},
       {-4.6, 52.8},
       {-4.4, 51.7},
       {-5.7, 50}},
      // Ireland.
      {{-6, 52.2},
       {-6.1, 53.5},
       {-5.5, 54.5},
       {-6.5, 55.3},
       {-8.3, 55.2},
       {-10, 54.2},
       {-10, 53.4},
       {-10.3, 51.9},
       {-9.5, 51.5},
       {-8, 51.8},
       {-6, 52.2}},
      // Europe, from Norway round Iberia into the Mediterranean.
      {{16, 69},     {14, 67},     {12, 65},     {10, 63.5},   {5, 62},      {5, 59},
       {6, 58},      {8, 58},      {10, 59},     {10.5, 57.5}, {8.5, 57},    {8, 55},
       {8.5, 53.5},  {7, 53.3},    {5, 52.9},    {4, 51.5},    {2, 51},      {1.5, 50.2},
       {0, 49.7},    {-1.5, 49.7}, {-1.5, 48.7}, {-4.7, 48.5}, {-2.5, 47.3}, {-1.2, 46},
       {-1.5, 44},   {-1.8, 43.4}, {-3.8, 43.5}, {-8, 43.7},   {-9.3, 43},   {-8.8, 42},
       {-8.9, 40},   {-9.5, 38.7}, {-8.8, 37},   {-7.5, 37.2}, {-6.3, 36.8}, {-5.6, 36},
       {-4.5, 36.7}, {-2, 36.7},   {-0.5, 38.3}, {0.2, 39},    {-0.3, 39.5}, {0.9, 41},
       {3.2, 41.9},  {3, 43.3},    {6, 43.1},    {8.5, 44.3},  {10.5, 43.5}, {12.5, 41.9},
       {16, 39.5}},
      // North-west Africa, from the Mediterranean round to Senegal.
      {{16, 31.5},    {11, 35.5},   {10, 37.3}, {3, 36.8},     {-2, 35.1},  {-5.4, 35.9},
       {-6.8, 34},    {-8.5, 33.2}, {-9.8, 31}, {-9.6, 29.9},  {-11.5, 28}, {-13, 27.6},
       {-14.5, 26},   {-16, 24},    {-17, 21},  {-16.5, 19.5}, {-16, 17},   {-17.4, 14.7},
       {-16.8, 12.5}, {-15, 10.5},  {-13, 8.5}},
      // The Azores, the Canaries and Cuba's eastern tip.
      {{-28.7, 38.3}, {-27.1, 38.9}, {-28.2, 38.8}, {-28.7, 38.3}},
      {{-25.8, 37.7}, {-25.1, 37.8}, {-25.5, 37.9}, {-25.8, 37.7}},
      {{-16.9, 28.0}, {-16.1, 28.6}, {-16.7, 28.5}, {-16.9, 28.0}},
      {{-15.8, 27.8}, {-15.4, 28.2}, {-15.7, 28.2}, {-15.8, 27.8}},
      {{-86, 21.8}, {-80, 23.2}, {-74.2, 20.2}, {-77.7, 19.9}, {-82, 22.4}, {-86, 21.8}},
  };
  return all;
}

// One high or low, shaped as a bell: the full amplitude at its centre, about 37% of it at a
// distance of `radius`, fading to nothing further out.
struct PressureCentre {
  double lon;
  double lat;
  double amplitude;  // hPa above or below the base pressure
  double radius;     // degrees
};

// The weather repeats after six charts, and the double remainder keeps the step within 0 to 5 for
// zero and negative numbers too. Chart 8 has step 1 and shift 3, which puts the main low at
// longitude -25, latitude 59.4, amplitude -38. That low must stay first, since weatherChart hangs
// the fronts on element 0; the order also decides which centre gets its label when two collide.
std::vector<PressureCentre> pressureCentres(int number) {
  double step = ((number - 1) % 6 + 6) % 6;
  double shift = step * 3.0;
  return {
      {-28 + shift, 60 - step * 0.6, -36 - step * 2, 11},
      {-32 + shift * 0.5, 36, 14, 16},
      {-58 + shift, 47 + step * 0.5, -16, 7},
      {12, 63, 10, 10},
      {-5, 22, -6, 9},
  };
}

double pressureAt(const std::vector<PressureCentre>& centres, double lon, double lat) {
  double p = 1013;
  // Degrees of longitude shrink towards the pole, so the east-west distance is scaled by the
  // cosine of the latitude: at 60 north, 10 degrees of longitude count as 5. Without it the
  // systems would be as wide in degrees in the north as in the south.
  double coslat = std::cos(lat * M_PI / 180);
  for (const PressureCentre& c : centres) {
    double dx = (lon - c.lon) * coslat / c.radius;
    double dy = (lat - c.lat) / c.radius;
    // Contributions add up, so the pressure at a centre is not just 1013 plus its own amplitude;
    // the labels therefore ask this function for the value.
    p += c.amplitude * std::exp(-(dx * dx + dy * dy));
  }
  return p;
}

// Isobars every 4 hPa.
int isobarLevel(double pressure) {
  // Rounds down rather than towards zero, so that 998 gives level -1 and 1001 gives 0. Truncation
  // would put both in level 0 and lose the 1000 hPa isobar.
  return static_cast<int>(std::floor((pressure - 1000) / 4));
}

// Takes the front's points in degrees and works in picture dots from there on, so that the signs
// keep their size and spacing whatever the map's scale.
void drawFront(Bitmap& b, const MapFrame& map, const std::vector<Point>& points, bool cold,
               FontScale s) {
  std::vector<Point> dots;
  for (const Point& p : points) dots.push_back({map.x(p.x), map.y(p.y)});
  int thickness = s.x + 1;
  for (std::size_t i = 1; i < dots.size(); ++i)
    b.line(static_cast<int>(dots[i - 1].x), static_cast<int>(dots[i - 1].y),
           static_cast<int>(dots[i].x), static_cast<int>(dots[i].y), thickness);
  // The signs stand on the side the front moves to, every `spacing` dots along it.
  double spacing = 34.0 * s.x;
  double size = 7.0 * s.x;
  // Distance from the start of the current segment to the next sign; the first stands half a
  // spacing in.
  double travelled = spacing / 2;
  for (std::size_t i = 1; i < dots.size(); ++i) {
    double dx = dots[i].x - dots[i - 1].x;
    double dy = dots[i].y - dots[i - 1].y;
    double length = std::hypot(dx, dy);
    // Two points on the same spot have no direction, and the division below needs a length.
    if (length <= 0) continue;
    double ux = dx / length, uy = dy / length;
    // The segment's direction turned by a right angle, then flipped if it points west, so the
    // order in which the points are listed does not change the side of the signs.
    double nx = -uy, ny = ux;
    if (nx < 0) nx = -nx, ny = -ny;  // towards the east
    // A sign is placed only if it ends before the segment does, so it does not stick out past a
    // bend.
    for (; travelled + size < length; travelled += spacing) {
      double cx = dots[i - 1].x + ux * travelled;
      double cy = dots[i - 1].y + uy * travelled;
      if (cold) {
        // The base lies along the front, two sizes long, and the tip stands 1.3 sizes off it, with
        // its vertical part corrected for unequal font scales.
        fillTriangle(b, cx - ux * size, cy - uy * size, cx + ux * size, cy + uy * size,
                     cx + nx * size * 1.3, cy + ny * size * 1.3 * s.y / s.x);
      } else {
        // A half disc: the dots within the radius whose offset has no component against the
        // normal.
        int r = static_cast<int>(size);
        for (int y = -r; y <= r; ++y)
          for (int x = -r; x <= r; ++x)
            if (x * x + y * y <= r * r && x * nx + y * ny >= 0)
              b.set(static_cast<int>(cx) + x, static_cast<int>(cy) + y);
      }
    }
    // Carries the spacing over the bend. With a scale of 1, a segment of 100 dots has signs at 17,
    // 51 and 85, and the next one comes 119 - 100 = 19 dots into the following segment. The value
    // can fall to minus one sign size when the last sign did not fit.
    travelled -= length;
  }
}

}  // namespace

// `number` selects the weather and is printed in the title block. The same size and number always
// lead to the same coasts, fronts and isobars, as nothing here depends on time or on earlier
// calls.
Bitmap weatherChart(int width, int height, int number) {
  Bitmap b(width, height);
  if (width <= 0 || height <= 0) return b;
  FontScale s = fontScale(width, height);
  int marginX = std::max(4, width / 40);
  int marginY = std::max(4, height / 50);
  MapFrame map{{marginX, marginY, width - marginX, height - marginY}};
  // Too small for a map: the chart is blank paper.
  if (map.area.x1 - map.area.x0 < 8 || map.area.y1 - map.area.y0 < 8) return b;

  // Latitude and longitude grid, dashed.
  for (int lat = 10; lat <= 70; lat += 10) {
    int y = static_cast<int>(map.y(lat));
    b.dashedLine(map.area.x0, y, map.area.x1 - 1, y, 2 * s.x, 4 * s.x);
  }
  for (int lon = -80; lon <= 10; lon += 10) {
    int x = static_cast<int>(map.x(lon));
    b.dashedLine(x, map.area.y0, x, map.area.y1 - 1, 2 * s.y, 4 * s.y);
  }

  // Coasts.
  int coastThickness = s.x + 1;
  // The seed follows the coast's place in the list, so inserting a coast in the middle would
  // reshape the ones after it.
  std::uint64_t seed = 1;
  for (const Coast& coast : coasts()) {
    Ragged rng(seed++);
    // Starts with the first point because roughen adds only end points.
    std::vector<Point> ragged{coast.front()};
    for (std::size_t i = 1; i < coast.size(); ++i) roughen(coast[i - 1], coast[i], rng, ragged);
    for (std::size_t i = 1; i < ragged.size(); ++i)
      b.line(static_cast<int>(map.x(ragged[i - 1].x)), static_cast<int>(map.y(ragged[i - 1].y)),
             static_cast<int>(map.x(ragged[i].x)), static_cast<int>(map.y(ragged[i].y)),
             coastThickness);
  }

  // Isobars: the dots where the 4 hPa level changes to the right or below.
  std::vector<PressureCentre> centres = pressureCentres(number);
  Rect area = map.area;
  int areaW = area.x1 - area.x0;
  int areaH = area.y1 - area.y0;
  // One column and one row more than the map area, because each dot is compared with its right and
  // lower neighbours, and those of the last column and row lie just outside.
  std::vector<int> level(static_cast<std::size_t>(areaW + 1) * static_cast<std::size_t>(areaH + 1));
  auto levelAt = [&](int x, int y) -> int& {
    return level[static_cast<std::size_t>(y - area.y0) * static_cast<std::size_t>(areaW + 1) +
                 static_cast<std::size_t>(x - area.x0)];
  };
  // The field is smooth: it is worked out on a grid of every fourth dot and
  // interpolated in between, which draws the same isobars at a fraction of the cost.
  constexpr int Step = 4;
  // Interpolation reads the grid point after the current one, hence the extra 2. With areaW = 10,
  // x offsets run to 10, gx to 2 and gx + 1 to 3, which needs 10 / 4 + 2 = 4 columns.
  int gridW = areaW / Step + 2;
  int gridH = areaH / Step + 2;
  std::vector<double> grid(static_cast<std::size_t>(gridW) * static_cast<std::size_t>(gridH));
  for (int gy = 0; gy < gridH; ++gy)
    for (int gx = 0; gx < gridW; ++gx)
      grid[static_cast<std::size_t>(gy) * static_cast<std::size_t>(gridW) +
           static_cast<std::size_t>(gx)] =
          pressureAt(centres, map.lon(area.x0 + gx * Step), map.lat(area.y0 + gy * Step));
  auto gridAt = [&](int gx, int gy) {
    return grid[static_cast<std::size_t>(gy) * static_cast<std::size_t>(gridW) +
                static_cast<std::size_t>(gx)];
  };
  // Blends the four surrounding grid points, first along x and then along y. The bounds are
  // inclusive here so that the extra column and row of `level` are filled before the comparison
  // below reads them.
  for (int y = area.y0; y <= area.y1; ++y) {
    int gy = (y - area.y0) / Step;
    double fy = static_cast<double>((y - area.y0) % Step) / Step;
    for (int x = area.x0; x <= area.x1; ++x) {
      int gx = (x - area.x0) / Step;
      double fx = static_cast<double>((x - area.x0) % Step) / Step;
      double top = gridAt(gx, gy) * (1 - fx) + gridAt(gx + 1, gy) * fx;
      double bottom = gridAt(gx, gy + 1) * (1 - fx) + gridAt(gx + 1, gy + 1) * fx;
      levelAt(x, y) = isobarLevel(top * (1 - fy) + bottom * fy);
    }
  }
  for (int y = area.y0; y < area.y1; ++y)
    for (int x = area.x0; x < area.x1; ++x) {
      int here = levelAt(x, y);
      if (here != levelAt(x + 1, y) || here != levelAt(x, y + 1)) b.fill(x, y, x + s.x, y + 1);
    }

  // Fronts of the main low.
  const PressureCentre& low = centres[0];
  // The points are offsets in degrees from the main low, so both fronts travel with it from chart
  // to chart. They share their first point, where the cold and the warm front meet.
  drawFront(b, map,
            {{low.lon + 3, low.lat - 2},
             {low.lon + 4, low.lat - 8},
             {low.lon + 1, low.lat - 15},
             {low.lon - 5, low.lat - 21},
             {low.lon - 12, low.lat - 26}},
            true, s);
  drawFront(b, map,
            {{low.lon + 3, low.lat - 2},
             {low.lon + 9, low.lat - 3},
             {low.lon + 15, low.lat - 6},
             {low.lon + 19, low.lat - 10}},
            false, s);

  // The title block in the bottom left corner of the map.
  const std::string lines[] = {"NORTH ATLANTIC   MSL PRESSURE HPA",
                               "VALID 1200 UTC   CHART NO " + std::to_string(number),
                               "VIVOGRAPH PK-232 SIMULATOR"};
  const std::string title = "SURFACE ANALYSIS";
  int blockW = textWidth(title, 2 * s.x);
  for (const std::string& line : lines) blockW = std::max(blockW, textWidth(line, s.x));
  // Eight font dots of margin on either side, matching where the text is drawn at the end.
  blockW += 16 * s.x;
  // The double-height title row, three text rows and six dots above and below. The 3 is the number
  // of entries in `lines`; another entry needs it changed too.
  int blockH = (2 * GlyphHeight + 6) * s.y + 3 * (GlyphHeight + 4) * s.y + 12 * s.y;
  Rect block{area.x0 + 6 * s.x, area.y1 - 6 * s.y - blockH, area.x0 + 6 * s.x + blockW,
             area.y1 - 6 * s.y};
  // The block is painted last but its place is reserved now, so that no centre or isobar label
  // ends up hidden under it.
  std::vector<Rect> taken{block.grown(4 * s.x, 4 * s.y)};

  // Centres: H or L and the central pressure.
  for (const PressureCentre& c : centres) {
    int cx = static_cast<int>(map.x(c.lon));
    int cy = static_cast<int>(map.y(c.lat));
    std::string letter = c.amplitude < 0 ? "L" : "H";
    Rect box = labelBox(cx, cy, letter, {3 * s.x, 3 * s.y});
    std::string value =
        std::to_string(static_cast<int>(std::lround(pressureAt(centres, c.lon, c.lat))));
    // Half the value box's height is added to the letter box's bottom edge, so the value box
    // begins exactly where the letter box ends.
    Rect valueBox = labelBox(cx, box.y1 + (GlyphHeight + 4) * s.y / 2, value, s);
    // The letter and its pressure are tested as one box, so a centre gets both or neither.
    Rect both{std::min(box.x0, valueBox.x0), box.y0, std::max(box.x1, valueBox.x1), valueBox.y1};
    if (both.x0 < area.x0 || both.x1 > area.x1 || both.y0 < area.y0 || both.y1 > area.y1) continue;
    if (std::any_of(taken.begin(), taken.end(), [&](const Rect& r) { return r.overlaps(both); }))
      continue;
    drawLabel(b, box, letter, {3 * s.x, 3 * s.y});
    drawLabel(b, valueBox, value, s);
    taken.push_back(both.grown(6 * s.x, 6 * s.y));
  }

  // Pressure labels where isobars cross a few rows, at most two of each value.
  std::vector<int> labelled;
  for (double row : {0.18, 0.34, 0.5, 0.66, 0.8}) {
    int y = area.y0 + static_cast<int>(row * areaH);
    // Stays 20 font dots clear of the left and right borders; on a map too narrow for that the
    // loop does not run.
    for (int x = area.x0 + 20 * s.x; x < area.x1 - 20 * s.x; ++x) {
      int a = levelAt(x, y), c = levelAt(x + 1, y);
      if (a == c) continue;
      // The isobar between two levels is the lower bound of the higher one: between levels 3 and 4
      // it is 1000 + 4 * 4 = 1016, between -1 and 0 it is 1000.
      int value = 1000 + 4 * std::max(a, c);
      if (std::count(labelled.begin(), labelled.end(), value) >= 2) continue;
      std::string text = std::to_string(value);
      Rect box = labelBox(x, y, text, s);
      if (box.y0 < area.y0 || box.y1 > area.y1) continue;
      if (std::any_of(taken.begin(), taken.end(), [&](const Rect& r) { return r.overlaps(box); }))
        continue;
      drawLabel(b, box, text, s);
      // The wide margin sideways keeps labels in the same row well apart, and also holds off those
      // of later rows that come too close.
      taken.push_back(box.grown(24 * s.x, 10 * s.y));
      labelled.push_back(value);
    }
  }

  // Grid labels along the left and top edges of the map.
  for (int lat = 20; lat <= 70; lat += 10) {
    std::string text = std::to_string(lat) + "N";
    int y = static_cast<int>(map.y(lat));
    // Sits just above its grid line. The right edge is 0 only until the text width is known on the
    // next line.
    Rect box{area.x0 + 2 * s.x, y - 4 * s.y - GlyphHeight * s.y, 0, y - 2 * s.y};
    box.x1 = box.x0 + textWidth(text, s.x) + 2 * s.x;
    // Tested against the title block alone; a label here may cover an isobar or its value.
    if (box.overlaps(block)) continue;
    b.fill(box.x0, box.y0, box.x1, box.y1, false);
    drawText(b, box.x0 + s.x, box.y0 + s.y, text, s.x, s.y);
  }
  for (int lon = -80; lon <= 10; lon += 10) {
    // The sign becomes a letter: -80 is printed as 80W and 10 as 10E, while the zero meridian has
    // no letter.
    std::string text = lon < 0    ? std::to_string(-lon) + "W"
                       : lon == 0 ? "0"
                                  : std::to_string(lon) + "E";
    int x = static_cast<int>(map.x(lon));
    Rect box{x + 2 * s.x, area.y0 + 2 * s.y, 0, area.y0 + 4 * s.y + GlyphHeight * s.y};
    box.x1 = box.x0 + textWidth(text, s.x) + 2 * s.x;
    b.fill(box.x0, box.y0, box.x1, box.y1, false);
    drawText(b, box.x0 + s.x, box.y0 + s.y, text, s.x, s.y);
  }

  // The title block itself, over everything.
  b.fill(block.x0, block.y0, block.x1, block.y1, false);
  b.frame(block.x0, block.y0, block.x1, block.y1, s.x + 1);
  b.frame(block.x0 + 3 * s.x, block.y0 + 3 * s.y, block.x1 - 3 * s.x, block.y1 - 3 * s.y, 1);
  // The steps of ty repeat the terms of blockH, so the two must change together or the text leaves
  // the frame.
  int ty = block.y0 + 6 * s.y;
  drawText(b, block.x0 + 8 * s.x, ty, title, 2 * s.x, 2 * s.y);
  ty += (2 * GlyphHeight + 6) * s.y;
  for (const std::string& line : lines) {
    drawText(b, block.x0 + 8 * s.x, ty, line, s.x, s.y);
    ty += (GlyphHeight + 4) * s.y;
  }

  // The chart's border.
  b.frame(area.x0, area.y0, area.x1, area.y1, s.x + 1);
  return b;
}

namespace {

// Holds each value from 0 to 15 once, so a threshold of t blackens t dots in every 4 by 4 square,
// scattered rather than clustered.
constexpr int Bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

}  // namespace

// The sections are placed by fractions of the width and height, while text and bars grow with the
// font scale in whole steps.
Bitmap testChart(int width, int height) {
  Bitmap b(width, height);
  if (width <= 0 || height <= 0) return b;
  FontScale s = fontScale(width, height);
  auto at = [&](double fraction) { return static_cast<int>(fraction * height); };
  auto atX = [&](double fraction) { return static_cast<int>(fraction * width); };

  // Border: a heavy outer frame and a thin inner one.
  b.fill(0, 0, width, 3 * s.y);
  b.fill(0, height - 3 * s.y, width, height);
  b.fill(0, 0, 3 * s.x, height);
  b.fill(width - 3 * s.x, 0, width, height);
  b.frame(6 * s.x, 6 * s.y, width - 6 * s.x, height - 6 * s.y, 1);

  // Title and the line geometry.
  std::string title = "VIVOGRAPH TEST CHART";
  drawText(b, (width - textWidth(title, 2 * s.x)) / 2, at(0.025), title, 2 * s.x, 3 * s.y);
  // Rounds up, so a last line of fewer than 8 dots counts: 1000 dots make 125 lines, 1001 make
  // 126.
  int lines = (height + 7) / 8;
  std::string info =
      std::to_string(width) + " DOTS A LINE   " + std::to_string(lines) + " LINES OF 8 DOTS";
  drawText(b, (width - textWidth(info, s.x)) / 2, at(0.025) + 26 * s.y, info, s.x, s.y);

  // A ruler of picture lines down the left edge: a tick for every line, a longer one
  // every 5 and a number every 10, so that lost lines show.
  for (int line = 0; line < lines; ++line) {
    // The ruler counts real picture lines of 8 dots, so its vertical positions are not multiplied
    // by the font scale.
    int y = line * 8;
    int length = line % 10 == 0 ? 10 * s.x : line % 5 == 0 ? 7 * s.x : 4 * s.x;
    b.fill(8 * s.x, y, 8 * s.x + length, y + 1);
    if (line % 10 == 0 && line > 0) drawText(b, 20 * s.x, y - 3, std::to_string(line), s.x, 1);
  }

  int left = atX(0.12);
  int right = atX(0.95);
  int span = right - left;
  const int periods[] = {2, 4, 6, 8, 12, 16};
  // The patches share the span in six equal parts, with 8 font dots left white after each.
  int patchW = span / 6 - 8 * s.x;

  // Vertical gratings: columns of 1 to 8 dots, black and white in turn.
  for (int i = 0; i < 6; ++i) {
    int x0 = left + i * (span / 6);
    // The width of one bar in font dots, which is also the printed label. A period of 6 at scale 2
    // gives bars of 6 picture dots labelled 3.
    int half = periods[i] / 2;
    for (int x = 0; x < patchW; ++x)
      if ((x / (half * s.x)) % 2 == 0) b.fill(x0 + x, at(0.10), x0 + x + 1, at(0.23));
    drawText(b, x0 + patchW / 2, at(0.235), std::to_string(half), s.x, s.y);
  }
  // Horizontal gratings: rows of 1 to 8 dots.
  for (int i = 0; i < 6; ++i) {
    int x0 = left + i * (span / 6);
    int half = periods[i] / 2;
    // Rows are counted from the top of the patch, so each grating starts with a black bar.
    for (int y = at(0.28); y < at(0.41); ++y)
      if (((y - at(0.28)) / (half * s.y)) % 2 == 0) b.fill(x0, y, x0 + patchW, y + 1);
    drawText(b, x0 + patchW / 2, at(0.415), std::to_string(half), s.x, s.y);
  }

  // A grey wedge in eleven steps, dithered.
  int stepW = span / 11;
  for (int step = 0; step <= 10; ++step) {
    // Step 0 gives 0 and stays white, step 5 gives 8 and blackens half the dots, step 10 gives 16,
    // above the largest table value, and is solid black. The pattern is indexed by picture
    // position, so it runs on without a seam from step to step.
    int threshold = step * 16 / 10;
    int x0 = left + step * stepW;
    for (int y = at(0.46); y < at(0.55); ++y)
      for (int x = x0; x < x0 + stepW; ++x)
        if (Bayer[y % 4][x % 4] < threshold) b.set(x, y);
    if (step % 5 == 0)
      drawText(b, x0 + stepW / 2 - 4 * s.x, at(0.555), std::to_string(step * 10), s.x, s.y);
  }
  b.frame(left, at(0.46), left + 11 * stepW, at(0.55), 1);

  // A resolution wedge: lines fanning out from one point.
  int fanX0 = left, fanX1 = left + span / 2 - 10 * s.x;
  // Sixteen lines share the left point, and their right ends go from fanTop to fanBottom in
  // fifteenths. Multiplying before dividing keeps the rounding from adding up, so the last line
  // ends exactly on fanBottom.
  int fanTop = at(0.61), fanBottom = at(0.83);
  int fanMid = (fanTop + fanBottom) / 2;
  for (int i = 0; i < 16; ++i)
    b.line(fanX0, fanMid, fanX1, fanTop + i * (fanBottom - fanTop) / 15, 1);
  // A solid wedge below it.
  fillTriangle(b, fanX0, at(0.86), fanX1, at(0.84), fanX1, at(0.88));

  // A circle with a cross, which shows the proportions of the print.
  int radius = std::min(span / 5, (fanBottom - fanTop) / 2);
  // Three quarters of the way across; with the radius at most a fifth of the span, the circle
  // stays left of the right edge.
  int cx = left + 3 * span / 4;
  int cy = fanMid;
  b.circle(cx, cy, radius, s.x + 1);
  b.fill(cx - radius, cy, cx + radius, cy + 1);
  b.fill(cx, cy - radius, cx + 1, cy + radius);
  // A checkerboard of 8-dot squares beside it.
  for (int y = 0; y < 32 * s.y; ++y)
    for (int x = 0; x < 32 * s.x; ++x)
      if (((x / (8 * s.x)) + (y / (8 * s.y))) % 2 == 0) b.set(right - 32 * s.x + x, fanTop + y);

  // A line of text.
  std::string sample = "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789";
  drawText(b, left, at(0.92), sample, s.x, s.y);
  return b;
}

namespace {

// A cursor over the PBM text. It keeps a view, not a copy, so the data must outlive it. parsePbm
// moves pos_ directly, past the magic number and through the rows.
class PbmReader {
 public:
  explicit PbmReader(std::string_view data) : data_(data) {}

  // Skips blanks and comments, then reads a decimal number.
  long number(const char* what) {
    skipBlanks();
    if (pos_ >= data_.size() || !std::isdigit(static_cast<unsigned char>(data_[pos_])))
      throw std::runtime_error(std::string("PBM picture: no ") + what);
    long value = 0;
    while (pos_ < data_.size() && std::isdigit(static_cast<unsigned char>(data_[pos_]))) {
      value = value * 10 + (data_[pos_++] - '0');
      // Checked after each digit, so a long run of digits is refused before the value can
      // overflow.
      if (value > 100000)
        throw std::runtime_error(std::string("PBM picture: ") + what + " too large");
    }
    return value;
  }
  // A comment is skipped up to its line end, which the next round then takes as an ordinary blank.
  // Stopping at the end of the data is no error here; the callers check for it.
  void skipBlanks() {
    while (pos_ < data_.size()) {
      char c = data_[pos_];
      if (c == '#') {
        while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else {
        break;
      }
    }
  }
  std::string_view data_;
  std::size_t pos_ = 0;
};

}  // namespace

// Reads P1 (dots as characters) and P4 (dots as bits) and throws std::runtime_error on anything it
// cannot use. What follows the last row is ignored.
Bitmap parsePbm(std::string_view data) {
  if (data.size() < 2 || data[0] != 'P' || (data[1] != '1' && data[1] != '4'))
    throw std::runtime_error("not a PBM picture (it must begin with P1 or P4)");
  bool raw = data[1] == '4';
  PbmReader in(data);
  in.pos_ = 2;
  long width = in.number("width");
  long height = in.number("height");
  if (width <= 0 || height <= 0) throw std::runtime_error("PBM picture: empty");
  // Stops a short header from asking for a huge bitmap: 10000 by 10000 passes the limit on each
  // number but not this one.
  if (width * height > 64L * 1024 * 1024) throw std::runtime_error("PBM picture: too large");
  Bitmap b(static_cast<int>(width), static_cast<int>(height));
  if (raw) {
    // Exactly one blank separates the header from the rows.
    if (in.pos_ >= data.size() || !std::isspace(static_cast<unsigned char>(data[in.pos_])))
      throw std::runtime_error("PBM picture: no rows");
    // Just one step: a row byte may happen to have the value of a blank, and skipping more would
    // shift the whole picture.
    ++in.pos_;
    // Rows are padded to whole bytes, so 10 dots take 2.
    std::size_t rowBytes = static_cast<std::size_t>((width + 7) / 8);
    if (data.size() - in.pos_ < rowBytes * static_cast<std::size_t>(height))
      throw std::runtime_error("PBM picture: it ends before its last row");
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        auto byte =
            static_cast<unsigned char>(data[in.pos_ + static_cast<std::size_t>(y) * rowBytes +
                                            static_cast<std::size_t>(x / 8)]);
        // The leftmost dot is the highest bit: x = 0 tests 0x80 of the first byte, x = 9 tests
        // 0x40 of the second.
        if (byte & (0x80u >> (x % 8))) b.set(x, y);
      }
  } else {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Dots may stand close together or be split by blanks, line ends and comments; line ends
        // need not match the rows.
        in.skipBlanks();
        if (in.pos_ >= data.size())
          throw std::runtime_error("PBM picture: it ends before its last row");
        char c = data[in.pos_++];
        if (c != '0' && c != '1') throw std::runtime_error("PBM picture: a dot that is not 0 or 1");
        if (c == '1') b.set(x, y);
      }
  }
  return b;
}

Bitmap readPbmFile(const std::string& path) {
  // Binary mode, because translating line ends would alter the row bytes of a P4 picture.
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::ostringstream content;
  content << file.rdbuf();
  try {
    return parsePbm(content.str());
  } catch (const std::runtime_error& e) {
    // Adds the path to parsePbm's message, which does not know it. The failure to open is thrown
    // outside the try and already carries it.
    throw std::runtime_error(path + ": " + e.what());
  }
}

// Keeps the proportions: 1600 by 800 at a width of 1280 gives 640. A very flat picture still gets
// one row, a picture without width gets none.
int fittedHeight(const Bitmap& picture, int width) {
  if (picture.width() <= 0) return 0;
  long h = std::lround(static_cast<double>(picture.height()) * width / picture.width());
  return static_cast<int>(std::max(1L, h));
}

Bitmap fitToWidth(const Bitmap& picture, int width) {
  int height = fittedHeight(picture, width);
  Bitmap out(width, height);
  int sw = picture.width(), sh = picture.height();
  if (sw <= 0 || sh <= 0) return out;
  // The first source dot for a target dot. The product is taken in 64 bits because it can exceed
  // an int for large pictures.
  auto from = [](int i, int source, int target) {
    return static_cast<int>(static_cast<long long>(i) * source / target);
  };
  for (int y = 0; y < height; ++y) {
    int y0 = from(y, sh, height);
    int y1 = std::max(y0 + 1, from(y + 1, sh, height));
    for (int x = 0; x < width; ++x) {
      // The target dot is black if any source dot it covers is black, so thin lines survive
      // shrinking. From 1000 to 400 dots, x = 1 covers source dots 2 to 4. When enlarging, the
      // range could be empty, so at least one dot is taken: from 100 to 250, x = 1 reads dot 0.
      int x0 = from(x, sw, width);
      int x1 = std::max(x0 + 1, from(x + 1, sw, width));
      bool black = false;
      for (int sy = y0; sy < y1 && !black; ++sy)
        for (int sx = x0; sx < x1 && !black; ++sx) black = picture.black(sx, sy);
      if (black) out.set(x, y);
    }
  }
  return out;
}

// The two built-in names match in any case and win over files of the same name.
PictureSpec pictureSpec(const std::string& name) {
  std::string lower;
  for (char c : name)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  PictureSpec spec;
  if (lower == "weather") {
    spec.kind = PictureSpec::Kind::Weather;
  } else if (lower == "test") {
    spec.kind = PictureSpec::Kind::Test;
  } else {
    spec.kind = PictureSpec::Kind::File;
    spec.path = name;
    // Read here, so a missing or malformed file throws when the name is given and not later, when
    // the picture is due.
    spec.source = readPbmFile(name);
  }
  return spec;
}

PictureBook::PictureBook(std::vector<PictureSpec> specs, int builtinLines, AirEffects air,
                         std::uint64_t seed)
    : specs_(std::move(specs)), builtinLines_(std::max(builtinLines, 1)), air_(air), seed_(seed) {
  // With no pictures given, the weather and test charts alternate. This also keeps the list from
  // being empty, which the remainder in spec() depends on.
  if (specs_.empty()) {
    specs_.push_back({PictureSpec::Kind::Weather, {}, {}});
    specs_.push_back({PictureSpec::Kind::Test, {}, {}});
  }
}

// Stations beyond the list start over: with three specs, station 4 gets the second.
const PictureSpec& PictureBook::spec(int station) const {
  return specs_[static_cast<std::size_t>(station) % specs_.size()];
}

int PictureBook::lines(int station, int width) const {
  const PictureSpec& s = spec(station);
  // Uses the same fittedHeight as fitToWidth, so this count agrees with the picture drawn later. A
  // height of 641 dots gives 81 lines.
  if (s.kind == PictureSpec::Kind::File) return (fittedHeight(s.source, width) + 7) / 8;
  return builtinLines_;
}

// Holds one picture. The reference shows other content after a call with a different station or
// width, so use or copy it before then.
const Bitmap& PictureBook::picture(int station, int width) {
  if (station == cachedStation_ && width == cachedWidth_) return cached_;
  const PictureSpec& s = spec(station);
  switch (s.kind) {
    case PictureSpec::Kind::Weather:
      // Stations count from 0 and charts from 1; describe() adds the same 1, so the name matches
      // the number printed on the chart.
      cached_ = weatherChart(width, builtinLines_ * 8, station + 1);
      break;
    case PictureSpec::Kind::Test:
      cached_ = testChart(width, builtinLines_ * 8);
      break;
    case PictureSpec::Kind::File:
      cached_ = fitToWidth(s.source, width);
      break;
  }
  // Applied before caching, so repeated calls return the same damage. The seed depends on the
  // station alone, not on the order in which stations are asked for.
  if (!air_.none())
    cached_ = receivedAs(cached_, air_, seed_ + static_cast<std::uint64_t>(station));
  cachedStation_ = station;
  cachedWidth_ = width;
  return cached_;
}

std::string PictureBook::describe(int station) const {
  const PictureSpec& s = spec(station);
  switch (s.kind) {
    case PictureSpec::Kind::Weather:
      return "weather chart " + std::to_string(station + 1);
    case PictureSpec::Kind::Test:
      return "test chart";
    case PictureSpec::Kind::File:
      return s.path;
  }
  // Reached only for a kind that the switch does not name.
  return {};
}

}  // namespace vivo::sim
