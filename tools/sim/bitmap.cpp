/*
 * Draws on a grid of one byte a dot, kept row after row. The shapes end in set, which ignores dots
 * outside the picture, so callers need not clip. Straight lines are walked dot by dot with a
 * visitor that stamps squares or dashes, and circles test the distance of each dot in a square
 * around the centre.
 */
#include "sim/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vivo::sim {

// A negative size counts as 0. The dots are sized from the members, so width_ and height_ must
// stay declared before dots_.
Bitmap::Bitmap(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      dots_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0) {}

bool Bitmap::black(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  return dots_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x)] != 0;
}

void Bitmap::set(int x, int y, bool black) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  dots_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
        static_cast<std::size_t>(x)] = black ? 1 : 0;
}

// Clipping first keeps the loops inside the picture however large the rectangle is; a reversed or
// outlying one draws nothing.
void Bitmap::fill(int x0, int y0, int x1, int y1, bool black) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_);
  y1 = std::min(y1, height_);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) set(x, y, black);
}

void Bitmap::frame(int x0, int y0, int x1, int y1, int thickness) {
  fill(x0, y0, x1, y0 + thickness);
  fill(x0, y1 - thickness, x1, y1);
  fill(x0, y0, x0 + thickness, y1);
  fill(x1 - thickness, y0, x1, y1);
}

namespace {

// Visits the dots of a straight line from (x0, y0) to (x1, y1), both ends included.
template <typename Visit>
void walkLine(int x0, int y0, int x1, int y1, Visit visit) {
  int dx = std::abs(x1 - x0);
  int dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1;
  int sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (int step = 0;; ++step) {
    visit(x0, y0, step);
    if (x0 == x1 && y0 == y1) break;
    // Both tests use the error from before the step, so one step can move in x and y together.
    // From (0, 0) to (2, 1) the dots are (0, 0), (1, 1) and (2, 1).
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

}  // namespace

void Bitmap::line(int x0, int y0, int x1, int y1, int thickness) {
  // Thickness 3 reaches one dot either side of the path; thickness 2 covers the path dot and the
  // next one right and down.
  int before = (thickness - 1) / 2;
  walkLine(x0, y0, x1, y1, [&](int x, int y, int) {
    fill(x - before, y - before, x - before + thickness, y - before + thickness);
  });
}

void Bitmap::dashedLine(int x0, int y0, int x1, int y1, int on, int off) {
  // At least 1, as the remainder by 0 is undefined. With 3 on and 2 off, steps 0 to 2 are drawn
  // and 3 and 4 leave the picture as it was.
  int period = std::max(on + off, 1);
  walkLine(x0, y0, x1, y1, [&](int x, int y, int step) {
    if (step % period < on) set(x, y);
  });
}

void Bitmap::circle(int cx, int cy, int radius, int thickness) {
  double outer = radius + thickness / 2.0;
  double inner = radius - thickness / 2.0;
  int reach = radius + thickness;
  for (int y = -reach; y <= reach; ++y)
    for (int x = -reach; x <= reach; ++x) {
      double d = std::sqrt(static_cast<double>(x * x + y * y));
      // Radius 5 and thickness 1 take distances from 4.5 up to but not including 5.5.
      if (d < outer && d >= inner) set(cx + x, cy + y);
    }
}

void Bitmap::fillCircle(int cx, int cy, int radius) {
  for (int y = -radius; y <= radius; ++y)
    for (int x = -radius; x <= radius; ++x)
      if (x * x + y * y <= radius * radius) set(cx + x, cy + y);
}

std::string Bitmap::lineBytes(int line) const {
  std::string bytes(static_cast<std::size_t>(width_), '\0');
  int top = line * 8;
  for (int x = 0; x < width_; ++x) {
    unsigned value = 0;
    for (int row = 0; row < 8; ++row)
      if (black(x, top + row)) value |= 0x80u >> row;
    bytes[static_cast<std::size_t>(x)] = static_cast<char>(value);
  }
  return bytes;
}

double Bitmap::blackShare() const {
  // Without this an empty picture would divide 0 by 0.
  if (dots_.empty()) return 0;
  std::size_t count = static_cast<std::size_t>(std::count(dots_.begin(), dots_.end(), 1));
  return static_cast<double>(count) / static_cast<double>(dots_.size());
}

}  // namespace vivo::sim
