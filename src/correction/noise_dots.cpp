#include "correction/noise_dots.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vivo {

namespace {

constexpr std::size_t MaxSpeckle = 8;

// What the filter knows of each dot, a byte a dot: white, dark and not looked at yet,
// part of a group too large to be a speckle, being gathered, or in a small group.
constexpr std::uint8_t White = 0, Unseen = 1, Large = 2, Gathering = 3, Small = 4;

struct Dot {
  int x, y;
};

struct Group {
  int x0, y0, x1, y1;  // the box around it, inclusive
  std::size_t first, count;
};

class SpeckleFilter {
 public:
  explicit SpeckleFilter(const PictureImage& picture)
      : width_(picture.width),
        height_(picture.height),
        marks_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), White) {
    // Paper is most of a chart: whole bytes of white are passed over.
    std::size_t stride = picture.stride();
    for (int y = 0; y < height_; ++y)
      for (std::size_t b = 0; b < stride; ++b) {
        std::uint8_t bits = picture.rows[static_cast<std::size_t>(y) * stride + b];
        if (bits == 0xff) continue;
        for (int x = static_cast<int>(b * 8); x < std::min(width_, static_cast<int>(b * 8 + 8));
             ++x)
          if ((bits & (0x80 >> (x % 8))) == 0) marks_[index(x, y)] = Unseen;
      }
    for (int y = 0; y < height_; ++y)
      for (std::size_t b = 0; b < stride; ++b) {
        if (picture.rows[static_cast<std::size_t>(y) * stride + b] == 0xff) continue;
        for (int x = static_cast<int>(b * 8); x < std::min(width_, static_cast<int>(b * 8 + 8));
             ++x)
          if (marks_[index(x, y)] == Unseen) gather(x, y);
      }
    findDashedLines();
  }

  // Whitens every small group that is no dash; returns how many.
  std::size_t whitenSpeckles(PictureImage& picture) const {
    std::size_t removed = 0;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      if (keeps(g)) continue;
      const Group& group = groups_[g];
      for (std::size_t i = group.first; i < group.first + group.count; ++i) {
        const Dot& d = dots_[i];
        picture.rows[static_cast<std::size_t>(d.y) * picture.stride() +
                     static_cast<std::size_t>(d.x) / 8] |=
            static_cast<std::uint8_t>(0x80 >> (d.x % 8));
      }
      ++removed;
    }
    return removed;
  }

 private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Gathers the group of touching dark dots of (x, y). One that grows beyond a speckle,
  // or touches a large one, is large at once: the rest of it is found large in turn
  // when the scan reaches it.
  void gather(int x, int y) {
    std::size_t first = dots_.size();
    stack_.assign(1, {x, y});
    marks_[index(x, y)] = Gathering;
    bool large = false;
    while (!stack_.empty() && !large) {
      Dot d = stack_.back();
      stack_.pop_back();
      dots_.push_back(d);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (!inside(d.x + dx, d.y + dy)) continue;
          std::uint8_t& m = marks_[index(d.x + dx, d.y + dy)];
          if (m == Large) large = true;
          if (m != Unseen) continue;
          m = Gathering;
          stack_.push_back({d.x + dx, d.y + dy});
        }
      if (dots_.size() - first + stack_.size() > MaxSpeckle) large = true;
    }
    if (large) {
      for (std::size_t i = first; i < dots_.size(); ++i)
        marks_[index(dots_[i].x, dots_[i].y)] = Large;
      for (const Dot& d : stack_) marks_[index(d.x, d.y)] = Large;
      dots_.resize(first);
      return;
    }
    Group g{x, y, x, y, first, dots_.size() - first};
    for (std::size_t i = first; i < dots_.size(); ++i) {
      const Dot& d = dots_[i];
      g.x0 = std::min(g.x0, d.x), g.x1 = std::max(g.x1, d.x);
      g.y0 = std::min(g.y0, d.y), g.y1 = std::max(g.y1, d.y);
      marks_[index(d.x, d.y)] = Small;
    }
    groups_.push_back(g);
  }

  // Whether a dark dot lies beside group g, from 2 to `reach` dots away: towards lower
  // x (dx = -1) or higher x (dx = 1) along its rows, or lower or higher y along its
  // columns (dy).
  bool beside(std::size_t g, int dx, int dy, int reach) const {
    const Group& b = groups_[g];
    int lo = dx != 0 ? b.y0 : b.x0;
    int hi = dx != 0 ? b.y1 : b.x1;
    for (int t = 2; t <= reach; ++t)
      for (int along = lo; along <= hi; ++along) {
        int x = dx < 0 ? b.x0 - t : dx > 0 ? b.x1 + t : along;
        int y = dy < 0 ? b.y0 - t : dy > 0 ? b.y1 + t : along;
        if (inside(x, y) && marks_[index(x, y)] != White) return true;
      }
    return false;
  }

  // The rows and columns along which a dashed or dotted line runs (or a ruler's ticks,
  // one below the other): those that many small groups cross, more than noise puts on
  // a line.
  void findDashedLines() {
    dashedColumns_.assign(static_cast<std::size_t>(width_), 0);
    dashedRows_.assign(static_cast<std::size_t>(height_), 0);
    for (const Group& g : groups_) {
      for (int x = g.x0; x <= g.x1; ++x) ++dashedColumns_[static_cast<std::size_t>(x)];
      for (int y = g.y0; y <= g.y1; ++y) ++dashedRows_[static_cast<std::size_t>(y)];
    }
    int columnLeast = std::max(6, height_ / 40), rowLeast = std::max(6, width_ / 40);
    for (int& n : dashedColumns_) n = n >= columnLeast;
    for (int& n : dashedRows_) n = n >= rowLeast;
  }

  bool onDashedLine(const Group& g) const {
    for (std::size_t i = g.first; i < g.first + g.count; ++i)
      if (dashedColumns_[static_cast<std::size_t>(dots_[i].x)] ||
          dashedRows_[static_cast<std::size_t>(dots_[i].y)])
        return true;
    return false;
  }

  // A stroke of text, such as a hyphen between two letters: at least 5 dots long along
  // its rows, at most 2 across, with something within 6 dots of either end. Noise
  // bursts are shorter.
  bool isStroke(std::size_t g) const {
    const Group& b = groups_[g];
    return b.x1 - b.x0 >= 4 && b.y1 - b.y0 <= 1 && beside(g, -1, 0, 6) && beside(g, 1, 0, 6);
  }

  // A piece of a line or a letter cut off where a row of the picture was shifted by a
  // dot (the slant's correction shifts rows in whole dots): it stands two rows tall
  // (taller ones stay anyway), and some dot of it would touch another group if its row
  // were a dot further along the line. Noise lies in single rows.
  bool inGroup(const Group& b, int x, int y) const {
    for (std::size_t i = b.first; i < b.first + b.count; ++i)
      if (dots_[i].x == x && dots_[i].y == y) return true;
    return false;
  }

  bool isCutOff(std::size_t g) const {
    const Group& b = groups_[g];
    if (b.y1 == b.y0) return false;
    for (std::size_t i = b.first; i < b.first + b.count; ++i)
      for (int dy : {-1, 1})
        for (int dx : {-2, 2}) {
          int x = dots_[i].x + dx, y = dots_[i].y + dy;
          if (!inside(x, y)) continue;
          if (marks_[index(x, y)] != White && !inGroup(b, x, y)) return true;
        }
    return false;
  }

  // A group stays when it lies on a dashed or dotted line, is a stroke, a full stop or
  // three rows tall, or was cut off a line; lone dots and bursts are none of these.
  bool keeps(std::size_t g) const {
    const Group& b = groups_[g];
    // A dot of text (a full stop, the dots of a colon) is a square; noise runs along
    // the line.
    if (b.count == 4 && b.x1 - b.x0 == 1 && b.y1 - b.y0 == 1) return true;
    // Three rows or more: a short upright line, never a burst.
    if (b.y1 - b.y0 >= 2) return true;
    return onDashedLine(b) || isStroke(g) || isCutOff(g);
  }

  int width_;
  int height_;
  std::vector<int> dashedColumns_;
  std::vector<int> dashedRows_;
  std::vector<std::uint8_t> marks_;
  std::vector<Group> groups_;
  std::vector<Dot> dots_;
  std::vector<Dot> stack_;
};

}  // namespace

std::size_t removeSpeckles(PictureImage& picture) {
  if (picture.width <= 0 || picture.height <= 0) return 0;
  return SpeckleFilter(picture).whitenSpeckles(picture);
}

}  // namespace vivo
