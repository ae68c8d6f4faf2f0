#pragma once

#include <string>

#include "picture_file/picture_file.h"
#include "receive/reception_progress.h"

namespace vivo {

// The three destinations of a reception.
struct OutputTargets {
  bool disk = false;
  bool printer = false;
  bool screen = false;
};

// What the receive set-up chose and where the receptions of the run stand: the
// destinations, automatic logging, the start message still to show, the picture names
// and the counter of logged pictures, the progress line, and whether a PNG goes beside
// every picture file. The set-up chooses; the receive loop and the picture log move it
// on; the main menu resets the destinations and the progress for the next visit. The
// counter goes on over the whole run.
class ReceptionState {
 public:
  const OutputTargets& targets() const { return targets_; }
  void setTargets(const OutputTargets& targets) { targets_ = targets; }

  bool autoLog() const { return autoLog_; }
  void setAutoLog(bool on) { autoLog_ = on; }

  // 1: " WAITING FOR A NEW LINE TO BEGIN.", 2: "WAITING FOR A NEW PICTURE", 0: none (any
  // longer). The message is shown once, by the first picture without the screen.
  int startMode() const { return startMode_; }
  void setStartMode(int mode) { startMode_ = mode; }

  const std::string& pictureBase() const { return pictureBase_; }
  const std::string& pictureFileName() const { return pictureFileName_; }
  // The file the progress line names: the picture's, when the disk is a destination.
  std::string progressFileName() const { return targets_.disk ? pictureFileName_ : ""; }
  int pictureCounter() const { return pictureCounter_; }
  // The base name typed at the set-up and the file name it gives.
  void namePictures(const std::string& base, const std::string& fileName) {
    pictureBase_ = base;
    pictureFileName_ = fileName;
  }
  // The next automatically logged picture: the counter moves on and names the file.
  void nextPicture() {
    ++pictureCounter_;
    pictureFileName_ = vivo::pictureFileName(pictureBase_, pictureCounter_);
  }

  ReceptionProgress& progress() { return progress_; }
  const ReceptionProgress& progress() const { return progress_; }

  // Set by the launcher for the whole run.
  bool pngBesidePictures() const { return pngBesidePictures_; }
  void setPngBesidePictures(bool on) { pngBesidePictures_ = on; }

  // The main menu: no destinations and no progress until the next set-up.
  void resetForVisit() {
    targets_ = OutputTargets{};
    progress_ = ReceptionProgress{};
  }

 private:
  OutputTargets targets_;
  bool autoLog_ = false;
  int startMode_ = 0;
  std::string pictureBase_;
  std::string pictureFileName_;
  int pictureCounter_ = 0;
  ReceptionProgress progress_;
  bool pngBesidePictures_ = false;
};

}  // namespace vivo
