#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/next.h"
#include "failures/failure_locations.h"
#include "lines/line_sink.h"
#include "picture_file/picture_writer.h"
#include "pictures/export_saved.h"
#include "receive/progress_line.h"
#include "receive/receiver.h"
#include "schedule/caption_sink.h"

namespace vivo {

// One reception, from the end of its set-up to its end: the destinations it was set up
// with as a list of sinks, each told when a picture begins, given every line, and told
// when the picture ends and when the reception is over. The list is built here, in one
// place, in the order a line reaches the destinations: the picture file, the printer, the
// screen (and the PNG beside the picture file, when the run writes one). A new destination
// is a sink in the folder of what it drives and one more entry in the list.
class Reception {
 public:
  explicit Reception(Receiver& receiver);
  Reception(const Reception&) = delete;
  Reception& operator=(const Reception&) = delete;

  // The length of one line: the line marker and the graphics bytes.
  std::size_t lineLength() const { return lineLength_; }

  void beginPicture();
  // Hands the line to every sink in order. Returns false when a live key ended the
  // reception while it went out; the sinks after that point do not get it.
  bool deliver(const Bytes& line);
  void endPicture(PictureEnding ending);
  // Lets the sinks that hold lines back send what they can (LineSink::catchUp); returns
  // the earliest time one of them wants to be called again.
  std::optional<std::int64_t> catchUp(std::int64_t nowMs);
  // Esc during a reception: the sinks failing on their own give their destination up for
  // this picture. False when none was failing.
  bool giveUpFailing();
  // The reception is over: the picture in progress, if any, ends cut short; then every
  // sink closes what it held open. Only the first call acts.
  void end();

  // The live F10 ends the reception from inside a pass; the pass then leaves.
  void leave() { left_ = true; }
  bool left() const { return left_; }

  // The picture file being written, or nullptr when the disk is no destination.
  const PictureWriter* pictureFile() const { return pictureFile_; }
  // The file the progress names: the picture's, when the disk is a destination.
  const std::string& progressFileName() const {
    static const std::string none;
    return pictureFile_ ? pictureFile_->fileName() : none;
  }
  // With stations chosen, the progress line's note: the picture's caption or, before its
  // first line, the next slot ("NEXT 0338Z NMF ... IN 4 MIN").
  std::string scheduleNote() const;
  // What the schedule calls the picture, when stations are chosen.
  const CaptionSink* caption() const { return caption_; }

  // The progress of the reception in the window title and below the screen.
  ProgressLine& progress() { return progress_; }

  // What the reception leaves said once it is over (the window title and the rows below
  // the screen keep it until the next activity): its last picture, where it went, its lines
  // and how it ended, "VIVOGRAPH - WX.PCC saved: 100 lines, complete; WX.PNG written".
  std::string summary() const;
  // A step failed and the user gave it up: the picture in progress is cut short by it.
  void givenUpAt(int failureLocation);

 private:
  std::vector<std::unique_ptr<LineSink>> sinks_;
  PictureWriter* pictureFile_ = nullptr;
  CaptionSink* caption_ = nullptr;
  const OnTheAir* air_ = nullptr;
  Clock& clock_;
  ProgressLine progress_;
  // The last picture that got a line (or, before one has, the one in progress).
  struct Kept {
    std::string file;  // empty without the disk
    long lines = 0;
    PictureEnding ending = PictureEnding::CutShort;
    bool png = false;
  };
  void keep(PictureEnding ending);
  std::optional<Kept> kept_;
  std::string whyCut_;
  const PngBesideSink* png_ = nullptr;
  std::size_t lineLength_ = 0;
  bool pictureOpen_ = false;
  bool left_ = false;
  bool ended_ = false;
};

// How a pass of the receive loop ended.
enum class PassEnd {
  Idle,        // no whole line in the buffer and no bytes waiting; nothing was done
  Continue,    // bytes were taken (and perhaps a line sent out)
  PictureEnd,  // the reset codes arrived
  Left,        // the live F10 ended the reception
};

// The per-visit values of a reception back to their start (at the main menu): the line
// buffers emptied, the screen width 640, no destinations.
void resetReceptionValues(Receiver& receiver);

// Receives pictures after the set-up, until the reset codes end the last picture or the
// live F10 ends the reception; then every channel is closed and the main menu follows.
// With the disk a destination and automatic logging, every picture goes to its own
// numbered file and the reception goes on until F10.
Next receivePictures(Receiver& receiver);

// Starts a picture: the plotter back to the top left at 640 dots, then every sink (the
// picture file created with its header, the printer opened once per reception, the
// graphics screen with the live-key legend) or, without the screen, the start message.
void beginPicture(Receiver& receiver, Reception& reception);

// One pass: the keyboard (a function key goes to the live controls), then at most one
// line sent to the sinks. A whole line already in the receive buffer goes first; only
// without one are the waiting bytes taken (as many as the buffer can hold) and framed. The
// reset codes end the picture once every whole line before them has gone out.
PassEnd receivePass(Receiver& receiver, Reception& reception);

// How long the first bytes of a line may wait before the program wakes for them.
inline constexpr int FirstBytesLatencyMs = 20;

// Waits for a key or for received bytes worth a pass: enough for a whole line, bytes
// that may hold the reset codes, or the first bytes of a line after a short while.
void awaitInput(Receiver& receiver, Reception& reception);

// Ends a picture whose reset codes came. Returns true when the next automatically logged
// picture follows (its name is made); otherwise the reception ends and every channel is
// closed.
bool endPicture(Receiver& receiver, Reception& reception);

// Ends the reception at once (the live F10): the picture in progress is cut short, every
// sink closes, then the controller link.
void endReception(Receiver& receiver, Reception& reception);

}  // namespace vivo
