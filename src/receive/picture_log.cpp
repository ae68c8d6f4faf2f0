#include "receive/picture_log.h"

#include "common/ui.h"
#include "pictures/export_saved.h"
#include "receive/reception.h"

namespace vivo {

namespace {

constexpr std::size_t MaxBaseLength = 4;
constexpr const char* Extension = ".PCC";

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

// Whether a picture file of this name can be created, learnt without harming anything: a
// file that exists already is going to be replaced anyway; otherwise an empty file is
// created and removed again.
bool fileSystemTakes(RunState& run, const std::string& fileName) {
  bool refused = false;
  run.trap.attempt(location::PictureNameCheck, [&] {
    refused = false;
    Files& files = run.files();
    try {
      if (files.length(fileName)) return;
      files.create(fileName)->close();
      files.remove(fileName);
    } catch (const DeviceFailure& f) {
      if (!refusesName(f.code)) throw;
      refused = true;
    }
  });
  return !refused;
}

void badFileName(RunState& run) {
  Display& d = run.display();
  d.clear();
  d.locate(15, 20);
  beep(run);
  d.write("ERROR: BAD FILE NAME", true);
  pauseMs(run, 2000);
}

}  // namespace

bool askPictureName(RunState& run) {
  Display& d = run.display();
  for (;;) {
    d.clear();
    writeAt(run, 10, 14, "ENTER THE FILE NAME YOU WISH TO SAVE PICTURES TO", true);
    writeAt(run, 11, 10, "THE PICTURE NAME SHOULD NOT HAVE MORE THEN FOUR CHARACTERS", true);
    d.locate(13, 35);
    std::string entry = readLine(run, true);
    if (entry.size() > MaxBaseLength) {
      badFileName(run);
      continue;
    }
    if (entry.empty()) return false;
    // A picture belongs in the current folder, where the saved-picture list looks for it.
    std::string fileName = entry + Extension;
    if (entry.find('/') != std::string::npos || !fileSystemTakes(run, fileName)) {
      badFileName(run);
      continue;
    }
    run.pictureBase = entry;
    run.pictureFileName = fileName;
    return true;
  }
}

void nextPictureName(RunState& run) {
  ++run.pictureCounter;
  run.pictureFileName = run.pictureBase + std::to_string(run.pictureCounter) + Extension;
}

void createPictureFile(RunState& run) {
  run.trap.attempt(location::PictureCreate, [&] {
    writeSettingsBlock(run.channels.createPictureFile(run.pictureFileName), run.settings);
  });
}

void writePictureLine(RunState& run, std::string_view line) {
  run.trap.attempt(location::PictureWrite, [&] { run.channels.pictureFile()->write(line); });
}

void closePictureFile(RunState& run) {
  if (!run.channels.pictureFile()) return;
  run.trap.attempt(location::PictureClose, [&] { run.channels.pictureFile()->close(); });
  run.channels.dropPictureFile();
  // Only once the picture file is whole and closed: the PNG is made from what it holds.
  if (run.pngBesidePictures) writePngBeside(run, run.pictureFileName);
}

}  // namespace vivo
