#include "pictures/png_export.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "base/byte_input.h"
#include "base/bytes.h"
#include "base/numbers.h"
#include "base/whole_files.h"
#include "lines/line_pump.h"
#include "picture_file/picture_file.h"
#include "picture_file/picture_reader.h"
#include "settings/configuration.h"
#include "settings/line_geometry.h"

namespace vivo {

namespace {

constexpr const char* SoftwareName = "VIVOGRAPH 1.1";
// Vertically a picture line is eight dots of the printer's 1/72-inch line feed.
constexpr int VerticalDensity = 72;
// The most compressed bytes in one IDAT chunk.
constexpr std::size_t IdatChunkBytes = std::size_t{1} << 18;

// Adds one line's graphics bytes as eight rows of the image: bit 7 of a byte the top
// row, a set bit a dark dot.
void addLine(PictureImage& image, std::string_view graphics, std::size_t lineIndex) {
  std::size_t stride = image.stride();
  std::uint8_t* band = image.rows.data() + lineIndex * 8 * stride;
  std::size_t x = 0;
  // Eight columns at a time: the 8 x 8 block of bits turned from columns into rows.
  for (; x + 8 <= graphics.size(); x += 8) {
    std::uint64_t block = 0;
    for (int i = 0; i < 8; ++i)
      block |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(graphics[x + i]))
               << (8 * (7 - i));
    // Transpose: afterwards byte 7 - k holds the bits of row k, leftmost column first.
    std::uint64_t t;
    t = (block ^ (block >> 7)) & 0x00AA00AA00AA00AAull;
    block ^= t ^ (t << 7);
    t = (block ^ (block >> 14)) & 0x0000CCCC0000CCCCull;
    block ^= t ^ (t << 14);
    t = (block ^ (block >> 28)) & 0x00000000F0F0F0F0ull;
    block ^= t ^ (t << 28);
    for (int k = 0; k < 8; ++k)
      band[static_cast<std::size_t>(k) * stride + x / 8] =
          static_cast<std::uint8_t>(~(block >> (8 * (7 - k))));
  }
  for (; x < graphics.size(); ++x) {
    auto b = static_cast<std::uint8_t>(graphics[x]);
    for (int k = 0; k < 8; ++k)
      if ((b & (0x80 >> k)) == 0)
        band[static_cast<std::size_t>(k) * stride + x / 8] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
  }
}

// A number as the settings file writes it: numberText without its blanks.
std::string plainNumber(float value) {
  std::string text = numberText(value);
  auto first = text.find_first_not_of(' ');
  auto last = text.find_last_not_of(' ');
  return first == std::string::npos ? text : text.substr(first, last - first + 1);
}

struct PngText {
  std::string key;
  std::string text;
};

// Quiet warnings: the caller learns of a failure from the result.
void ignoreWarning(png_structp, png_const_charp) {}

// Charts are mostly paper, and what repeats in them stands close together: deflate's
// best level with a window of 1 KB (a dozen rows of 640 dots) and the strategy for
// filtered data packs them tighter than the full 32 KB window does, in a fraction of its
// time (the long match chains of a big window are what makes level 9 slow on charts).
// Rows are not filtered: on 1-bit charts the filters cost more than they save. One large
// IDAT chunk instead of many of 8 KB saves their headers, which is all that pictures
// with nothing to pack can gain.
void setCompression(png_structp png) {
  png_set_compression_level(png, 9);
  png_set_compression_window_bits(png, 10);
  png_set_compression_strategy(png, Z_FILTERED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_buffer_size(png, IdatChunkBytes);
}

// The one place where image rows become a PNG: the rows go in one at a time and the PNG
// goes out to `out` in pieces of at most BufferLimit bytes as libpng makes it.
//
// libpng reports a failure by a long jump back to the setjmp of the call that failed, so
// each call of libpng sits in a member function of its own that holds nothing with a
// destructor, and the output's failures (thrown by `out`) are kept and rethrown by the
// caller once libpng is off the stack.
class PngRowWriter {
 public:
  explicit PngRowWriter(OutputFile& out) : out_(out) {}
  ~PngRowWriter() {
    if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
  }
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  // The header chunks; false when libpng fails (or the output did: see rethrow()).
  bool begin(int width, int height, const int* density, const std::vector<PngText>& texts) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, quietError, ignoreWarning);
    info_ = png_ ? png_create_info_struct(png_) : nullptr;
    if (!info_) {
      // Neither can fail but for memory.
      outOfMemory_ = true;
      return false;
    }
    return writeInfo(width, height, density, texts);
  }
  bool writeRow(const std::uint8_t* row) {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_write_row(png_, row);
    return true;
  }
  // The end of the PNG, and every byte of it out.
  bool finish() {
    if (!writeEnd()) return false;
    flush();
    return true;
  }
  // Throws what the output threw, if it did.
  // Throws what the output threw, if it did, and std::bad_alloc when libpng ran out of
  // memory.
  void rethrow() {
    if (outputFailure_) std::rethrow_exception(outputFailure_);
    if (outOfMemory_) throw std::bad_alloc();
  }

