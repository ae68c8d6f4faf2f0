#pragma once

// `vivograph serve [FOLDER] [--listen ADDR:PORT]`: the web gallery of a folder's
// pictures, until Ctrl+C or SIGTERM; and the same gallery run beside the program
// (`--serve ADDR:PORT`).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/export_command.h"
#include "platform/web/web_server.h"

namespace vivo {

inline constexpr int DefaultGalleryPort = 8232;

// A gallery serving one folder, in threads of its own, until it is destroyed.
class RunningGallery {
 public:
  // Throws std::runtime_error when it cannot listen at `address`.
  RunningGallery(const std::string& folder, const ListenAddress& address,
                 const WebLimits& limits = {});
  ~RunningGallery();
  std::string url() const;
  int port() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Serves the gallery of the folder the arguments (those after "serve") name, prints
// "Gallery at URL" to `out` and returns once `waitForEnd` does (the launcher's waits for
// SIGINT or SIGTERM). 0 then; 1 when it cannot listen or the folder cannot be read; 2 for
// a wrong command line.
int serveCommand(const std::vector<std::string>& arguments, const CommandOutput& output,
                 const std::function<void()>& waitForEnd);

}  // namespace vivo
