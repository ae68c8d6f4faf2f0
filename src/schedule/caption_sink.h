#pragma once

// The schedule's part of a reception: a sink that names each picture by the slot its first
// line came in, and writes the sidecar beside the picture file when the picture ends.

#include <functional>
#include <string>

#include "failures/error_trap.h"
#include "lines/line_sink.h"
#include "platform/platform.h"
#include "schedule/on_the_air.h"
#include "schedule/picture_caption.h"

namespace vivo {

class CaptionSink : public LineSink {
 public:
  // `pictureFile` names the picture file being written, or "" when the disk is no
  // destination (then no sidecar is written).
  CaptionSink(const OnTheAir& air, Clock& clock, Files& files, ErrorTrap& trap,
              std::function<std::string()> pictureFile);
  void pictureBegins() override;
  void take(const Bytes& line) override;
  // The sidecar goes beside a picture file that got a line; a failure to write it is
  // reported once, and the reception goes on.
  void pictureEnds(PictureEnding ending) override;

  // The caption of the picture since its first line (kept after it ends, until the next
  // one begins), or "" before it.
  std::string caption() const { return record_.lines > 0 ? record_.caption() : ""; }
  // Title and description for the PNG's text.
  std::string description() const;
  const PictureRecord& record() const { return record_; }

 private:
  const OnTheAir& air_;
  Clock& clock_;
  Files& files_;
  ErrorTrap& trap_;
  std::function<std::string()> pictureFile_;
  PictureRecord record_;
};

}  // namespace vivo