 private:
  static constexpr std::size_t BufferLimit = 1 << 16;

  bool writeInfo(int width, int height, const int* density, const std::vector<PngText>& texts) {
    std::array<png_text, 10> chunk{};
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);
    png_set_write_fn(png_, this, append, flushNothing);
    setCompression(png_);
    png_set_IHDR(png_, info_, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (density) {
      auto perMetre = [](int dpi) { return static_cast<png_uint_32>(std::lround(dpi / 0.0254)); };
      png_set_pHYs(png_, info_, perMetre(*density), perMetre(VerticalDensity),
                   PNG_RESOLUTION_METER);
    }
    int n = std::min(static_cast<int>(texts.size()), static_cast<int>(chunk.size()));
    for (int i = 0; i < n; ++i) {
      const PngText& text = texts[static_cast<std::size_t>(i)];
      png_text& c = chunk[static_cast<std::size_t>(i)];
      c.compression = PNG_TEXT_COMPRESSION_NONE;
      c.key = const_cast<char*>(text.key.c_str());
      c.text = const_cast<char*>(text.text.c_str());
      c.text_length = text.text.size();
    }
    png_set_text(png_, info_, chunk.data(), n);
    png_write_info(png_, info_);
    return true;
  }
  bool writeEnd() {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_write_end(png_, info_);
    return true;
  }
  void flush() {
    if (buffer_.empty()) return;
    out_.write(buffer_);
    buffer_.clear();
  }
  // libpng's errors jump back without a word on the standard error: the caller says what
  // failed. Memory that ran out is told apart, to be reported as such.
  static void quietError(png_structp png, png_const_charp message) {
    auto* self = static_cast<PngRowWriter*>(png_get_error_ptr(png));
    std::string_view text = message ? message : "";
    if (self && (text.find("memory") != std::string_view::npos ||
                 text.find("Memory") != std::string_view::npos))
      self->outOfMemory_ = true;
    png_longjmp(png, 1);
  }
  // Every piece goes to `out` when it is full and the rest at the end.
  static void flushNothing(png_structp) {}
  // libpng's output: kept in the buffer, handed to `out` when it is full. A failure of
  // `out` (or of memory) is kept, and libpng is told after the handler has ended.
  static void append(png_structp png, png_bytep data, png_size_t length) {
    auto* self = static_cast<PngRowWriter*>(png_get_io_ptr(png));
    bool failed = false;
    try {
      self->buffer_.append(reinterpret_cast<const char*>(data), length);
      if (self->buffer_.size() >= BufferLimit) self->flush();
    } catch (...) {
      self->outputFailure_ = std::current_exception();
      failed = true;
    }
    if (failed) png_error(png, "the output failed");
  }

  OutputFile& out_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  Bytes buffer_;
  std::exception_ptr outputFailure_;
  bool outOfMemory_ = false;
};

// tEXt holds Latin-1 without control characters other than line feed; a file name the
// file system allowed may hold anything.
std::string latin1Text(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    out += (b >= 32 && b != 127) || b == 10 ? c : '?';
  }
  return out;
}

