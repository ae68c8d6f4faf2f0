#pragma once

#include <functional>
#include <string>

#include "failures/error_trap.h"
#include "lines/line_sink.h"
#include "settings/configuration.h"
#include "station/channels.h"

namespace vivo {

// The picture file of a reception as a line sink. When a picture begins, the file is made
// beside the name the reception gives then, under a fresh name of its own, with the
// settings in force as its header; it takes that name (replacing a file of the name) only
// once its first whole line is in, so an earlier picture of the name is never lost to a
// picture that does not come. Every line is appended as it came and reaches the operating
// system before take() returns, so a file left by a hang-up holds every complete line. The
// file is closed when the picture ends; one that never got a line is removed. Each step
// goes through the error trap; a retried creation starts the file again from empty, a
// retried line is written whole and once.
class PictureWriter : public LineSink {
 public:
  // `nameOfPicture` gives the file name of the picture about to begin.
  PictureWriter(Channels& channels, ErrorTrap& trap, const Configuration& config,
                std::function<std::string()> nameOfPicture)
      : channels_(channels),
        trap_(trap),
        config_(config),
        nameOfPicture_(std::move(nameOfPicture)) {}

  void pictureBegins() override;
  void take(const Bytes& line) override;
  void pictureEnds(PictureEnding) override;
  void receptionEnds() override;

  // The file of the picture begun last (the name it has once its first line is in), and
  // its lines so far.
  const std::string& fileName() const { return fileName_; }
  long lines() const { return lines_; }

 private:
  void close();

  Channels& channels_;
  ErrorTrap& trap_;
  const Configuration& config_;
  std::function<std::string()> nameOfPicture_;
  std::string fileName_;
  long lines_ = 0;
};

}  // namespace vivo
