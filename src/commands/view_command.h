#pragma once

// `vivograph view FILE.PCC`: the whole picture once in the terminal, as wide as the
// terminal, with the encoders and the detection of the live screen.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "commands/export_command.h"
#include "pictures/png_export.h"
#include "platform/platform.h"
#include "platform/terminal/renderer.h"

namespace vivo {

// The bytes that show a picture in a terminal of `geometry` in `style`, made as the
// picture's dot rows come in, one strip at a time: sixel images as many pixels wide as the
// terminal (at most 1000) or kitty images as wide as it, in strips of whole text rows one
// below the other, or braille characters filling its width, each line ended by a line
// end. The height follows the picture's true aspect (its graphics mode's density across,
// 72 dots per inch down), so a chart shows unstretched; a picture taller than the
// terminal scrolls past and stays in the terminal's history. Only the rows that the
// strip being made needs are held, so a picture of any height is shown in bounded memory.
class TerminalPictureStream {
 public:
  // A picture of `width` x `height` dots whose header's GRAPHICS is `graphics`; `emit`
  // takes the bytes of each strip (or braille line) as soon as it is whole.
  TerminalPictureStream(int width, int height, float graphics, PictureStyle style,
                        const TerminalGeometry& geometry,
                        std::function<void(const std::string&)> emit);
  // The next dot row: bit 7 of a byte the leftmost dot, a set bit white paper.
  void addRow(const std::uint8_t* row);

 private:
  void finishRow();
  void emitStrip();

  int sourceWidth_;
  int sourceHeight_;
  std::size_t sourceStride_;
  PictureStyle style_;
  int width_ = 0;   // of the raster shown
  int height_ = 0;  // of the raster shown
  int stripHeight_ = 0;
  int cellHeight_ = 1;
  int columns_ = 1;
  std::function<void(const std::string&)> emit_;
  int sourceRow_ = 0;                           // rows taken so far
  int nextRow_ = 0;                             // the first raster row not yet whole
  int startedRows_ = 0;                         // raster rows whose first source row has come
  std::deque<std::vector<std::uint8_t>> open_;  // rows nextRow_..startedRows_-1, ANDed
  std::vector<std::pair<std::size_t, std::size_t>> spans_;  // source columns of each column
  std::vector<std::uint32_t> darkBefore_;  // of the row being finished, a count a column
  std::vector<std::uint8_t> strip_;        // whole raster rows, packed, a set bit white
  int stripRows_ = 0;
};

// The same for a picture held in memory, all of its bytes at once.
std::string pictureForTerminal(const SavedPictureImage& picture, PictureStyle style,
                               const TerminalGeometry& geometry);

// Runs the command: `arguments` are those after "view". Refuses (status 1) when
// `outputFd` is not a terminal, naming the export command; 2 for a wrong command line.
int viewCommand(const std::vector<std::string>& arguments, Files& files, int inputFd, int outputFd,
                const CommandOutput& output);

}  // namespace vivo