// The tEXt chunks of a picture's PNG.
std::vector<PngText> textChunks(const Settings& h, const PngTexts& texts,
                                const std::optional<std::string>& correction) {
  std::vector<PngText> chunks;
  chunks.push_back({"Software", SoftwareName});
  if (!texts.title.empty()) chunks.push_back({"Title", latin1Text(texts.title)});
  if (!texts.description.empty()) chunks.push_back({"Description", latin1Text(texts.description)});
  chunks.push_back({"Source", latin1Text(texts.source)});
  if (texts.modified) chunks.push_back({"Creation Time", rfc3339(*texts.modified)});
  chunks.push_back({"PRTYPE", plainNumber(h.controllerParams[0])});
  chunks.push_back({"FSPEED", plainNumber(h.controllerParams[1])});
  chunks.push_back({"ASPECT", plainNumber(h.controllerParams[2])});
  chunks.push_back({"GRAPHICS", plainNumber(h.controllerParams[3])});
  if (correction) chunks.push_back({"Correction", latin1Text(*correction)});
  return chunks;
}

// Starts the PNG of a picture of `width` x `height` dots with the header's density and
// the texts.
bool beginPng(PngRowWriter& writer, int width, int height, const Settings& header,
              const PngTexts& texts, const std::optional<std::string>& correction) {
  std::optional<int> density = graphicsModeDensity(header.graphics());
  return writer.begin(width, height, density ? &*density : nullptr,
                      textChunks(header, texts, correction));
}

// A memory output, for the PNG of bytes held in memory.
class BytesOutput : public OutputFile {
 public:
  explicit BytesOutput(Bytes& bytes) : bytes_(bytes) {}
  void write(std::string_view bytes) override { bytes_.append(bytes); }
  void sync() override {}
  void close() override {}

 private:
  Bytes& bytes_;
};

// The rows of the image as a line sink: each line's graphics bytes become its next
// eight rows.
class ImageRowsSink : public LineSink {
 public:
  ImageRowsSink(SavedPictureImage& result, std::size_t markerLength,
                const std::function<void(std::size_t)>& onLine)
      : result_(result), markerLength_(markerLength), onLine_(onLine) {}
  void take(const Bytes& line) override {
    PictureImage& image = result_.image;
    image.rows.resize((result_.lines + 1) * 8 * image.stride());
    addLine(image, std::string_view(line).substr(markerLength_), result_.lines);
    ++result_.lines;
    if (onLine_) onLine_(result_.lines);
  }

 private:
  SavedPictureImage& result_;
  std::size_t markerLength_;
  const std::function<void(std::size_t)>& onLine_;
};

class CountingSink : public LineSink {
 public:
  void take(const Bytes&) override { ++lines; }
  std::size_t lines = 0;
};

// The picture bytes of a reader, each read run through the pass's guard.
class GuardedSource : public ChunkSource {
 public:
  GuardedSource(PictureReader& reader, const RowsPass& pass) : reader_(reader), pass_(pass) {}
  bool read(std::size_t count, Bytes& into) override {
    if (!pass_.guardRead) return reader_.read(count, into);
    bool more = false;
    pass_.guardRead([&] { more = reader_.read(count, into); });
    return more;
  }

 private:
  PictureReader& reader_;
  const RowsPass& pass_;
};

// Cuts the picture lines after the header as the saved-picture play cuts them (the same
// loop without keys), until the data ends or the reset codes turn up.
PlayEnd cutLines(ChunkSource& source, const Bytes& marker, std::string_view reset,
                 std::size_t dotsPerLine, std::size_t chunk, LineSink& sink) {
  Framing framing = savedPictureFraming(marker, reset, marker.size() + dotsPerLine);
  LineBuffers lines;
  return playLines(lines, framing, chunk, source, nullptr, sink);
}

// The most lines a PNG can show: its height, eight rows a line, is at most 2^31 - 1.
constexpr std::size_t MostLines = 0x7fffffff / 8;

}  // namespace

