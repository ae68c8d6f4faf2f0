#include "station/channels.h"

namespace vivo {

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
  pictureFile_.reset();
  quietly([&] {
    if (savedPicture_) savedPicture_->close();
  });
  savedPicture_.reset();
  quietly([&] { machine_.printer().close(); });
  quietly([&] { machine_.serial().close(); });
}

}  // namespace vivo
