#include "base/whole_files.h"

#include <memory>

namespace vivo {

std::string temporaryNameFor(const std::string& name) {
  return name + ".tmp";
}

void writeFileReplacing(Files& files, const std::string& name, std::string_view bytes) {
  const std::string temporary = temporaryNameFor(name);
  try {
    std::unique_ptr<OutputFile> file = files.create(temporary);
    file->write(bytes);
    file->sync();
    file->close();
    files.rename(temporary, name);
  } catch (const DeviceFailure&) {
    // The partial file must not stay behind; if even the removal fails, the first
    // failure is the one to report.
    try {
      if (files.length(temporary)) files.remove(temporary);
    } catch (const DeviceFailure&) {
    }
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