SavedPictureImage readPictureImage(std::string_view fileBytes, OptionalBytes resetCodes,
                                   const std::function<void(std::size_t)>& onLine) {
  SavedPictureImage result;
  ByteInput input(fileBytes);
  PictureReader reader(input, fileBytes.size());
  result.problem = reader.readHeader();
  if (result.problem != PictureProblem::None) return result;
  result.header = reader.header();
  const LineLayout& layout = *reader.layout();
  result.dotsPerLine = layout.dotsPerLine;
  const std::string_view reset = resetCodes ? *resetCodes : result.header.resetCodes;
  PictureImage& image = result.image;
  image.width = static_cast<int>(result.dotsPerLine);
  ImageRowsSink rows(result, layout.marker.size(), onLine);
  PlayEnd end = cutLines(reader, layout.marker, reset, layout.dotsPerLine,
                         reader.chunkFor(layout.lineLength()), rows);
  result.endedByResetCodes = end == PlayEnd::ResetCodes;
  if (result.lines == 0) {
    result.problem = PictureProblem::NoWholeLines;
    image.rows.clear();
    return result;
  }
  image.height = static_cast<int>(result.lines * 8);
  image.rows.resize(result.lines * 8 * image.stride());
  return result;
}

PictureCount countPictureLines(PictureReader& reader, OptionalBytes resetCodes,
                               const RowsPass& pass) {
  PictureCount count;
  count.problem = reader.readHeader();
  if (count.problem != PictureProblem::None) return count;
  count.header = reader.header();
  const LineLayout& layout = *reader.layout();
  count.dotsPerLine = layout.dotsPerLine;
  count.marker = layout.marker;
  count.resetCodes = Bytes(resetCodes ? *resetCodes : count.header.resetCodes);
  count.chunk = reader.chunkFor(layout.lineLength());
  CountingSink lines;
  GuardedSource source(reader, pass);
  PlayEnd end =
      cutLines(source, count.marker, count.resetCodes, count.dotsPerLine, count.chunk, lines);
  count.lines = lines.lines;
  count.endedByResetCodes = end == PlayEnd::ResetCodes;
  if (count.lines == 0) count.problem = PictureProblem::NoWholeLines;
  return count;
}

std::optional<int> graphicsModeDensity(float graphics) {
  static constexpr std::array<int, 7> Densities{60, 120, 120, 240, 80, 72, 90};
  long mode = roundHalfEven(graphics);
  if (mode < 0 || mode > 6) return std::nullopt;
  return Densities[static_cast<std::size_t>(mode)];
}

double graphicsDotAspect(float graphics) {
  std::optional<int> density = graphicsModeDensity(graphics);
  return density ? *density / 72.0 : 1.0;
}

std::string rfc3339(std::int64_t secondsUtc) {
  std::int64_t days = secondsUtc / 86400;
  std::int64_t rest = secondsUtc % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days since 1970-01-01 to a civil date (the proleptic Gregorian calendar).
  std::int64_t z = days + 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char text[96];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                static_cast<long long>(y), static_cast<long long>(m), static_cast<long long>(d),
                static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                static_cast<long long>(rest % 60));
  return text;
}

namespace {

// The rows of an image in memory into the PNG.
bool writeImageRows(PngRowWriter& writer, const PictureImage& image) {
  for (int y = 0; y < image.height; ++y)
    if (!writer.writeRow(image.rows.data() + static_cast<std::size_t>(y) * image.stride()))
      return false;
  return true;
}

}  // namespace

std::optional<Bytes> encodePng(const SavedPictureImage& picture, const PngTexts& texts,
                               const std::optional<std::string>& correction) {
  if (picture.problem != PictureProblem::None || picture.image.height <= 0 ||
      picture.image.width <= 0)
    return std::nullopt;
  Bytes out;
  out.reserve(picture.image.rows.size() / 4 + 1024);
  BytesOutput output(out);
  PngRowWriter writer(output);
  if (!beginPng(writer, picture.image.width, picture.image.height, picture.header, texts,
                correction) ||
      !writeImageRows(writer, picture.image) || !writer.finish())
    return std::nullopt;
  return out;
}

