/*
 * Turns the dot-column bytes of a picture file into a 1-bit grey PNG, in two passes over the same
 * data. countPictureLines counts the whole lines and records in a PictureCount how they were cut;
 * writePicturePng must be given that count and a fresh reader. It either gathers the lines into
 * one image, corrects and encodes it, or, for raw or very large pictures, encodes eight rows at a
 * time through readCountedBands. Both passes cut lines with cutLines and differ in the LineSink
 * that receives them. readPictureImage and encodePng do the work through an image held whole in
 * memory instead.
 */
#include "pictures/png_export.h"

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
#include "png/png_writer.h"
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
  // The eight rows of this line must already exist and be zero: the tail loop below only ORs white
  // dots in, so old bits would survive as white. Each graphics byte is one dot column, and
  // lineIndex 2 starts at image row 16.
  std::size_t stride = image.stride();
  std::uint8_t* band = image.rows.data() + lineIndex * 8 * stride;
  std::size_t x = 0;
  // Eight columns at a time: the 8 x 8 block of bits turned from columns into rows.
  for (; x + 8 <= graphics.size(); x += 8) {
    // The leftmost column goes into the top byte, so that after the turn it lands in bit 7 of each
    // row byte, where PNG expects the leftmost dot.
    std::uint64_t block = 0;
    for (int i = 0; i < 8; ++i)
      block |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(graphics[x + i]))
               << (8 * (7 - i));
    // Transpose: afterwards byte 7 - k holds the bits of row k, leftmost column first.
    std::uint64_t t;
    // Three rounds of masked swaps across the diagonal: single bits within 2 x 2 squares, then 2 x
    // 2 squares within 4 x 4, then 4 x 4 within 8 x 8. Each mask picks one side of the diagonal,
    // and the two XORs exchange it with the other side.
    t = (block ^ (block >> 7)) & 0x00AA00AA00AA00AAull;
    block ^= t ^ (t << 7);
    t = (block ^ (block >> 14)) & 0x0000CCCC0000CCCCull;
    block ^= t ^ (t << 14);
    t = (block ^ (block >> 28)) & 0x00000000F0F0F0F0ull;
    block ^= t ^ (t << 28);
    // The block is inverted because a set bit prints dark while 0 is black in grey PNG. Eight
    // columns of 0x80 turn into a row 0 of 0xFF, stored as 0x00 (eight black dots), and rows 1 to
    // 7 are stored as 0xFF (white).
    for (int k = 0; k < 8; ++k)
      band[static_cast<std::size_t>(k) * stride + x / 8] =
          static_cast<std::uint8_t>(~(block >> (8 * (7 - k))));
  }
  // The last one to seven columns, when the width is no multiple of eight, are set dot by dot.
  // Here a clear bit adds a white dot and a set bit leaves the zero, which gives the same polarity
  // as the inverted blocks. With 10 columns, x = 8 and 9 go to masks 0x80 and 0x40 of the second
  // byte, and its unused bits stay 0.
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
  // Blanks are cut at both ends only; a text of nothing but blanks comes back unchanged, since
  // there is no first character to cut from.
  auto first = text.find_first_not_of(' ');
  auto last = text.find_last_not_of(' ');
  return first == std::string::npos ? text : text.substr(first, last - first + 1);
}

// tEXt holds Latin-1 without control characters other than line feed; a file name the
// file system allowed may hold anything.
std::string latin1Text(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    // The replacement is byte for byte, so the length stays the same: a tab becomes a question
    // mark, a line feed stays, and bytes from 128 up pass unchanged.
    out += (b >= 32 && b != 127) || b == 10 ? c : '?';
  }
  return out;
}

