#pragma once

// Whole files through the platform's file interface, written so that a file of the same
// name is replaced only by a whole new one.

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vivo {

// Writes `bytes` as the file `name`, replacing whatever stands under that name (a link
// included, which is replaced, never followed) only once the new file is whole: made
// beside it under a fresh name (Files::createBeside), synced to the disk, closed and
// renamed. On a failure the new file is removed (as far as that still works) and the
// failure goes on to the caller, naming `name`; what stood under the name stays as it was.
void writeFileReplacing(Files& files, const std::string& name, std::string_view bytes);

}  // namespace vivo