namespace {

// Each counted line as its band of eight rows.
class BandSink : public LineSink {
 public:
  BandSink(const PictureCount& count, const std::function<void(const PictureImage&)>& take,
           const RowsPass& pass)
      : count_(count), take_(take), pass_(pass) {
    band_.width = static_cast<int>(count.dotsPerLine);
    band_.height = 8;
  }
  void take(const Bytes& line) override {
    if (lines == count_.lines) return;
    band_.rows.assign(8 * band_.stride(), 0);
    addLine(band_, std::string_view(line).substr(count_.marker.size()), 0);
    take_(band_);
    ++lines;
    if (pass_.onLine) pass_.onLine(lines);
  }
  std::size_t lines = 0;

 private:
  const PictureCount& count_;
  const std::function<void(const PictureImage&)>& take_;
  const RowsPass& pass_;
  PictureImage band_;
};

}  // namespace

PictureProblem readCountedBands(const PictureCount& count, PictureReader& reader,
                                const std::function<void(const PictureImage& band)>& take,
                                const RowsPass& pass) {
  if (count.problem != PictureProblem::None) return count.problem;
  PictureProblem header = PictureProblem::None;
  if (pass.guardRead)
    pass.guardRead([&] { header = reader.readHeader(); });
  else
    header = reader.readHeader();
  if (header != PictureProblem::None || !(reader.header() == count.header))
    return PictureProblem::ChangedWhileRead;
  BandSink bands(count, take, pass);
  GuardedSource source(reader, pass);
  cutLines(source, count.marker, count.resetCodes, count.dotsPerLine, count.chunk, bands);
  return bands.lines < count.lines ? PictureProblem::ChangedWhileRead : PictureProblem::None;
}

std::string controllerName(const Settings& header) {
  return "COM" + header.comPort;
}

std::optional<Correction> straightenImage(PictureImage& image, const Settings& header,
                                          const Straightening& straightening) {
  if (straightening.raw) return std::nullopt;
  std::optional<double> remembered;
  if (straightening.memory) remembered = straightening.memory->slantFor(controllerName(header));
  CorrectedChart corrected = correctChart(image, remembered);
  image = std::move(corrected.image);
  return corrected.correction;
}

void rememberSlant(Files& files, SlantMemory& memory, const PngExport& result) {
  if (!result.correction || !memory.learn(result.controller, *result.correction)) return;
  try {
    saveSlantMemory(files, memory);
  } catch (const DeviceFailure&) {
    // The next chart measures its own slant; only a chart that cannot misses it.
  } catch (const std::bad_alloc&) {
    // As above: the PNG is whole, only the memory is not kept.
  }
}

namespace {

bool straightened(const PictureCount& count, const Straightening& straightening) {
  return !straightening.raw && count.lines * 8 * count.dotsPerLine <= MaxStraightenedDots;
}

// The counted lines gathered into one image, for the straightening.
PictureProblem gatherImage(const PictureCount& count, PictureReader& reader, const RowsPass& pass,
                           PictureImage& image) {
  image.width = static_cast<int>(count.dotsPerLine);
  image.height = static_cast<int>(count.lines * 8);
  image.rows.clear();
  image.rows.reserve(static_cast<std::size_t>(image.height) * image.stride());
  return readCountedBands(
      count, reader,
      [&](const PictureImage& band) {
        image.rows.insert(image.rows.end(), band.rows.begin(), band.rows.end());
      },
      pass);
}

// The straightened PNG: the counted lines gathered, corrected, and written.
PngExport writeStraightPng(const PictureCount& count, PictureReader& reader, const PngTexts& texts,
                           OutputFile& out, const RowsPass& pass, PngExport& result) {
  PictureImage image;
  result.problem = gatherImage(count, reader, pass, image);
  if (result.problem != PictureProblem::None) return result;
  result.correction = straightenImage(image, count.header, pass.straightening);
  PngRowWriter writer(out);
  bool encoded = beginPng(writer, image.width, image.height, count.header, texts,
                          correctionText(*result.correction)) &&
                 writeImageRows(writer, image) && writer.finish();
  if (!encoded) {
    writer.rethrow();
    result.problem = PictureProblem::EncoderFailed;
    return result;
  }
  result.width = image.width;
  result.height = image.height;
  result.lines = count.lines;
  return result;
}

}  // namespace

