#include "correction/slant.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

namespace vivo {

namespace {

constexpr double MaxPpm = 2000;
constexpr int MinRows = 128;
constexpr int MinEdgeRows = 32;
constexpr double MinEdgeStrength = 0.3;

// The dark dots of a picture, row by row: the columns of row y are x[start[y]] up to
// x[start[y + 1]].
struct DarkDots {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> x;
};

DarkDots darkDots(const PictureImage& image) {
  DarkDots dots{image.width, image.height, {}, {}};
  std::size_t stride = image.stride();
  unsigned lastMask = image.width % 8 == 0 ? 0xffu : (0xff00u >> (image.width % 8)) & 0xffu;
  dots.start.reserve(static_cast<std::size_t>(image.height) + 1);
  for (int y = 0; y < image.height; ++y) {
    dots.start.push_back(static_cast<std::uint32_t>(dots.x.size()));
    const std::uint8_t* row = image.rows.data() + static_cast<std::size_t>(y) * stride;
    for (std::size_t b = 0; b < stride; ++b) {
      unsigned dark = ~static_cast<unsigned>(row[b]) & (b + 1 == stride ? lastMask : 0xffu);
      while (dark != 0) {
        int bit = __builtin_clz(dark) - 24;
        dots.x.push_back(static_cast<std::uint32_t>(b * 8 + static_cast<std::size_t>(bit)));
        dark &= ~(0x80u >> bit);
      }
    }
  }
  dots.start.push_back(static_cast<std::uint32_t>(dots.x.size()));
  return dots;
}

using Profile = std::vector<double>;

// The dark dots of rows y0 up to y1 counted by column, each row first moved left by
// its drift (y * drift dots, rounded, round the line).
Profile folded(const DarkDots& dots, int y0, int y1, double drift) {
  Profile p(static_cast<std::size_t>(dots.width), 0.0);
  long width = dots.width;
  for (int y = y0; y < y1; ++y) {
    long shift = std::lround(y * drift) % width;
    if (shift < 0) shift += width;
    for (std::uint32_t i = dots.start[static_cast<std::size_t>(y)];
         i < dots.start[static_cast<std::size_t>(y) + 1]; ++i) {
      long c = static_cast<long>(dots.x[i]) - shift;
      if (c < 0) c += width;
      p[static_cast<std::size_t>(c)] += 1;
    }
  }
  return p;
}

// Without its mean, so that what runs along the line (a horizontal line is dark in
// every column) does not hide where the vertical edges are.
void removeMean(Profile& p) {
  double mean = 0;
  for (double v : p) mean += v;
  mean /= static_cast<double>(p.size());
  for (double& v : p) v -= mean;
}

double correlation(const Profile& a, const Profile& b, int shift) {
  auto width = static_cast<int>(a.size());
  int s = ((shift % width) + width) % width;
  double sum = 0;
  for (int c = 0; c < width; ++c)
    sum += a[static_cast<std::size_t>(c)] * b[static_cast<std::size_t>((c + s) % width)];
  return sum;
}

// The shift from -reach to reach where `score` peaks, to a fraction of a dot (the top
// of the parabola through the best whole shift and its neighbours); nothing when no
// shift scores above 0 or the peak lies at the end of the reach.
std::optional<double> peakShift(int reach, const std::function<double(int)>& score) {
  std::vector<double> values;
  for (int s = -reach; s <= reach; ++s) values.push_back(score(s));
  auto best = std::max_element(values.begin(), values.end()) - values.begin();
  if (values[static_cast<std::size_t>(best)] <= 0 || best == 0 ||
      best + 1 == static_cast<long>(values.size()))
    return std::nullopt;
  double left = values[static_cast<std::size_t>(best) - 1];
  double mid = values[static_cast<std::size_t>(best)];
  double right = values[static_cast<std::size_t>(best) + 1];
  double curve = left - 2 * mid + right;
  double fraction = curve < 0 ? 0.5 * (left - right) / curve : 0;
  return static_cast<double>(best - reach) + std::clamp(fraction, -0.5, 0.5);
}

// Up to 48 pairs of neighbouring bands of `length` rows, spread evenly over the
// picture: enough to find their shift, at a cost that does not grow with the height.
std::vector<std::pair<Profile, Profile>> bandPairs(const DarkDots& dots, int length, double drift) {
  int pairs = dots.height / length - 1;
  int used = std::min(pairs, 48);
  std::vector<std::pair<Profile, Profile>> out;
  for (int i = 0; i < used; ++i) {
    int band = static_cast<int>(static_cast<long>(i) * pairs / used);
    Profile a = folded(dots, band * length, (band + 1) * length, drift);
    Profile b = folded(dots, (band + 1) * length, (band + 2) * length, drift);
    removeMean(a);
    removeMean(b);
    out.emplace_back(std::move(a), std::move(b));
  }
  return out;
}

std::vector<Profile> chunkProfiles(const DarkDots& dots, int chunks, double drift) {
  std::vector<Profile> profiles;
  int length = dots.height / chunks;
  for (int i = 0; i < chunks; ++i) {
    profiles.push_back(folded(dots, i * length, (i + 1) * length, drift));
    removeMean(profiles.back());
  }
  return profiles;
}

// The drift, in dots a row, from the shift between neighbouring bands of rows, with
// bands four times as tall at every step: each step knows the drift well enough for
// the next one to find its bands' shift within a few dots.
double coarseDrift(const DarkDots& dots) {
  double maxDrift = dots.width * MaxPpm / 1e6;
  double drift = 0;
  int reach = static_cast<int>(std::ceil(16 * maxDrift)) + 3;
  for (int length = 16; length * 4 <= dots.height; length *= 4) {
    std::vector<std::pair<Profile, Profile>> pairs = bandPairs(dots, length, drift);
    std::optional<double> shift = peakShift(reach, [&](int s) {
      double sum = 0;
      for (const auto& [a, b] : pairs) sum += correlation(a, b, s);
      return sum;
    });
    if (!shift) break;
    drift += *shift / length;
    reach = 4;
  }
  return drift;
}

// The drift made exact: the shift of each of up to 16 bands against all of them
// folded together, and the straight line that fits those shifts best.
double refinedDrift(const DarkDots& dots, double drift) {
  int chunks = std::min(16, dots.height / 32);
  if (chunks < 3) return drift;
  for (int round = 0; round < 3; ++round) {
    std::vector<Profile> bands = chunkProfiles(dots, chunks, drift);
    Profile all(static_cast<std::size_t>(dots.width), 0.0);
    for (const Profile& band : bands)
      for (std::size_t c = 0; c < all.size(); ++c) all[c] += band[c];
    double n = 0, sy = 0, ss = 0, syy = 0, sys = 0;
    int length = dots.height / chunks;
    for (int i = 0; i < chunks; ++i) {
      const Profile& band = bands[static_cast<std::size_t>(i)];
      std::optional<double> shift = peakShift(3, [&](int s) { return correlation(all, band, s); });
      if (!shift) continue;
      double y = (i + 0.5) * length;
      n += 1, sy += y, ss += *shift, syy += y * y, sys += y * *shift;
    }
    double spread = n * syy - sy * sy;
    if (n < 3 || spread <= 0) break;
    drift += (n * sys - sy * ss) / spread;
  }
  return drift;
}

// 64 dots of the stream from `at`, the first in the top bit.
std::uint64_t bitsAt0(const std::vector<std::uint64_t>& stream, std::size_t at) {
  std::uint64_t r = stream[at / 64] << (at % 64);
  if (at % 64 != 0) r |= stream[at / 64 + 1] >> (64 - at % 64);
  return r;
}

// The dark dots with a dark dot above or below them, counted by folded column as
// folded() does: the chart's frame and everything else drawn more than one row tall
// count, noise (single dots and bursts along the line) does not.
Profile foldedUpright(const PictureImage& image, double drift) {
  DarkDots dots = darkDots(image);
  Profile p(static_cast<std::size_t>(dots.width), 0.0);
  long width = dots.width;
  for (int y = 0; y < dots.height; ++y) {
    long shift = std::lround(y * drift) % width;
    if (shift < 0) shift += width;
    for (std::uint32_t i = dots.start[static_cast<std::size_t>(y)];
         i < dots.start[static_cast<std::size_t>(y) + 1]; ++i) {
      auto x = static_cast<int>(dots.x[i]);
      bool upright =
          (y > 0 && image.dark(x, y - 1)) || (y + 1 < dots.height && image.dark(x, y + 1));
      if (!upright) continue;
      long c = x - shift;
      if (c < 0) c += width;
      p[static_cast<std::size_t>(c)] += 1;
    }
  }
  return p;
}

double driftOf(double ppm, int width) {
  double e = ppm / 1e6;
  return width * e / (1 + e);
}

double ppmOf(double drift, int width) {
  return (width / (width - drift) - 1) * 1e6;
}

}  // namespace

SlantMeasurement measureSlant(const PictureImage& received) {
  SlantMeasurement m;
  if (received.width < 8 || received.height < 2) return m;
  DarkDots dots = darkDots(received);
  double drift = refinedDrift(dots, coarseDrift(dots));
  if (std::fabs(drift) * received.height < 1) drift = 0;
  Profile all = folded(dots, 0, dots.height, drift);
  m.ppm = ppmOf(drift, received.width);
  m.edgeStrength = *std::max_element(all.begin(), all.end()) / received.height;
  m.confident =
      received.height >= MinRows && m.edgeStrength >= MinEdgeStrength && std::fabs(m.ppm) <= MaxPpm;
  return m;
}

namespace {

struct Band {
  int start = 0;
  int length = 0;
};

double columnOf(const Profile& all, int c) {
  auto width = static_cast<int>(all.size());
  return all[static_cast<std::size_t>(((c % width) + width) % width)];
}

// The widest run of columns, round the line, for which `within` holds, and for which
// `bounded` holds of the run; a run of every column counts as none.
Band widestBand(const Profile& all, const std::function<bool(double)>& within,
                const std::function<bool(const Band&)>& bounded) {
  auto width = static_cast<int>(all.size());
  Band best;
  for (int c = 0; c < width; ++c) {
    // Only from the first column of a run.
    if (!within(all[static_cast<std::size_t>(c)]) || (c != 0 && within(columnOf(all, c - 1))))
      continue;
    Band band{c, 0};
    while (band.length < width && within(columnOf(all, c + band.length))) ++band.length;
    if (band.length < width && band.length > best.length && bounded(band)) best = band;
  }
  return best;
}

// Within a blank band, the middle of its emptiest stretch of up to 17 columns: what
// little the chart draws beyond its frame (a coast running past it) stays on its side.
int emptiestMiddle(const Profile& all, const Band& band) {
  int reach = std::min(8, (band.length - 1) / 2);
  double least = 0;
  int first = -1, last = -1;
  for (int c = band.start + reach; c < band.start + band.length - reach; ++c) {
    double sum = 0;
    for (int j = -reach; j <= reach; ++j) sum += columnOf(all, c + j);
    if (first < 0 || sum < least) least = sum, first = c, last = c;
    if (sum == least) last = c;
  }
  return (first + last) / 2 % static_cast<int>(all.size());
}

}  // namespace

std::optional<int> measureLeftEdge(const PictureImage& received, double ppm) {
  // A few rows show no margin or border reliably: a picture's own stripes would do.
  if (received.width < 8 || received.height < MinEdgeRows) return std::nullopt;
  Profile all = foldedUpright(received, driftOf(ppm, received.width));
  double rows = received.height;
  // The margin: blank (dark in at most 2% of the rows) between the chart's frame, or
  // whatever else stands upright in 30% of the rows within 6 columns of either side.
  auto strongNear = [&](int from, int step) {
    for (int i = 0; i < 6; ++i)
      if (columnOf(all, from + i * step) >= 0.3 * rows) return true;
    return false;
  };
  Band margin = widestBand(
      all, [&](double v) { return v <= std::max(1.0, 0.02 * rows); },
      [&](const Band& b) {
        return strongNear(b.start - 1, -1) && strongNear(b.start + b.length, 1);
      });
  if (margin.length >= 6) return emptiestMiddle(all, margin);
  // No margin: a border drawn solid round the chart (dark in 90% of the rows, 3 columns
  // or more) has the edge in its middle.
  Band border = widestBand(
      all, [&](double v) { return v >= 0.9 * rows; }, [](const Band&) { return true; });
  if (border.length >= 3 && received.height >= MinRows) return (border.start + border.length / 2) % received.width;
  return std::nullopt;
}

PictureImage straighten(const PictureImage& received, double ppm, int leftEdge) {
  if ((ppm == 0 && leftEdge == 0) || received.width <= 0 || received.height <= 0) return received;
  std::size_t width = static_cast<std::size_t>(received.width);
  std::size_t total = width * static_cast<std::size_t>(received.height);
  // The stream, a set bit dark, the first dot in the top bit of the first word.
  std::vector<std::uint64_t> stream(total / 64 + 3, 0);
  std::size_t stride = received.stride();
  for (std::size_t y = 0; y < static_cast<std::size_t>(received.height); ++y)
    for (std::size_t b = 0; b < stride; ++b) {
      std::size_t bits = std::min<std::size_t>(8, width - b * 8);
      std::uint64_t dark =
          static_cast<std::uint8_t>(~received.rows[y * stride + b]) & (0xff00u >> bits) & 0xffu;
      std::size_t at = y * width + b * 8;
      std::uint64_t value = dark << 56;
      stream[at / 64] |= value >> (at % 64);
      if (at % 64 > 56) stream[at / 64 + 1] |= value << (64 - at % 64);
    }
  auto bitsAt = [&stream, total](long long signedAt) -> std::uint64_t {
    if (signedAt <= -64) return 0;
    if (signedAt < 0) return bitsAt0(stream, 0) >> (-signedAt);
    return bitsAt0(stream, std::min(static_cast<std::size_t>(signedAt), total));
  };
  double period = received.width * (1 + ppm / 1e6);
  // The first row is the chart line that starts nearest the start of the stream.
  double first = leftEdge > received.width / 2 ? leftEdge - period : leftEdge;
  auto startOf = [&](std::size_t k) {
    return static_cast<long long>(std::ceil(first + static_cast<double>(k) * period - 0.5));
  };
  PictureImage out;
  out.width = received.width;
  for (std::size_t k = 0; startOf(k) < static_cast<long long>(total); ++k) {
    out.rows.resize((k + 1) * stride, 0xff);
    long long start = startOf(k);
    for (std::size_t b = 0; b < stride; b += 8) {
      std::uint64_t dots = bitsAt(start + static_cast<long long>(b * 8));
      for (std::size_t i = 0; i < 8 && b + i < stride; ++i)
        out.rows[k * stride + b + i] = static_cast<std::uint8_t>(~(dots >> (56 - 8 * i)));
    }
    out.height = static_cast<int>(k + 1);
  }
  return out;
}

}  // namespace vivo
