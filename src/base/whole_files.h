#pragma once

// Whole files through the platform's file interface, written so that a file of the same
// name is replaced only by a whole new one.

#include <functional>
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

// Writes the file `name` as `write` gives it, replacing any file of that name only once
// the new one is whole: `write` writes into a new file made beside the name
// (Files::createBeside), which is then synced, closed and renamed over it. When `write`
// returns false, or anything fails or is thrown (a stop of the program too), the new file
// is removed and nothing is replaced; a failure or throw goes on to the caller. Returns
// whether the file was replaced.
bool writeFileReplacing(Files& files, const std::string& name,
                        const std::function<bool(OutputFile&)>& write);

}  // namespace vivo
