#include "commands/view_command.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <new>

#include "commands/export_command.h"
#include "picture_file/picture_reader.h"
#include "platform/posix/write_all.h"
#include "platform/terminal/braille_encoder.h"
#include "platform/terminal/dot_sampling.h"
#include "platform/terminal/kitty_encoder.h"
#include "platform/terminal/sixel_encoder.h"
#include "platform/terminal/terminal_probe.h"

namespace vivo {

namespace {

constexpr int QueryTimeoutMs = 1000;
// Sixel pictures wider than a terminal takes are drawn at the widest it takes, taller ones
// as strips of at most that height, one below the other.
constexpr int MaxSixelSide = SixelEncoder::MostSide;
// The most lines a picture shown can have: its dot rows are counted in an int.
constexpr std::size_t MostShownLines = 0x7fffffff / 8;

// How much taller than wide one dot of the picture is on paper.
double dotAspect(float graphics) {
  std::optional<int> density = graphicsModeDensity(graphics);
  return density ? *density / 72.0 : 1.0;
}

int scaledHeight(int width, int height, float graphics, double targetWidth,
                 double targetDotAspect) {
  double scaled = height * dotAspect(graphics) * targetWidth / width / targetDotAspect;
  return std::max(1, static_cast<int>(std::lround(scaled)));
}

}  // namespace

TerminalPictureStream::TerminalPictureStream(int width, int height, float graphics,
                                             PictureStyle style, const TerminalGeometry& g,
                                             std::function<void(const std::string&)> emit)
    : sourceWidth_(std::max(1, width)),
      sourceHeight_(std::max(1, height)),
      sourceStride_((static_cast<std::size_t>(sourceWidth_) + 7) / 8),
      style_(style),
      columns_(std::max(1, g.columns)),
      emit_(std::move(emit)) {
  if (style == PictureStyle::Braille) {
    // A braille dot is half a cell wide and a quarter of it high.
    double brailleDotAspect =
        g.cellWidth > 0 && g.cellHeight > 0 ? (g.cellHeight / 4.0) / (g.cellWidth / 2.0) : 1.0;
    width_ = 2 * columns_;
    int dotRows = scaledHeight(sourceWidth_, sourceHeight_, graphics, width_, brailleDotAspect);
    height_ = 4 * ((dotRows + 3) / 4);
    stripHeight_ = 4;
  } else {
    bool kitty = style == PictureStyle::Kitty;
    int cellWidth = g.cellWidth > 0 ? g.cellWidth : 10;
    cellHeight_ = g.cellHeight > 0 ? g.cellHeight : 20;
    // kitty images have no such limit: they are as wide as the terminal.
    width_ = kitty ? columns_ * cellWidth : std::min(columns_ * cellWidth, MaxSixelSide);
    height_ = scaledHeight(sourceWidth_, sourceHeight_, graphics, width_, 1.0);
    // A strip is a whole number of text rows, so that strips meet without a gap, and
    // fits on the screen below the cursor.
    int stripRows = std::clamp(std::min(g.rows - 1, MaxSixelSide / cellHeight_), 1, 1000);
    stripHeight_ = stripRows * cellHeight_;
  }
  spans_.reserve(static_cast<std::size_t>(width_));
  for (int x = 0; x < width_; ++x) {
    DotSpan span = sourceSpan(x, width_, sourceWidth_);
    spans_.emplace_back(static_cast<std::size_t>(span.begin), static_cast<std::size_t>(span.end));
  }
  darkBefore_.resize(static_cast<std::size_t>(sourceWidth_) + 1);
}

void TerminalPictureStream::addRow(const std::uint8_t* row) {
  if (sourceRow_ >= sourceHeight_) return;
  const int y = sourceRow_;
  while (startedRows_ < height_ && sourceSpan(startedRows_, height_, sourceHeight_).begin <= y) {
    open_.emplace_back(sourceStride_, 0xFF);
    ++startedRows_;
  }
  for (std::vector<std::uint8_t>& accumulated : open_)
    for (std::size_t b = 0; b < sourceStride_; ++b) accumulated[b] &= row[b];
  ++sourceRow_;
  while (nextRow_ < startedRows_ && sourceSpan(nextRow_, height_, sourceHeight_).end <= sourceRow_)
    finishRow();
}

// The first open raster row is whole: a point of it is white only if every source dot it
// covers is white.
void TerminalPictureStream::finishRow() {
  const std::uint8_t* accumulated = open_.front().data();
  // How many dark dots come before each source column: a raster point is white when its
  // span holds none.
  std::uint32_t dark = 0;
  for (std::size_t s = 0; s + 1 < darkBefore_.size(); ++s) {
    darkBefore_[s] = dark;
    dark += ((accumulated[s >> 3] >> (7 - (s & 7))) & 1) ^ 1u;
  }
  darkBefore_.back() = dark;
  const std::size_t stride = (static_cast<std::size_t>(width_) + 7) / 8;
  std::size_t at = strip_.size();
  strip_.resize(at + stride, 0);
  std::uint8_t* out = strip_.data() + at;
  for (std::size_t x = 0; x < spans_.size(); ++x) {
    bool white = darkBefore_[spans_[x].second] == darkBefore_[spans_[x].first];
    out[x >> 3] |= static_cast<std::uint8_t>(static_cast<unsigned>(white) << (7 - (x & 7)));
  }
  open_.pop_front();
  ++nextRow_;
  ++stripRows_;
  if (stripRows_ == stripHeight_ || nextRow_ == height_) emitStrip();
}

// The whole raster rows of a strip, shown at their own size.
void TerminalPictureStream::emitStrip() {
  PackedDots dots{strip_.data(), (static_cast<std::size_t>(width_) + 7) / 8, width_, stripRows_};
  if (style_ == PictureStyle::Braille) {
    emit_(brailleText(dots, columns_, stripRows_ / 4));
  } else {
    std::string image = style_ == PictureStyle::Kitty
                            ? kittyStrips(dots, width_, stripRows_, stripRows_).front()
                            : sixelImage(dots, width_, stripRows_);
    // Wherever a terminal leaves the cursor after an image, the next strip starts on the
    // row below this one: room is made first (line feeds scroll the screen up), the cursor
    // goes back up, is saved, and after the strip is restored and moved down.
    int rows = (stripRows_ + cellHeight_ - 1) / cellHeight_;
    std::string down(static_cast<std::size_t>(rows), '\n');
    emit_(down + "\x1b[" + std::to_string(rows) +
          "A\r\x1b"
          "7" +
          image +
          "\x1b"
          "8" +
          down);
  }
  strip_.clear();
  stripRows_ = 0;
}

std::string pictureForTerminal(const SavedPictureImage& picture, PictureStyle style,
                               const TerminalGeometry& g) {
  const PictureImage& image = picture.image;
  std::string out;
  TerminalPictureStream stream(image.width, image.height, picture.header.graphics(), style, g,
                               [&](const std::string& bytes) { out += bytes; });
  for (int y = 0; y < image.height; ++y)
    stream.addRow(image.rows.data() + static_cast<std::size_t>(y) * image.stride());
  return out;
}

namespace {

// Thrown when the terminal took a strip only in part: the view ends there.
struct TerminalRefused {};

// The counted lines gathered and straightened as a PNG of them would be.
PictureImage straightCounted(Files& files, const std::string& name, const PictureCount& count) {
  PictureImage image;
  image.width = static_cast<int>(count.dotsPerLine);
  image.height = static_cast<int>(count.lines * 8);
  image.rows.reserve(static_cast<std::size_t>(image.height) * image.stride());
  PictureReader reader(files, name);
  readCountedBands(count, reader, [&](const PictureImage& band) {
    image.rows.insert(image.rows.end(), band.rows.begin(), band.rows.end());
  });
  reader.close();
  image.rows.resize(static_cast<std::size_t>(image.height) * image.stride(), 0xff);
  SlantMemory memory = loadSlantMemory(files);
  straightenImage(image, count.header, {false, &memory});
  return image;
}

// The lines of a counted picture into the terminal, straightened unless `raw` (or too
// large to be held); a failure of the file or of memory goes on to the caller.
bool showCounted(Files& files, const std::string& name, const PictureCount& count,
                 const TerminalProbe& probe, int outputFd, bool raw) {
  auto toTerminal = [&](const std::string& bytes) {
    if (writeAll(outputFd, bytes, 10000).kind != WriteOutcome::Kind::Done) throw TerminalRefused{};
  };
  if (!raw && count.lines * 8 * count.dotsPerLine <= MaxStraightenedDots) {
    PictureImage image = straightCounted(files, name, count);
    TerminalPictureStream stream(image.width, image.height, count.header.graphics(), probe.style,
                                 probe.geometry, toTerminal);
    try {
      for (int y = 0; y < image.height; ++y)
        stream.addRow(image.rows.data() + static_cast<std::size_t>(y) * image.stride());
    } catch (const TerminalRefused&) {
      return false;
    }
    return true;
  }
  TerminalPictureStream stream(static_cast<int>(count.dotsPerLine),
                               static_cast<int>(count.lines * 8), count.header.graphics(),
                               probe.style, probe.geometry, toTerminal);
  PictureReader reader(files, name);
  try {
    readCountedBands(count, reader, [&](const PictureImage& band) {
      for (int y = 0; y < 8; ++y)
        stream.addRow(band.rows.data() + static_cast<std::size_t>(y) * band.stride());
    });
  } catch (const TerminalRefused&) {
    return false;
  }
  reader.close();
  return true;
}

}  // namespace

int viewCommand(const std::vector<std::string>& arguments, Files& files, int inputFd, int outputFd,
                const CommandOutput& output) {
  auto usage = [&](const std::string& message) {
    output.err("vivograph view: " + message +
               "\nUsage: vivograph view FILE.PCC [--graphics auto|kitty|sixel|braille] [--raw]\n");
    return exit_status::Usage;
  };
  std::string name;
  StyleChoice choice;
  bool raw = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    std::string value;
    if (arg == "--raw") {
      raw = true;
      continue;
    }
    if (arg == "--graphics") {
      if (i + 1 >= arguments.size()) return usage("option '--graphics' needs a value");
      value = arguments[++i];
    } else if (arg.rfind("--graphics=", 0) == 0) {
      value = arg.substr(11);
    } else if (!arg.empty() && arg[0] == '-') {
      return usage("unknown option '" + arg + "'");
    } else {
      if (!name.empty()) return usage("one picture file at a time");
      name = arg;
      continue;
    }
    if (!readStyleChoice(value, choice))
      return usage(std::string("option '--graphics' takes ") + StyleChoiceWords + ", not '" +
                   value + "'");
  }
  if (name.empty()) return usage("no picture file named");
  if (!::isatty(outputFd)) {
    output.err("vivograph view: standard output is not a terminal; to write " + name +
               " to a PNG file use 'vivograph export " + name + "'\n");
    return exit_status::Failed;
  }
  auto fail = [&](const std::string& message) {
    output.err("vivograph: " + name + ": " + message + "\n");
    return exit_status::Failed;
  };
  // The file is read twice, a chunk at a time: once to count its lines (the height of
  // what is shown), once to show them.
  PictureCount count;
  try {
    if (!files.length(name)) return fail(notAPictureFile(files, name));
    PictureReader reader(files, name);
    count = countPictureLines(reader, std::nullopt);
    reader.close();
  } catch (const DeviceFailure& f) {
    return fail("cannot read it: " + failureReason(f));
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  if (count.problem == PictureProblem::None && count.lines > MostShownLines)
    count.problem = PictureProblem::EncoderFailed;
  if (count.problem != PictureProblem::None) return fail(problemText(count.problem));
  TerminalProbe probe = probeTerminal(inputFd, outputFd, choice, QueryTimeoutMs);
  bool whole = false;
  try {
    whole = showCounted(files, name, count, probe, outputFd, raw);
  } catch (const DeviceFailure& f) {
    return fail("cannot read it: " + failureReason(f));
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  if (!whole) {
    output.err("vivograph view: the terminal took the picture only in part\n");
    return exit_status::Failed;
  }
  return exit_status::Success;
}

}  // namespace vivo
