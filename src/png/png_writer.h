#pragma once

// The one place where image rows become a PNG (through libpng), for everything the program
// draws as PNG: the picture files' export, the gallery's thumbnails, the terminal's kitty
// images and the in-memory machine's pictures of its screen. It knows nothing
// of the program: it takes rows already packed as the PNG holds them and gives the PNG's
// bytes to a PngOutput.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

struct png_struct_def;
struct png_info_def;
struct png_text_struct;

namespace vivo {

// Where a PNG goes, a piece at a time. What write throws is kept while libpng runs and
// thrown again by PngRowWriter::rethrow.
class PngOutput {
 public:
  virtual ~PngOutput() = default;
  virtual void write(std::string_view bytes) = 0;
};

// A PNG into a string in memory.
class PngString final : public PngOutput {
 public:
  explicit PngString(std::string& bytes) : bytes_(bytes) {}
  void write(std::string_view bytes) override { bytes_.append(bytes); }

 private:
  std::string& bytes_;
};

// One palette colour; `alpha` below 255 goes into the tRNS chunk.
struct PngColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
};

// One tEXt chunk: Latin-1 without control characters but line feed.
struct PngText {
  std::string key;
  std::string text;
};

// What the PNG is: its size, its pixels (`bitDepth` bits each, the leftmost pixel in the
// highest bits of a byte), and its chunks beside the image.
struct PngHeader {
  int width = 0;
  int height = 0;
  int bitDepth = 1;  // 1, 2, 4 or 8
  // Empty: gray levels, 0 black, the highest value white. Otherwise the pixels are indexes
  // into these colours (at most 1 << bitDepth of them); those with some transparency come
  // first, so that the tRNS chunk is as short as it can be.
  std::vector<PngColour> palette;
  // The pHYs chunk, pixels per metre across and down; none when 0.
  std::uint32_t xPerMetre = 0;
  std::uint32_t yPerMetre = 0;
  std::vector<PngText> texts;
};

// zlib's deflate strategies.
enum class PngStrategy { Default, Filtered, HuffmanOnly, RunLengths };

// zlib's number for a strategy (Z_DEFAULT_STRATEGY, Z_FILTERED, ...).
int zlibStrategy(PngStrategy strategy);

// The row filters libpng may use: none, each row as its difference from the row above, or
// the one libpng finds best for each row.
enum class PngRowFilter { None, Up, Adaptive };

// How the rows are packed (zlib's deflate, as libpng sets it up).
struct PngCompression {
  int level = 6;        // 0 to 9
  int windowBits = 15;  // 8 to 15; libpng makes it smaller where the image is smaller
  int memLevel = 8;     // 1 to 9: the size of deflate's match table
  PngStrategy strategy = PngStrategy::Default;
  PngRowFilter filter = PngRowFilter::None;
  // The largest IDAT chunk, and the buffer libpng packs into.
  std::size_t idatBytes = 8192;
};

// Pictures of fax charts: mostly paper, and what repeats in them stands close together.
// Deflate's best level with a window of 1 KB (a dozen rows of 640 dots) and the strategy for
// filtered data packs them tighter than the full 32 KB window does, in a fraction of its time
// (the long match chains of a big window are what makes level 9 slow on charts). Rows are
// not filtered: on 1-bit charts the filters cost more than they save. One large IDAT chunk
// instead of many of 8 KB saves their headers, which is all that pictures with nothing to
// pack can gain.
PngCompression chartCompression();

// Writes one PNG: the rows go in one at a time, and the PNG goes out to `out` in pieces of
// at most 64 KB as libpng makes it.
//
// libpng reports a failure by a long jump back to the setjmp of the call that failed, so
// each call of libpng sits in a member function of its own that holds nothing with a
// destructor, and the output's failures (thrown by `out`) are kept and thrown again by
// rethrow() once libpng is off the stack.
class PngRowWriter {
 public:
  explicit PngRowWriter(PngOutput& out);
  ~PngRowWriter();
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  // The chunks before the image; false when libpng fails (or the output did: rethrow()).
  bool begin(const PngHeader& header, const PngCompression& compression);
  // One row of header.width pixels packed as the header says.
  bool writeRow(const std::uint8_t* row);
  // The end of the PNG, and every byte of it out.
  bool finish();
  // Throws what the output threw, if it did, and std::bad_alloc when libpng ran out of
  // memory.
  void rethrow();

 private:
  static constexpr std::size_t BufferLimit = std::size_t{1} << 16;

  bool writeInfo(const PngHeader& header, const PngCompression& compression);
  bool writeEnd();
  void flush();
  static void quietError(png_struct_def* png, const char* message);
  static void ignoreWarning(png_struct_def* png, const char* message);
  static void append(png_struct_def* png, std::uint8_t* data, std::size_t length);
  static void flushNothing(png_struct_def* png);

  PngOutput& out_;
  png_struct_def* png_ = nullptr;
  png_info_def* info_ = nullptr;
  // Kept outside libpng's calls, so that nothing of them needs a destructor.
  std::vector<png_text_struct> textChunks_;
  std::string buffer_;
  std::exception_ptr outputFailure_;
  bool outOfMemory_ = false;
};

}  // namespace vivo
