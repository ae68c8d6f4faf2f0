#include "pictures/png_export.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "base/byte_input.h"
#include "base/bytes.h"
#include "base/numbers.h"
#include "lines/line_pump.h"
#include "picture_file/picture_file.h"
#include "pictures/saved_picture.h"
#include "settings/configuration.h"
#include "settings/line_geometry.h"

namespace vivo {

namespace {

constexpr const char* SoftwareName = "VIVOGRAPH 1.1";
// Vertically a picture line is eight dots of the printer's 1/72-inch line feed.
constexpr int VerticalDensity = 72;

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

struct PngSink {
  Bytes* out;
};

void appendToSink(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out->append(reinterpret_cast<const char*>(data), length);
}

void flushSink(png_structp) {}

// Quiet warnings: the caller learns of a failure from the result.
void ignoreWarning(png_structp, png_const_charp) {}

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

// libpng reports a failure by a long jump back here, so this function holds nothing that
// needs a destructor; everything it touches lives in its callers.
bool runEncoder(const PictureImage& image, const int* density, const PngText* texts, int textCount,
                Bytes* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  PngSink sink{out};
  std::array<png_text, 10> chunk{};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_set_write_fn(png, &sink, appendToSink, flushSink);
  // Charts are large and mostly paper: the fastest deflate level already packs them
  // tightly, and the export stays quick on a small computer.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (density) {
    auto perMetre = [](int dpi) { return static_cast<png_uint_32>(std::lround(dpi / 0.0254)); };
    png_set_pHYs(png, info, perMetre(*density), perMetre(VerticalDensity), PNG_RESOLUTION_METER);
  }
  int n = std::min(textCount, static_cast<int>(chunk.size()));
  for (int i = 0; i < n; ++i) {
    chunk[static_cast<std::size_t>(i)].compression = PNG_TEXT_COMPRESSION_NONE;
    chunk[static_cast<std::size_t>(i)].key = const_cast<char*>(texts[i].key.c_str());
    chunk[static_cast<std::size_t>(i)].text = const_cast<char*>(texts[i].text.c_str());
    chunk[static_cast<std::size_t>(i)].text_length = texts[i].text.size();
  }
  png_set_text(png, info, chunk.data(), n);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, image.rows.data() + static_cast<std::size_t>(y) * image.stride());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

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

PictureProblem readHeader(ReadableData& data, Settings& header) {
  try {
    header = readSettingsBlock(data);
  } catch (const DeviceFailure& f) {
    return f.code == failure::OutOfStringSpace ? PictureProblem::OversizedHeader
                                               : PictureProblem::DamagedHeader;
  }
  return PictureProblem::None;
}

}  // namespace

namespace {

// The header items and the line geometry they give; false, with the problem noted, when
// either cannot be used.
bool readImageHeader(ReadableData& data, SavedPictureImage& result) {
  result.problem = readHeader(data, result.header);
  if (result.problem != PictureProblem::None) return false;
  std::optional<LineLayout> layout = layoutOfHeader(result.header);
  if (!layout) {
    result.problem = PictureProblem::UnusableGeometry;
    return false;
  }
  result.dotsPerLine = layout->dotsPerLine;
  return true;
}

// The readable data of a picture file held in memory, chunk by chunk.
class ReadableSource : public ChunkSource {
 public:
  explicit ReadableSource(ReadableData& data) : data_(data) {}
  bool read(std::size_t count, Bytes& into) override {
    if (data_.atEnd()) return false;
    into = data_.read(count);
    return true;
  }

