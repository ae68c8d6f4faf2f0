#pragma once

#include <string>

#include "common/run_state.h"
#include "lines/line_sink.h"

namespace vivo {

// Asks for the base name of the pictures of a reception (1 to 4 characters) and sets
// pictureBase and pictureFileName (the base and ".PCC"). Too long a name, one with a
// folder part, or one the file system refuses is answered with "ERROR: BAD FILE NAME" and
// asked again. Returns false on an empty entry: the user goes back to the main menu.
bool askPictureName(RunState& run);

// The name of the next automatically logged picture: the base name, the picture counter
// (counted on over the whole run) and ".PCC".
void nextPictureName(RunState& run);

// Creates the picture file pictureFileName, replacing any file of that name, and writes
// the settings header. A retry after a failure starts the file again from empty.
void createPictureFile(RunState& run);
// Appends one picture line; it reaches the operating system before this returns, so a
// file left by a hang-up holds every complete line written.
void writePictureLine(RunState& run, std::string_view line);
// The open picture file as a line sink (see writePictureLine).
class PictureFileSink : public LineSink {
 public:
  explicit PictureFileSink(RunState& run) : run_(run) {}
  void take(const Bytes& line) override { writePictureLine(run_, line); }

 private:
  RunState& run_;
};

// Closes the picture file, if one is open; with pngBesidePictures its PNG image is then
// written beside it.
void closePictureFile(RunState& run);

}  // namespace vivo