// The tEXt chunks of a picture's PNG.
std::vector<PngText> textChunks(const Settings& h, const PngTexts& texts,
                                const std::optional<std::string>& correction) {
  // Title, Description, Creation Time and Correction are left out when there is nothing to say,
  // while Source is written even if it is empty. The four settings are matched to their keywords
  // by position in controllerParams, so a change of that order must be made here too.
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

// Starts the PNG of a picture of `width` x `height` dots: 1-bit gray, the header's density
// and the texts.
bool beginPng(PngRowWriter& writer, int width, int height, const Settings& header,
              const PngTexts& texts, const std::optional<std::string>& correction) {
  PngHeader png;
  png.width = width;
  png.height = height;
  png.bitDepth = 1;
  // An unknown graphics mode leaves both densities as PngHeader sets them, because a density down
  // without one across would give a false aspect.
  if (std::optional<int> density = graphicsModeDensity(header.graphics())) {
    // PNG counts dots per metre in whole numbers: 120 dots an inch is 120 / 0.0254 = 4724.4,
    // stored as 4724, and 72 is 2834.6, stored as 2835.
    auto perMetre = [](int dpi) { return static_cast<std::uint32_t>(std::lround(dpi / 0.0254)); };
    png.xPerMetre = perMetre(*density);
    png.yPerMetre = perMetre(VerticalDensity);
  }
  png.texts = textChunks(header, texts, correction);
  return writer.begin(png, chartCompression());
}

// The PNG's pieces into a file.
class FileOutput : public PngOutput {
 public:
  explicit FileOutput(OutputFile& file) : file_(file) {}
  void write(std::string_view bytes) override { file_.write(bytes); }

 private:
  OutputFile& file_;
};

// A memory file, for the PNG of bytes held in memory.
class BytesOutput : public OutputFile {
 public:
  // Holds a reference, so the byte string must outlive this object. Closing does nothing and the
  // bytes stay with the caller, who decides whether they are a whole PNG.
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
    // The height is not known in advance, so the rows grow by one line at a time. resize fills the
    // new rows with zeros, which addLine needs.
    image.rows.resize((result_.lines + 1) * 8 * image.stride());
    // The line arrives with its marker in front; the marker is no picture data and is skipped
    // before the bytes are drawn.
    addLine(image, std::string_view(line).substr(markerLength_), result_.lines);
    ++result_.lines;
    if (onLine_) onLine_(result_.lines);
  }

 private:
  SavedPictureImage& result_;
  std::size_t markerLength_;
  const std::function<void(std::size_t)>& onLine_;
};

// Keeps nothing of the lines but their number, so the memory of the first pass does not grow with
// the picture.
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
    // The guarded call returns nothing, so the answer comes out through this variable. It is set
    // anew whenever the guard runs the read, and stays false if the guard returns without running
    // it.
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
  // A whole line is the marker followed by one byte per dot column. Framing and buffers are made
  // afresh on every call, so no bytes left over from one pass can reach the next.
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
  // The layout may be taken from the reader only after this check, and the same holds in
  // countPictureLines.
  if (result.problem != PictureProblem::None) return result;
  result.header = reader.header();
  const LineLayout& layout = *reader.layout();
  result.dotsPerLine = layout.dotsPerLine;
  // Codes given by the caller win even when they are empty; only a missing value falls back to the
  // header. The view may point into result.header, which therefore must not change while the lines
  // are cut.
  const std::string_view reset = resetCodes ? *resetCodes : result.header.resetCodes;
  PictureImage& image = result.image;
  image.width = static_cast<int>(result.dotsPerLine);
  ImageRowsSink rows(result, layout.marker.size(), onLine);
  PlayEnd end = cutLines(reader, layout.marker, reset, layout.dotsPerLine,
                         reader.chunkFor(layout.lineLength()), rows);
  result.endedByResetCodes = end == PlayEnd::ResetCodes;
  // A picture stopped by its reset codes before the first whole line also counts as having none;
  // endedByResetCodes is already set and still tells the two cases apart.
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
  // An owned copy, because the second pass uses these codes after the caller's view may have gone.
  // Marker and chunk are kept beside it for the same cut.
  count.resetCodes = Bytes(resetCodes ? *resetCodes : count.header.resetCodes);
  count.chunk = reader.chunkFor(layout.lineLength());
  CountingSink lines;
  // Only the chunks go through the guard; the header above was read directly from the reader.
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
  // Rounding comes before the range check, so values just outside can still count: -0.5 becomes
  // mode 0 (60 dots an inch), 2.5 becomes mode 2 (120) and 3.5 becomes mode 4 (80).
  long mode = roundHalfEven(graphics);
  if (mode < 0 || mode > 6) return std::nullopt;
  return Densities[static_cast<std::size_t>(mode)];
}

double graphicsDotAspect(float graphics) {
  std::optional<int> density = graphicsModeDensity(graphics);
  // Mode 1 gives 120 / 72, so a dot is about 1.67 times as tall as it is wide; mode 5 gives
  // exactly 1.
  return density ? *density / 72.0 : 1.0;
}

