#pragma once

// The command line's own commands on picture files, run without the menus and without a
// terminal: `vivograph export FILE.PCC... [--output DIR]`.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vivo {

namespace exit_status {
inline constexpr int Success = 0;
inline constexpr int Failed = 1;
inline constexpr int Usage = 2;
}  // namespace exit_status

// Where a command's messages go, each as soon as it is known: the report of one file
// before the next file is read.
struct CommandOutput {
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> err;
};

// Exports every named picture file as a PNG beside it (or in `--output DIR`), with the
// file's own settings and reset codes. Sends one line a file to `out`
// ("WX.PCC -> WX.PNG  640 x 800, 100 lines") and a message a failure to `err`, and goes
// on with the next file. Returns 0 when every file was exported, 1 when any failed, 2
// for a wrong command line (nothing is exported then). `arguments` are those after
// "export".
int exportCommand(const std::vector<std::string>& arguments, Files& files,
                  const CommandOutput& output);

// The reason of a platform failure in words, without the operation and path before it.
std::string failureReason(const DeviceFailure& failure);

// Why a name that has no length is no picture file: "no such file", or what stands under
// it ("is a folder, not a picture file", "is a named pipe, ...", "is a device, ...").
std::string notAPictureFile(Files& files, const std::string& name);

}  // namespace vivo
