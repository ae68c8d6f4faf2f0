#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/air.h"
#include "sim/bitmap.h"

namespace vivo::sim {

// The built-in pictures, drawn in code at any size. `number` is the chart's number in
// the station's sequence (from 1); successive weather charts show the weather moving on.
Bitmap weatherChart(int width, int height, int number);
Bitmap testChart(int width, int height);

// A portable bitmap, plain (P1) or raw (P4). Throws std::runtime_error with the reason
// when the data is not a complete PBM picture.
Bitmap parsePbm(std::string_view data);
Bitmap readPbmFile(const std::string& path);

// Scales a picture to `width` dots, its height by the same factor. A dot of the result
// is black when any dot it covers is black, so thin lines survive a reduction.
Bitmap fitToWidth(const Bitmap& picture, int width);
// The height `fitToWidth` gives, without scaling.
int fittedHeight(const Bitmap& picture, int width);

// One picture of the station's sequence: a built-in one or a PBM file.
struct PictureSpec {
  enum class Kind { Weather, Test, File };
  Kind kind = Kind::Weather;
  std::string path;  // the PBM file
  Bitmap source;     // its picture as read
};

// "weather", "test" (letter case ignored) or the path of a PBM file, which is read now.
PictureSpec pictureSpec(const std::string& name);

// The pictures the station sends, in turn, fitted to the line width asked for.
class PictureBook {
 public:
  // `builtinLines`: the height of the built-in pictures in picture lines. Every picture
  // is sent as `air` makes it (the noise of station picture n drawn from seed + n).
  PictureBook(std::vector<PictureSpec> specs, int builtinLines, AirEffects air = {},
              std::uint64_t seed = 1);

  // The number of picture lines of the station's picture `station` (from 0) at `width`
  // dots a line. Draws nothing.
  int lines(int station, int width) const;
  // The picture itself; the last one asked for is kept.
  const Bitmap& picture(int station, int width);
  // A short description for messages: "weather chart 3", "test chart", "FILE.pbm".
  std::string describe(int station) const;

 private:
  const PictureSpec& spec(int station) const;
  std::vector<PictureSpec> specs_;
  int builtinLines_;
  AirEffects air_;
  std::uint64_t seed_;
  int cachedStation_ = -1;
  int cachedWidth_ = -1;
  Bitmap cached_;
};

}  // namespace vivo::sim