std::string rfc3339(std::int64_t secondsUtc) {
  std::int64_t days = secondsUtc / 86400;
  std::int64_t rest = secondsUtc % 86400;
  // Division truncates toward zero, so a time before 1970 leaves a negative rest. One day is
  // borrowed: -1 second becomes day -1 with 86399 seconds, which prints as 1969-12-31T23:59:59Z.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days since 1970-01-01 to a civil date (the proleptic Gregorian calendar).
  std::int64_t z = days + 719468;
  // An era is 400 years or 146097 days, counted from 1 March of year 0; 719468 is the distance
  // from there to 1970-01-01. Subtracting 146096 first makes the division round down for negative
  // days as well.
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  // The year within the era, 0 to 399, with the leap days taken out before dividing by 365. Day 0
  // of 1970 has z = 719468, era 4 and doe 135080, which gives 134991 / 365 = 369 and so year 1969,
  // counted from March.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years start in March here, so the leap day falls at the end and month lengths follow one
  // formula. For 1970-01-01 doy is 306, mp 10, d 1 and m 1.
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year and belong to the next calendar year: 1969
  // becomes 1970 in the example above.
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
  // Stops at the first row the writer refuses, and the caller must then not finish the PNG.
  for (int y = 0; y < image.height; ++y)
    if (!writer.writeRow(image.rows.data() + static_cast<std::size_t>(y) * image.stride()))
      return false;
  return true;
}

}  // namespace

