#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "failures/error_trap.h"
#include "lines/line_sink.h"
#include "receive/receiver.h"
#include "settings/settings.h"
#include "station/channels.h"

namespace vivo {

// Asks for the base name of the pictures of a reception (1 to 4 characters) and names the
// pictures with it (the base and ".PCC"). Too long a name, one with a folder part, or one
// the file system refuses is answered with "ERROR: BAD FILE NAME" and asked again.
// Returns false on an empty entry: the user goes back to the main menu.
bool askPictureName(Receiver& receiver);

// The name of the next automatically logged picture: the base name, the picture counter
// (counted on over the whole run) and ".PCC".
void nextPictureName(ReceptionState& state, ErrorTrap& trap);

// Creates the picture file `name`, replacing any file of that name, and writes the
// settings header. A retry after a failure starts the file again from empty.
void createPictureFile(Channels& channels, ErrorTrap& trap, const std::string& name,
                       const Settings& header);
// Appends one picture line; it reaches the operating system before this returns, so a
// file left by a hang-up holds every complete line written.
void writePictureLine(Channels& channels, ErrorTrap& trap, std::string_view line);
// The open picture file as a line sink (see writePictureLine).
class PictureFileSink : public LineSink {
 public:
  PictureFileSink(Channels& channels, ErrorTrap& trap) : channels_(channels), trap_(trap) {}
  void take(const Bytes& line) override { writePictureLine(channels_, trap_, line); }

 private:
  Channels& channels_;
  ErrorTrap& trap_;
};

// Closes the picture file, if one is open; with pngBesidePictures its PNG image is then
// written beside it.
void closePictureFile(Receiver& receiver);

}  // namespace vivo
