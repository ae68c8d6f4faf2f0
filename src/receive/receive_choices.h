#pragma once

namespace vivo {

// The three destinations of a reception.
struct OutputTargets {
  bool disk = false;
  bool printer = false;
  bool screen = false;
};

// The message a reception without the screen shows once, when its first picture begins.
enum class StartMessage {
  None,        // shown already, or never to be shown
  NewLine,     // " WAITING FOR A NEW LINE TO BEGIN." (the picture in progress is taken)
  NewPicture,  // "WAITING FOR A NEW PICTURE"
};

// What the receive set-up chose: the destinations, automatic logging and the start
// message still to show, and whether a PNG goes beside every picture file (the launcher's
// choice for the whole run). The main menu takes the destinations back for its next visit.
class ReceiveChoices {
 public:
  const OutputTargets& targets() const { return targets_; }
  void setTargets(const OutputTargets& targets) { targets_ = targets; }

  bool autoLog() const { return autoLog_; }
  void setAutoLog(bool on) { autoLog_ = on; }

  StartMessage startMessage() const { return startMessage_; }
  void setStartMessage(StartMessage message) { startMessage_ = message; }

  bool pngBesidePictures() const { return pngBesidePictures_; }
  void setPngBesidePictures(bool on) { pngBesidePictures_ = on; }

  // The main menu: no destinations until the next set-up.
  void resetForVisit() { targets_ = OutputTargets{}; }

 private:
  OutputTargets targets_;
  bool autoLog_ = false;
  StartMessage startMessage_ = StartMessage::None;
  bool pngBesidePictures_ = false;
};

}  // namespace vivo