std::optional<Bytes> encodePng(const SavedPictureImage& picture, const PngTexts& texts,
                               const std::optional<std::string>& correction) {
  // A picture with a problem may have no rows at all, so nothing is started for it. The dots are
  // encoded as they are; straightening, if wanted, must be done before this call.
  if (picture.problem != PictureProblem::None || picture.image.height <= 0 ||
      picture.image.width <= 0)
    return std::nullopt;
  Bytes out;
  // Only a starting guess to save regrowing, a quarter of the raw rows plus room for the chunks
  // around them; a larger PNG still fits.
  out.reserve(picture.image.rows.size() / 4 + 1024);
  PngString output(out);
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
  // Holds count, take and pass by reference, so all three must outlive the sink. A single band is
  // reused for all lines, and a receiver that wants to keep its rows must copy them.
  BandSink(const PictureCount& count, const std::function<void(const PictureImage&)>& take,
           const RowsPass& pass)
      : count_(count), take_(take), pass_(pass) {
    band_.width = static_cast<int>(count.dotsPerLine);
    band_.height = 8;
  }
  void take(const Bytes& line) override {
    // A file that has grown since the first pass may yield more lines, but the PNG height is
    // already fixed by the count, so they are dropped.
    if (lines == count_.lines) return;
    // Wipes the dots of the line before as well as giving addLine the zeros it needs.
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
  // The whole header is compared, not just its geometry, so any changed setting counts as a
  // changed file before a single band is handed out.
  if (header != PictureProblem::None || !(reader.header() == count.header))
    return PictureProblem::ChangedWhileRead;
  BandSink bands(count, take, pass);
  GuardedSource source(reader, pass);
  cutLines(source, count.marker, count.resetCodes, count.dotsPerLine, count.chunk, bands);
  // A shortfall shows only at the end, after the lines found have already gone to the receiver,
  // which must then discard what it made of them.
  return bands.lines < count.lines ? PictureProblem::ChangedWhileRead : PictureProblem::None;
}

std::string controllerName(const Settings& header) {
  return "COM" + header.comPort;
}

std::optional<Correction> straightenImage(PictureImage& image, const Settings& header,
                                          const Straightening& straightening) {
  if (straightening.raw) return std::nullopt;
  // Stays empty without a memory, or when the memory has no slant for this controller. The key
  // must be the name that rememberSlant learns under, which is why both take it from
  // controllerName.
  std::optional<double> remembered;
  if (straightening.memory) remembered = straightening.memory->slantFor(controllerName(header));
  CorrectedChart corrected = correctChart(image, remembered);
  image = std::move(corrected.image);
  return corrected.correction;
}

void rememberSlant(Files& files, SlantMemory& memory, const PngExport& result) {
  // The file is written only when learn reports something worth keeping. Pictures written as
  // received carry no correction and leave the memory untouched.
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
  // The limit itself is still straightened: 2000 lines of 640 dots make 10,240,000 dots and pass,
  // while 2001 such lines do not.
  return !straightening.raw && count.lines * 8 * count.dotsPerLine <= MaxStraightenedDots;
}

// The counted lines gathered into one image, for the straightening.
PictureProblem gatherImage(const PictureCount& count, PictureReader& reader, const RowsPass& pass,
                           PictureImage& image) {
  image.width = static_cast<int>(count.dotsPerLine);
  image.height = static_cast<int>(count.lines * 8);
  image.rows.clear();
  // Full size is reserved from the count, so appending bands does not move the image again and
  // again.
  image.rows.reserve(static_cast<std::size_t>(image.height) * image.stride());
  return readCountedBands(
      count, reader,
      [&](const PictureImage& band) {
        // Bands arrive from top to bottom with the same width as the image, so joining their bytes
        // gives the rows in order.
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
  // Left empty only for a raw picture, which straightened() has ruled out before this function is
  // called; correctionText below relies on that when it dereferences the result.
  result.correction = straightenImage(image, count.header, pass.straightening);
  FileOutput file(out);
  PngRowWriter writer(file);
  bool encoded = beginPng(writer, image.width, image.height, count.header, texts,
                          correctionText(*result.correction)) &&
                 writeImageRows(writer, image) && writer.finish();
  if (!encoded) {
    // A failed write of the output is passed on from here as its own exception; only when there is
    // none is the failure put down to the encoder.
    writer.rethrow();
    result.problem = PictureProblem::EncoderFailed;
    return result;
  }
  // The size comes from the corrected image, which replaced the gathered one, while the line count
  // stays that of the file.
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
  // Checked before the height is cast to int: 268,435,455 lines give 2,147,483,640 rows, and one
  // line more would overflow.
  if (count.problem == PictureProblem::None && count.lines > MostLines)
    result.problem = PictureProblem::EncoderFailed;
  if (result.problem != PictureProblem::None) return result;
  result.controller = controllerName(count.header);
  if (straightened(count, pass.straightening))
    return writeStraightPng(count, reader, texts, out, pass, result);
  const int width = static_cast<int>(count.dotsPerLine);
  const int height = static_cast<int>(count.lines * 8);
  FileOutput file(out);
  PngRowWriter writer(file);
  // Thrown out of the rows pass when libpng has failed (and is off the stack again).
  struct EncoderStopped {};
  // Only raw pictures and those over the dot limit get this far, so the text has just these two
  // cases. The height is written here, before any line is read, which is what the first pass was
  // for.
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
  // A PNG with missing rows must not be finished, so a changed file skips this step and is
  // reported as ChangedWhileRead further down.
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
    // The first reader is closed and gone before the second opens the file, so the second pass
    // starts again at the header. Neither the opens nor this first pass run through
    // pass.guardRead.
    PictureReader first(files, pictureName);
    count = countPictureLines(first, resetCodes);
    first.close();
  }
  PngExport result;
  result.problem = count.problem;
  // Returns before the output is opened, so an existing PNG of that name is not touched by a
  // picture that cannot be counted.
  if (count.problem != PictureProblem::None) return result;
  writeFileReplacing(files, pngName, [&](OutputFile& out) {
    PictureReader second(files, pictureName);
    result = writePicturePng(count, second, texts, out, pass);
    second.close();
    // False tells writeFileReplacing not to put the new file in place of the old one.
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
  // The first input has been read through, so the second pass needs its own over the same bytes,
  // which must stay unchanged between the two.
  ByteInput secondInput(fileBytes);
  PictureReader second(secondInput, fileBytes.size());
  Bytes png;
  BytesOutput out(png);
  PngExport result =
      writePicturePng(count, second, texts, out, RowsPass{onLine, {}, straightening});
  // The bytes are handed over only on success; after a problem the buffer may hold the start of a
  // PNG, and result.png stays empty.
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
  // Judges the header from the start alone. Only the two problems below stop the reading; a header
  // with unusable geometry is readable, and its file is still read whole.
  PictureProblem problem = header.readHeader();
  if (problem == PictureProblem::DamagedHeader || problem == PictureProblem::OversizedHeader) {
    file->close();
    return out;
  }
  // Goes on from where the first read ended, 65,536 bytes at a time. An empty part ends the loop
  // too, so a file that yields nothing more cannot keep it running.
  while (!file->atEnd()) {
    Bytes part = file->read(1 << 16);
    if (part.empty()) break;
    out += part;
  }
  file->close();
  return out;
}

}  // namespace vivo
