/*
 * Runs the web gallery of one folder, either as an object another part of the program holds or as
 * a command that blocks until told to end. The command reads its arguments, checks the folder,
 * builds a RunningGallery and waits; leaving the scope stops the server. Failure to start arrives
 * as an exception from the constructor, so a gallery that exists has its server.
 */
#include "commands/serve_command.h"

#include <sys/stat.h>

#include "gallery/gallery.h"
#include "platform/posix/posix_picture_folder.h"

namespace vivo {

struct RunningGallery::Parts {
  explicit Parts(const std::string& folderPath) : folder(folderPath), gallery(folder) {}
  PosixPictureFolder folder;
  Gallery gallery;
  // Declared last, so it is destroyed first, before the gallery and folder it was built on.
  std::unique_ptr<WebServer> server;
};

RunningGallery::RunningGallery(const std::string& folder, const ListenAddress& address,
                               const WebLimits& limits)
    : parts_(std::make_unique<Parts>(folder)) {
  // If this throws, the destructor below does not run, but parts_ still frees the folder and
  // gallery.
  parts_->server = std::make_unique<WebServer>(parts_->gallery, address, folder, limits);
}

RunningGallery::~RunningGallery() {
  if (parts_ && parts_->server) parts_->server->stop();
}

std::string RunningGallery::url() const {
  return parts_->server->url();
}

int RunningGallery::port() const {
  return parts_->server->port();
}

namespace {

struct ServeArguments {
  std::string folder = ".";
  // Without --listen the server is reached from this machine only, by the loopback address.
  ListenAddress address{"127.0.0.1", DefaultGalleryPort};
  std::string error;
};

ServeArguments readServeArguments(const std::vector<std::string>& arguments) {
  ServeArguments parsed;
  bool folderGiven = false;
  for (std::size_t i = 0; i < arguments.size() && parsed.error.empty(); ++i) {
    const std::string& arg = arguments[i];
    std::string listen;
    if (arg == "--listen") {
      if (i + 1 >= arguments.size()) {
        parsed.error = "option '--listen' needs a value";
        break;
      }
      listen = arguments[++i];
    } else if (arg.rfind("--listen=", 0) == 0) {
      listen = arg.substr(9);
    } else if (arg.rfind("-", 0) == 0) {
      parsed.error = "unknown option '" + arg + "'";
      break;
    } else if (folderGiven) {
      parsed.error = "unexpected argument '" + arg + "'";
      break;
    } else {
      // The folder is taken as it stands and the pass ends here, since the code below the branches
      // is for a --listen value.
      parsed.folder = arg;
      folderGiven = true;
      continue;
    }
    std::optional<ListenAddress> address = parseListenAddress(listen, parsed.error);
    if (address) parsed.address = *address;
  }
  return parsed;
}

}  // namespace

int serveCommand(const std::vector<std::string>& arguments, const CommandOutput& output,
                 const std::function<void()>& waitForEnd) {
  ServeArguments parsed = readServeArguments(arguments);
  if (!parsed.error.empty()) {
    output.err("vivograph serve: " + parsed.error + "\n");
    return exit_status::Usage;
  }
  struct stat st {};
  // stat follows symbolic links, so a link to a folder is accepted.
  if (::stat(parsed.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    output.err("vivograph serve: " + parsed.folder + " is not a folder\n");
    return exit_status::Failed;
  }
  try {
    RunningGallery gallery(parsed.folder, parsed.address);
    output.out("Gallery at " + gallery.url() + "\n");
    // The gallery must stay in scope during this wait; it is stopped when the block ends, also if
    // the wait throws.
    waitForEnd();
  } catch (const std::runtime_error& e) {
    output.err(std::string("vivograph serve: ") + e.what() + "\n");
    return exit_status::Failed;
  }
  return exit_status::Success;
}

}  // namespace vivo
