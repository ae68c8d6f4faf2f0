#include "base/whole_files.h"

#include <memory>

namespace vivo {

void writeFileReplacing(Files& files, const std::string& name, std::string_view bytes) {
  NewFile made = files.createBeside(name);
  try {
    made.file->write(bytes);
    made.file->sync();
    made.file->close();
    files.rename(made.name, name);
  } catch (DeviceFailure& f) {
    // The partial file must not stay behind; if even the removal fails, the first
    // failure is the one to report.
    made.file.reset();
    try {
      files.remove(made.name);
    } catch (const DeviceFailure&) {
    }
    // The user knows the file by its own name; the random one is gone or soon will be.
    f.device = name;
    throw;
  }
}

}  // namespace vivo
