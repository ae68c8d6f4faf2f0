#include "picture_file/picture_writer.h"

#include "failures/failure_locations.h"
#include "settings/settings.h"

namespace vivo {

void PictureWriter::pictureBegins() {
  fileName_ = nameOfPicture_();
  lines_ = 0;
  trap_.attempt(location::PictureCreate, [&] {
    writeSettingsBlock(channels_.createPictureFile(fileName_), config_.settings());
  });
}

void PictureWriter::take(const Bytes& line) {
  trap_.attempt(location::PictureWrite, [&] { channels_.pictureFile()->write(line); });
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
  trap_.attempt(location::PictureClose, [&] { channels_.pictureFile()->close(); });
  channels_.dropPictureFile();
}

}  // namespace vivo
