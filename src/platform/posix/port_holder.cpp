/*
 * Finds the process that occupies a device by reading /proc, in two passes that each stop at the
 * first match. The lock table goes first, since one file there names the holder directly. When it
 * yields nobody, the open descriptors of other processes are walked, for character devices only.
 * No result is kept, so an answer may be outdated as soon as it is returned.
 */
#include "platform/posix/port_holder.h"

#include <dirent.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vivo {

namespace {

// A line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF"; a lock that
// others wait for carries "->" after its number.
long flockHolder(const struct stat& node) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, file;
    long pid = 0;
    fields >> number >> kind;
    if (kind == "->") fields >> kind;
    fields >> mode >> access >> pid >> file;
    if (kind != "FLOCK" || pid <= 0) continue;
    unsigned major = 0, minor = 0;
    unsigned long inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3) continue;
    // The lock table names the node's own file system and inode: "00:05:87" is major 0, minor 5
    // (both hexadecimal), inode 87 (decimal).
    if (major == ::major(node.st_dev) && minor == ::minor(node.st_dev) && inode == node.st_ino)
      return pid;
  }
  return 0;
}

bool holdsOpen(const std::string& fdFolder, const struct stat& node) {
  DIR* fds = ::opendir(fdFolder.c_str());
  // A process that has ended or may not be looked into counts as not holding the device.
  if (!fds) return false;
  bool found = false;
  while (dirent* entry = ::readdir(fds)) {
    struct stat st {};
    if (entry->d_name[0] == '.') continue;
    // stat follows the descriptor's link, and st_rdev also matches a device opened through another
    // node.
    if (::stat((fdFolder + "/" + entry->d_name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
        st.st_rdev == node.st_rdev) {
      found = true;
      break;
    }
  }
  ::closedir(fds);
  return found;
}

long openHolder(const struct stat& node) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  long holder = 0;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // This process has the device open itself, to ask.
    if (pid <= 0 || *end != '\0' || pid == ::getpid()) continue;
    if (holdsOpen("/proc/" + std::string(entry->d_name) + "/fd", node)) {
      holder = pid;
      break;
    }
  }
  ::closedir(proc);
  return holder;
}

}  // namespace

long portHolder(const struct stat& node) {
  if (long pid = flockHolder(node)) return pid;
  return S_ISCHR(node.st_mode) ? openHolder(node) : 0;
}

}  // namespace vivo
