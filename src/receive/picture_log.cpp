#include "receive/picture_log.h"

#include "console/console.h"
#include "picture_file/picture_file.h"
#include "settings/settings.h"

namespace vivo {

namespace {

constexpr std::size_t MaxBaseLength = 4;

// Failures that say the name itself can never be a file here, as opposed to a disk that
// is full, not ready or write-protected, which the error handler reports and retries.
bool refusesName(int code) {
  switch (code) {
    case failure::BadFileNumber:
    case failure::FileNotFound:
    case failure::BadFileName:
    case failure::PathFileAccessError:
    case failure::PathNotFound:
      return true;
    default:
      return false;
  }
}

// Whether a picture file of this name can be made, learnt without making, opening or
// changing anything (Files::checkCreatable): a file or a link of the name is replaced
// once the new picture has a line.
bool fileSystemTakes(Files& files, ErrorTrap& trap, const std::string& fileName) {
  bool refused = false;
  trap.attempt(location::PictureNameCheck, [&] {
    refused = false;
    try {
      files.checkCreatable(fileName);
    } catch (const DeviceFailure& f) {
      if (!refusesName(f.code)) throw;
      refused = true;
    }
  });
  return !refused;
}

void badFileName(Console& console) {
  Display& d = console.display();
  d.clear();
  d.locate(15, 20);
  beep(console);
  d.write("ERROR: BAD FILE NAME", true);
  pauseMs(console, 2000);
}

}  // namespace

bool askPictureName(Receiver& receiver) {
  Station& station = receiver.station;
  Console& console = station.console;
  Display& d = console.display();
  for (;;) {
    d.clear();
    writeAt(console, 10, 14, "ENTER THE FILE NAME YOU WISH TO SAVE PICTURES TO", true);
    writeAt(console, 11, 10, "THE PICTURE NAME SHOULD NOT HAVE MORE THEN FOUR CHARACTERS", true);
    d.locate(13, 35);
    std::string entry = readLine(console, true);
    if (entry.size() > MaxBaseLength) {
      badFileName(console);
      continue;
    }
    if (entry.empty()) return false;
    // A picture belongs in the current folder, where the saved-picture list looks for it.
    std::string fileName = pictureFileName(entry);
    if (entry.find('/') != std::string::npos ||
        !fileSystemTakes(station.machine.files(), station.trap, fileName)) {
      badFileName(console);
      continue;
    }
    receiver.names.name(entry, fileName);
    station.trap.setPictureFileName(fileName);
    return true;
  }
}

void nextPictureName(PictureNames& names, Files& files, ErrorTrap& trap) {
  for (bool taken = true; taken;) {
    names.next();
    trap.attempt(location::PictureNameCheck,
                 [&] { taken = files.length(names.fileName()).has_value(); });
  }
  trap.setPictureFileName(names.fileName());
}

}  // namespace vivo
