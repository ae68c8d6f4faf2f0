#pragma once

// Whole files through the platform's file interface, written so that a file of the same
// name is replaced only by a whole new one.

#include <functional>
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

// Writes the file `name` as `write` gives it, replacing any file of that name only once
// the new one is whole: `write` writes into a new file made beside the name
// (Files::createBeside), which is then synced, closed and renamed over it. When `write`
// returns false, or anything fails or is thrown (a stop of the program too), the new file
// is removed and nothing is replaced; a failure or throw goes on to the caller. Returns
// whether the file was replaced.
bool writeFileReplacing(Files& files, const std::string& name,
                        const std::function<bool(OutputFile&)>& write);

}  // namespace vivo
