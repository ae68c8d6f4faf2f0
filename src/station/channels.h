#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace vivo {

// The open channels of an activity: the picture file being written during a logged
// reception, the picture file read while a saved picture is shown, printed or exported,
// the printer and the controller link. This object holds the two files (at most one is
// open at a time) and is the one that opens and closes every channel; closeAll() closes
// everything an activity may have left open. Its operations are single device calls that
// throw the platform's DeviceFailure: the callers run them as steps of the error trap.
class Channels {
 public:
  explicit Channels(Machine& machine) : machine_(machine) {}

  // The picture file of a reception, or nullptr.
  OutputFile* pictureFile() const { return pictureFile_.get(); }
  // Makes the picture file that is to become `name`: a new file under a fresh name beside
  // it (Files::createBeside), so that whatever stands under `name` stays as it is until
  // namePictureFile(). A file made before and not named yet is removed first.
  OutputFile& createPictureFile(const std::string& name);
  // Gives the picture file its name, replacing a file of that name: once its first line
  // is in.
  void namePictureFile();
  bool pictureFileNamed() const { return pictureNamed_; }
  // Forgets the picture file once it has been closed (or given up). One that never got
  // its name holds no picture and is removed; a failure to remove it goes to the caller.
  void dropPictureFile();

  // The saved picture being read, or nullptr.
  InputFile* savedPicture() const { return savedPicture_.get(); }
  InputFile& openSavedPicture(const std::string& name) {
    savedPicture_ = machine_.files().openRead(name);
    return *savedPicture_;
  }
  void dropSavedPicture() { savedPicture_.reset(); }

  // The printer: opened as `device` unless it is open already, and closed.
  bool printerOpen() const { return machine_.printer().isOpen(); }
  void openPrinter(const std::string& device) {
    if (!machine_.printer().isOpen()) machine_.printer().open(device);
  }
  void closePrinter() { machine_.printer().close(); }

  // The serial port to the controller. A port still open from an earlier step is closed
  // first, so the open never fails merely because of it.
  void openLink(const std::string& comOpenString) {
    machine_.serial().close();
    machine_.serial().open(comOpenString);
  }
  void closeLink() { machine_.serial().close(); }

  // Closes the picture files, the printer and the controller link. Each close is tried
  // even when an earlier one fails, and failures are not reported: this is the way out of
  // an activity that did not end normally (an abandoned step, the end of the program).
  void closeAll();

 private:
  Machine& machine_;
  std::unique_ptr<OutputFile> pictureFile_;
  std::string pictureName_;
  std::string pictureMadeAs_;
  bool pictureNamed_ = false;
  std::unique_ptr<InputFile> savedPicture_;
};

}  // namespace vivo
