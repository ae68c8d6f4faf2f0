/*
 * Writes a reception's picture file, from its header through each line to its closing, with the
 * steps that touch the file run under the error trap.
 */
#include "picture_file/picture_writer.h"

#include "failures/failure_locations.h"
#include "settings/settings.h"

namespace vivo {

void PictureWriter::pictureBegins() {
  // Asked for once, outside the trap, so a retried creation keeps the same name.
  fileName_ = nameOfPicture_();
  lines_ = 0;
  trap_.attempt(location::PictureCreate, [&] {
    writeSettingsBlock(channels_.createPictureFile(fileName_), config_.settings());
  });
}

void PictureWriter::take(const Bytes& line) {
  bool written = false;
  trap_.attempt(location::PictureWrite, [&] {
    // If naming the file fails, the retry must not append this line again.
    if (!written) channels_.pictureFile()->write(line);
    written = true;
    if (!channels_.pictureFileNamed()) channels_.namePictureFile();
  });
  ++lines_;
}

void PictureWriter::pictureEnds(PictureEnding) {
  close();
}

void PictureWriter::receptionEnds() {
  close();
}

void PictureWriter::close() {
  if (!channels_.pictureFile()) return;
  bool closed = false;
  trap_.attempt(location::PictureClose, [&] {
    if (!closed) channels_.pictureFile()->close();
    closed = true;
    channels_.dropPictureFile();
  });
}

}  // namespace vivo
