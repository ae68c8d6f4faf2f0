#pragma once

// netpbm's pnmtopng as the reference the program's PNGs are measured against: found on the
// PATH, run on a netpbm file with `-compression 9`, its time and output size taken.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vivo::bench {

// The program on the PATH, or nothing.
inline std::optional<std::string> onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  for (std::size_t at = 0; at <= rest.size();) {
    std::size_t colon = rest.find(':', at);
    if (colon == std::string::npos) colon = rest.size();
    std::string candidate = rest.substr(at, colon - at) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = colon + 1;
  }
  return std::nullopt;
}

struct Run {
  double wallMs = 0;
  double cpuMs = 0;
  std::size_t bytes = 0;
};

// One run of `pnmtopng -compression 9 FILE` (any netpbm file): its wall and processor time (user
// and system) and the size of the PNG it wrote to its output.
inline std::optional<Run> runPnmToPng(const std::string& program, const std::string& pbm) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  std::string level = "9";
  const char* argv[] = {program.c_str(), "-compression", level.c_str(), pbm.c_str(), nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr,
                            const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  Run run;
  char buffer[65536];
  for (ssize_t n; spawned == 0 && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    run.bytes += static_cast<std::size_t>(n);
  ::close(pipeFds[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return run;
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace vivo::bench
