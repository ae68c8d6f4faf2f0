#pragma once

// Whole files through the platform's file interface, written so that a file of the same
// name is replaced only by a whole new one.

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vivo {

// The temporary name a file is written under before it is renamed: NAME.tmp.
std::string temporaryNameFor(const std::string& name);

// Writes `bytes` as the file `name`, replacing any file of that name only once the new
// one is whole: written to the temporary name, synced to the disk, closed and renamed.
// On a failure the temporary file is removed (as far as that still works) and the
// failure goes on to the caller; a file of the name that existed stays as it was.
void writeFileReplacing(Files& files, const std::string& name, std::string_view bytes);

}  // namespace vivo