 private:
  ReadableData& data_;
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

// Cuts the picture lines out of the rest of the file into the image, as the saved-picture
// play cuts them (the same loop without keys), until the data ends or the reset codes
// turn up.
void cutImageLines(ReadableData& data, std::size_t fileSize, std::string_view reset,
                   const Bytes& marker, SavedPictureImage& result,
                   const std::function<void(std::size_t)>& onLine) {
  const std::size_t lineLength = marker.size() + result.dotsPerLine;
  Framing framing = savedPictureFraming(marker, reset, lineLength);
  LineBuffers lines;
  ReadableSource source(data);
  ImageRowsSink rows(result, marker.size(), onLine);
  PlayEnd end = playLines(lines, framing, chunkSize(fileSize, lineLength), source, nullptr, rows);
  result.endedByResetCodes = end == PlayEnd::ResetCodes;
}

}  // namespace

SavedPictureImage readPictureImage(std::string_view fileBytes, OptionalBytes resetCodes,
                                   const std::function<void(std::size_t)>& onLine) {
  SavedPictureImage result;
  ByteInput source(fileBytes);
  ReadableData data(source);
  if (!readImageHeader(data, result)) return result;
  const std::string_view reset = resetCodes ? *resetCodes : result.header.resetCodes;
  const Bytes marker = buildLineMarker(result.header);
  PictureImage& image = result.image;
  image.width = static_cast<int>(result.dotsPerLine);
  cutImageLines(data, fileBytes.size(), reset, marker, result, onLine);
  if (result.lines == 0) {
    result.problem = PictureProblem::NoWholeLines;
    image.rows.clear();
    return result;
  }
  image.height = static_cast<int>(result.lines * 8);
  image.rows.resize(result.lines * 8 * image.stride());
  return result;
}

std::optional<int> graphicsModeDensity(float graphics) {
  static constexpr std::array<int, 7> Densities{60, 120, 120, 240, 80, 72, 90};
  long mode = roundHalfEven(graphics);
  if (mode < 0 || mode > 6) return std::nullopt;
  return Densities[static_cast<std::size_t>(mode)];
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

std::optional<Bytes> encodePng(const SavedPictureImage& picture, const PngTexts& texts) {
  if (picture.problem != PictureProblem::None || picture.image.height <= 0 ||
      picture.image.width <= 0)
    return std::nullopt;
  std::vector<PngText> chunks;
  chunks.push_back({"Software", SoftwareName});
  if (!texts.title.empty()) chunks.push_back({"Title", latin1Text(texts.title)});
  if (!texts.description.empty()) chunks.push_back({"Description", latin1Text(texts.description)});
  chunks.push_back({"Source", latin1Text(texts.source)});
  if (texts.modified) chunks.push_back({"Creation Time", rfc3339(*texts.modified)});
  const Settings& h = picture.header;
  chunks.push_back({"PRTYPE", plainNumber(h.controllerParams[0])});
  chunks.push_back({"FSPEED", plainNumber(h.controllerParams[1])});
  chunks.push_back({"ASPECT", plainNumber(h.controllerParams[2])});
  chunks.push_back({"GRAPHICS", plainNumber(h.controllerParams[3])});
  std::optional<int> density = graphicsModeDensity(h.graphics());
  Bytes out;
  out.reserve(picture.image.rows.size() / 4 + 1024);
  if (!runEncoder(picture.image, density ? &*density : nullptr, chunks.data(),
                  static_cast<int>(chunks.size()), &out))
    return std::nullopt;
  return out;
}

PngExport exportPicturePng(std::string_view fileBytes, OptionalBytes resetCodes,
                           const PngTexts& texts, const std::function<void(std::size_t)>& onLine) {
  PngExport result;
  SavedPictureImage picture = readPictureImage(fileBytes, resetCodes, onLine);
  result.problem = picture.problem;
  result.lines = picture.lines;
  if (picture.problem != PictureProblem::None) return result;
  std::optional<Bytes> png = encodePng(picture, texts);
  if (!png) {
    result.problem = PictureProblem::EncoderFailed;
    return result;
  }
  result.png = std::move(*png);
  result.width = picture.image.width;
  result.height = picture.image.height;
  return result;
}

std::string problemText(PictureProblem problem) {
  switch (problem) {
    case PictureProblem::None:
      return "no problem";
    case PictureProblem::DamagedHeader:
      return "damaged picture file: the settings header ends early";
    case PictureProblem::OversizedHeader:
      return "damaged picture file: an item of its settings header is too long";
    case PictureProblem::UnusableGeometry:
      return "damaged picture file: its PRTYPE and GRAPHICS give no line length";
    case PictureProblem::NoWholeLines:
      return "no whole picture line in the file";
    case PictureProblem::EncoderFailed:
      return "the PNG encoder failed";
  }
  return "unknown problem";
}

Bytes readPictureFile(Files& files, const std::string& name) {
  // Fifteen items of at most a byte string each, with their separators.
  constexpr std::size_t HeaderLimit = 16 * (MaxStringLength + 8);
  std::unique_ptr<InputFile> file = files.openRead(name);
  Bytes out = file->read(HeaderLimit);
  ByteInput start(out);
  ReadableData data(start);
  Settings header;
  if (readHeader(data, header) != PictureProblem::None) {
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
