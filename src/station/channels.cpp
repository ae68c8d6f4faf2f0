/*
 * Carries a picture file from its provisional name to its final one, and shuts down whatever an
 * activity left open.
 */
#include "station/channels.h"

namespace vivo {

OutputFile& Channels::createPictureFile(const std::string& name) {
  dropPictureFile();
  NewFile made = machine_.files().createBeside(name);
  pictureFile_ = std::move(made.file);
  pictureMadeAs_ = made.name;
  pictureName_ = name;
  pictureNamed_ = false;
  return *pictureFile_;
}

void Channels::namePictureFile() {
  machine_.files().rename(pictureMadeAs_, pictureName_);
  // Reached only if the rename succeeded; after a failed one, dropPictureFile() still removes the
  // provisional file.
  pictureNamed_ = true;
}

void Channels::dropPictureFile() {
  pictureFile_.reset();
  if (!pictureMadeAs_.empty() && !pictureNamed_) machine_.files().remove(pictureMadeAs_);
  pictureMadeAs_.clear();
}

void Channels::closeAll() {
  auto quietly = [](auto&& close) {
    try {
      close();
    } catch (const DeviceFailure&) {
    }
  };
  quietly([&] {
    if (pictureFile_) pictureFile_->close();
  });
  quietly([&] { dropPictureFile(); });
  pictureFile_.reset();
  // A removal that throws leaves this name set; clearing it keeps the next createPictureFile()
  // from retrying that removal and failing.
  pictureMadeAs_.clear();
  quietly([&] {
    if (savedPicture_) savedPicture_->close();
  });
  savedPicture_.reset();
  quietly([&] { machine_.printer().close(); });
  quietly([&] { machine_.serial().close(); });
}

}  // namespace vivo
