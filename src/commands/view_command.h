#pragma once

// `vivograph view FILE.PCC`: the whole picture once in the terminal, as wide as the
// terminal, with the encoders and the detection of the live screen.

#include <string>
#include <vector>

#include "commands/export_command.h"
#include "pictures/png_export.h"
#include "platform/platform.h"
#include "platform/terminal/renderer.h"

namespace vivo {

// The bytes that show `picture` in a terminal of `geometry` in `style`: sixel images as
// many pixels wide as the terminal (at most 1000) or kitty images as wide as it, in strips
// of whole text rows one below the other, or braille characters filling its width, each line ended
// by a line end. The height follows the picture's true aspect (its graphics mode's density across,
// 72 dots per inch down), so a chart shows unstretched; a picture taller than the terminal scrolls
// past and stays in the terminal's history.
std::string pictureForTerminal(const SavedPictureImage& picture, PictureStyle style,
                               const TerminalGeometry& geometry);

// Runs the command: `arguments` are those after "view". The chart is shown straightened
// with the slant memory of the current folder (as PNG exports are), with `--raw` as
// received. Refuses (status 1) when
// `outputFd` is not a terminal, naming the export command; 2 for a wrong command line.
int viewCommand(const std::vector<std::string>& arguments, Files& files, int inputFd, int outputFd,
                const CommandOutput& output);

}  // namespace vivo
