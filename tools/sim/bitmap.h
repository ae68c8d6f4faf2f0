#pragma once

#include <string>
#include <vector>

namespace vivo::sim {

// A two-colour picture as a fax recorder prints it: each dot is black (printed) or
// white (paper). Drawing outside the picture is clipped.
class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  // The number of picture lines: bands of 8 dot rows, the last one padded with white.
  int lines() const { return (height_ + 7) / 8; }

  bool black(int x, int y) const;
  void set(int x, int y, bool black = true);
  // Fills the rectangle from (x0, y0) up to but not including (x1, y1).
  void fill(int x0, int y0, int x1, int y1, bool black = true);
  // A frame `thickness` dots wide just inside the rectangle (x0, y0)..(x1, y1) exclusive.
  void frame(int x0, int y0, int x1, int y1, int thickness);
  // A straight line whose dots are squares of `thickness` dots.
  void line(int x0, int y0, int x1, int y1, int thickness = 1);
  // A line of `on` black dots and `off` white ones in turn.
  void dashedLine(int x0, int y0, int x1, int y1, int on, int off);
  void circle(int cx, int cy, int radius, int thickness = 1);
  void fillCircle(int cx, int cy, int radius);

  // The graphics bytes of picture line `line` (dot rows 8 line to 8 line + 7): one byte
  // a column from the left, the top dot in the most significant bit, a set bit black.
  std::string lineBytes(int line) const;

  // The share of black dots, 0 to 1.
  double blackShare() const;

  bool operator==(const Bitmap&) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<unsigned char> dots_;
};

}  // namespace vivo::sim