PngExport writePicturePng(const PictureCount& count, PictureReader& reader, const PngTexts& texts,
                          OutputFile& out, const RowsPass& pass) {
  PngExport result;
  result.problem = count.problem;
  if (count.problem == PictureProblem::None && count.lines > MostLines)
    result.problem = PictureProblem::EncoderFailed;
  if (result.problem != PictureProblem::None) return result;
  result.controller = controllerName(count.header);
  if (straightened(count, pass.straightening))
    return writeStraightPng(count, reader, texts, out, pass, result);
  const int width = static_cast<int>(count.dotsPerLine);
  const int height = static_cast<int>(count.lines * 8);
  PngRowWriter writer(out);
  // Thrown out of the rows pass when libpng has failed (and is off the stack again).
  struct EncoderStopped {};
  bool encoded = beginPng(writer, width, height, count.header, texts,
                          pass.straightening.raw ? AsReceivedText : TooLargeText);
  PictureProblem read = PictureProblem::None;
  if (encoded) {
    try {
      read = readCountedBands(
          count, reader,
          [&](const PictureImage& band) {
            for (std::size_t y = 0; y < 8; ++y)
              if (!writer.writeRow(band.rows.data() + y * band.stride())) throw EncoderStopped{};
          },
          pass);
    } catch (const EncoderStopped&) {
      encoded = false;
    }
  }
  if (encoded && read == PictureProblem::None) encoded = writer.finish();
  if (!encoded) {
    writer.rethrow();
    result.problem = PictureProblem::EncoderFailed;
    return result;
  }
  result.problem = read;
  if (read != PictureProblem::None) return result;
  result.width = width;
  result.height = height;
  result.lines = count.lines;
  return result;
}

PngExport exportPictureFile(Files& files, const std::string& pictureName,
                            const std::string& pngName, OptionalBytes resetCodes,
                            const PngTexts& texts, const RowsPass& pass) {
  PictureCount count;
  {
    PictureReader first(files, pictureName);
    count = countPictureLines(first, resetCodes);
    first.close();
  }
  PngExport result;
  result.problem = count.problem;
  if (count.problem != PictureProblem::None) return result;
  writeFileReplacing(files, pngName, [&](OutputFile& out) {
    PictureReader second(files, pictureName);
    result = writePicturePng(count, second, texts, out, pass);
    second.close();
    return result.problem == PictureProblem::None;
  });
  return result;
}

PngExport exportPicturePng(std::string_view fileBytes, OptionalBytes resetCodes,
                           const PngTexts& texts, const std::function<void(std::size_t)>& onLine,
                           const Straightening& straightening) {
  ByteInput firstInput(fileBytes);
  PictureReader first(firstInput, fileBytes.size());
  PictureCount count = countPictureLines(first, resetCodes);
  ByteInput secondInput(fileBytes);
  PictureReader second(secondInput, fileBytes.size());
  Bytes png;
  BytesOutput out(png);
  PngExport result =
      writePicturePng(count, second, texts, out, RowsPass{onLine, {}, straightening});
  if (result.problem == PictureProblem::None) result.png = std::move(png);
  return result;
}

Bytes readPictureFile(Files& files, const std::string& name) {
  // Fifteen items of at most a byte string each, with their separators.
  constexpr std::size_t HeaderLimit = 16 * (MaxStringLength + 8);
  std::unique_ptr<InputFile> file = files.openRead(name);
  Bytes out = file->read(HeaderLimit);
  ByteInput start(out);
  PictureReader header(start, out.size());
  PictureProblem problem = header.readHeader();
  if (problem == PictureProblem::DamagedHeader || problem == PictureProblem::OversizedHeader) {
    file->close();
    return out;
  }
  while (!file->atEnd()) {
    Bytes part = file->read(1 << 16);
    if (part.empty()) break;
    out += part;
  }
  file->close();
  return out;
}

}  // namespace vivo
