#include "commands/view_command.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "commands/export_command.h"
#include "platform/posix/write_all.h"
#include "platform/terminal/terminal_probe.h"

namespace vivo {

namespace {

constexpr int QueryTimeoutMs = 1000;
// xterm, the terminal most likely to show sixel over SSH, refuses images of more than
// 1000 x 1000 pixels unless told otherwise: wider pictures are drawn at this width, taller
// ones as strips of at most this height, one below the other.
constexpr int MaxSixelSide = 1000;

// How much taller than wide one dot of the picture is on paper.
double dotAspect(const SavedPictureImage& picture) {
  std::optional<int> density = graphicsModeDensity(picture.header.graphics());
  return density ? *density / 72.0 : 1.0;
}

int scaledHeight(const SavedPictureImage& picture, double targetWidth, double targetDotAspect) {
  const PictureImage& image = picture.image;
  double height = image.height * dotAspect(picture) * targetWidth / image.width / targetDotAspect;
  return std::max(1, static_cast<int>(std::lround(height)));
}

}  // namespace

std::string pictureForTerminal(const SavedPictureImage& picture, PictureStyle style,
                               const TerminalGeometry& g) {
  const PictureImage& image = picture.image;
  PackedDots dots{image.rows.data(), image.stride(), image.width, image.height};
  int columns = std::max(1, g.columns);
  switch (style) {
    case PictureStyle::Sixel:
    case PictureStyle::Kitty: {
      bool kitty = style == PictureStyle::Kitty;
      int cellWidth = g.cellWidth > 0 ? g.cellWidth : 10;
      int cellHeight = g.cellHeight > 0 ? g.cellHeight : 20;
      // kitty images have no such limit: they are as wide as the terminal.
      int width = kitty ? columns * cellWidth : std::min(columns * cellWidth, MaxSixelSide);
      int height = scaledHeight(picture, width, 1.0);
      // A strip is a whole number of text rows, so that strips meet without a gap, and
      // fits on the screen below the cursor.
      int stripRows = std::clamp(std::min(g.rows - 1, MaxSixelSide / cellHeight), 1, 1000);
      std::string out;
      int top = 0;
      std::vector<std::string> strips =
          kitty ? kittyStrips(dots, width, height, stripRows * cellHeight)
                : sixelStrips(dots, width, height, stripRows * cellHeight);
      for (const std::string& strip : strips) {
        int stripHeight = std::min(stripRows * cellHeight, height - top);
        top += stripHeight;
        // Wherever a terminal leaves the cursor after an image, the next strip starts on
        // the row below this one: room is made first (line feeds scroll the screen up), the
        // cursor goes back up, is saved, and after the strip is restored and moved down.
        int rows = (stripHeight + cellHeight - 1) / cellHeight;
        std::string down(static_cast<std::size_t>(rows), '\n');
        out += down + "\x1b[" + std::to_string(rows) +
               "A\r\x1b"
               "7" +
               strip +
               "\x1b"
               "8" +
               down;
      }
      return out;
    }
    case PictureStyle::Braille: {
      // A braille dot is half a cell wide and a quarter of it high.
      double brailleDotAspect =
          g.cellWidth > 0 && g.cellHeight > 0 ? (g.cellHeight / 4.0) / (g.cellWidth / 2.0) : 1.0;
      int dotRows = scaledHeight(picture, 2.0 * columns, brailleDotAspect);
      return brailleText(dots, columns, (dotRows + 3) / 4);
    }
  }
  return {};
}

int viewCommand(const std::vector<std::string>& arguments, Files& files, int inputFd, int outputFd,
                const CommandOutput& output) {
  auto usage = [&](const std::string& message) {
    output.err("vivograph view: " + message +
               "\nUsage: vivograph view FILE.PCC [--graphics auto|kitty|sixel|braille]\n");
    return exit_status::Usage;
  };
  std::string name;
  StyleChoice choice;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    std::string value;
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
  Bytes bytes;
  try {
    if (!files.length(name)) {
      output.err("vivograph: " + name + ": " + notAPictureFile(files, name) + "\n");
      return exit_status::Failed;
    }
    bytes = readPictureFile(files, name);
  } catch (const DeviceFailure& f) {
    output.err("vivograph: " + name + ": cannot read it: " + failureReason(f) + "\n");
    return exit_status::Failed;
  }
  SavedPictureImage picture = readPictureImage(bytes, std::nullopt);
  if (picture.problem != PictureProblem::None) {
    output.err("vivograph: " + name + ": " + problemText(picture.problem) + "\n");
    return exit_status::Failed;
  }
  TerminalProbe probe = probeTerminal(inputFd, outputFd, choice, QueryTimeoutMs);
  std::string shown = pictureForTerminal(picture, probe.style, probe.geometry);
  WriteOutcome outcome = writeAll(outputFd, shown, 10000);
  if (outcome.kind != WriteOutcome::Kind::Done) {
    output.err("vivograph view: the terminal took the picture only in part\n");
    return exit_status::Failed;
  }
  return exit_status::Success;
}

}  // namespace vivo
