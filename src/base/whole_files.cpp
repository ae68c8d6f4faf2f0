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

bool writeFileReplacing(Files& files, const std::string& name,
                        const std::function<bool(OutputFile&)>& write) {
  NewFile made = files.createBeside(name);
  auto removeMade = [&] {
    try {
      made.file.reset();
      if (files.length(made.name)) files.remove(made.name);
    } catch (const DeviceFailure&) {
    }
  };
  try {
    if (!write(*made.file)) {
      made.file->close();
      removeMade();
      return false;
    }
    made.file->sync();
    made.file->close();
    files.rename(made.name, name);
    return true;
  } catch (...) {
    // Whatever ended the writing (a failure, a stop, memory running out), the partial
    // file must not stay behind; if even the removal fails, the first failure counts.
    removeMade();
    throw;
  }
}

}  // namespace vivo
