#pragma once

// Saved pictures as PNG images: main menu F4, and the PNG written beside every picture
// file a reception closes when the launcher asks for it.

#include <functional>
#include <string>

#include "base/bytes.h"
#include "failures/error_trap.h"
#include "failures/failure_locations.h"
#include "lines/line_sink.h"
#include "picture_file/picture_writer.h"
#include "platform/platform.h"

namespace vivo {

// Writes the PNG of the closed picture file `pictureName` beside it, with the active
// reset codes `resetCodes`, straightened (with the dots as received when `asReceived`).
// A failure is reported once through the error trap and the
// reception goes on; the picture file itself is only read. A picture without a whole line
// gets no PNG. Returns whether the PNG was written. `caption` gives its tEXt Title and
// Description, when the schedule names the picture.
struct PngCaption {
  std::string title;
  std::string description;
};
bool writePngBeside(Files& files, ErrorTrap& trap, const Bytes& resetCodes,
                    const std::string& pictureName, bool asReceived = false,
                    const PngCaption& caption = {});

// The PNG beside every picture file of a reception, as a sink listed after the picture
// file: when a picture ends (and its file is closed), its PNG is written from the file.
class PngBesideSink : public LineSink {
 public:
  PngBesideSink(Files& files, ErrorTrap& trap, const Bytes& resetCodes,
                const PictureWriter& pictureFile, bool asReceived = false,
                std::function<PngCaption()> caption = {})
      : files_(files),
        trap_(trap),
        resetCodes_(resetCodes),
        pictureFile_(pictureFile),
        asReceived_(asReceived),
        caption_(std::move(caption)) {}
  void take(const Bytes&) override {}
  // A picture that never got a line has no file, and so no PNG.
  void pictureEnds(PictureEnding) override {
    written_ = pictureFile_.lines() > 0 &&
               writePngBeside(files_, trap_, resetCodes_, pictureFile_.fileName(), asReceived_,
                              caption_ ? caption_() : PngCaption{});
  }
  // Whether the PNG of the picture ended last was written.
  bool written() const { return written_; }

 private:
  Files& files_;
  ErrorTrap& trap_;
  const Bytes& resetCodes_;
  const PictureWriter& pictureFile_;
  bool asReceived_;
  std::function<PngCaption()> caption_;
  bool written_ = false;
};

}  // namespace vivo
