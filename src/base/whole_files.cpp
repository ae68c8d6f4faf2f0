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

}  // namespace vivo
