#pragma once

// What the display and the print of a saved picture share: the name prompt, the header,
// and the small steps of their play loops.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "failures/error_trap.h"
#include "failures/failure_locations.h"
#include "lines/line_buffers.h"
#include "picture_file/picture_reader.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "station/channels.h"
#include "station/station.h"

namespace vivo {

// A picture file chosen at the prompt: open for reading in the station's channels, with its
// length (header included) as found when its existence was tested. `reader` reads it: the
// header first, then the picture lines.
struct SavedPicture {
  SavedPicture(InputFile& file, std::uint64_t length, std::string typedName)
      : name(std::move(typedName)), reader(file, length) {}
  std::string name;  // as typed at the prompt
  PictureReader reader;
};

// Runs a step that acts on the file the operator named. A failure goes to the error trap
// and is reported there like any other, but the step is not run again: the same name or
// the same header fails the same way on every retry, and the operator is better served by
// the prompt, where the name can be typed again (once the disk is ready, say) or another
// one chosen. Esc during the report still leaves for the main menu. Returns false when
// the step failed.
template <typename Step>
bool attemptOnce(ErrorTrap& trap, int failureLocation, Step&& step) {
  bool tried = false;
  bool done = false;
  trap.attempt(
      failureLocation,
      [&] {
        if (tried) return;
        tried = true;
        step();
        done = true;
      },
      Next::MainMenu);
  return done;
}

// The name prompt: a cleared text screen with the title bar, `prompt` on the status bar
// and the entry at row 15, column 40. "*" lists the picture files and waits for a key;
// a name without the extension .PCC or .pcc, a missing or empty file (an empty one is
// deleted), and a name the file system refuses are each answered on the status bar and
// the prompt comes back. Returns the opened picture, or nothing for an empty entry (the
// caller leaves for the main menu).
std::optional<SavedPicture> chooseSavedPicture(Station& station, std::string_view prompt);

// Reads the 15 header items into the settings of the configuration. A header that cannot be read
// (it ends early, or the read fails) leaves the settings as they were, closes the file and says so
// on the status bar; the result is then false and the caller asks for a name again.
bool readHeaderItems(Station& station, SavedPicture& picture);
// readHeaderItems, then rebuildLineValues.
bool readPictureHeader(Station& station, SavedPicture& picture);

// Closes the picture file if it is open.
void closeSavedPicture(Channels& channels, ErrorTrap& trap);

}  // namespace vivo
