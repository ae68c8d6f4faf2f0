/*
 * Lets a reader list and open the pictures of one folder while other programs may be writing
 * there. A requested name first passes through the path check, which refuses whatever leads out of
 * the folder; the file is then opened and judged again through its descriptor, because the name
 * may have changed hands in between. Refusals come back as an empty result, whereas a failing read
 * throws.
 */
#include "platform/posix/posix_picture_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/posix/errno_map.h"

namespace vivo {

namespace {

std::string realPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string out = resolved;
  std::free(resolved);
  return out;
}

// Tries a shared lock without waiting: EWOULDBLOCK means another opening has the file locked
// exclusively, as createBeside does until its file is closed. Any other error counts as not held.
// The trial lock is dropped at once so that it does not stand in a writer's way.
bool heldByWriter(int fd) {
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  return false;
}

class PosixFolderFile : public FolderFile {
 public:
  PosixFolderFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFolderFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  Bytes read(std::size_t count) override {
    Bytes out(count, '\0');
    std::size_t got = 0;
    while (got < count) {
      ssize_t n = ::read(fd_, out.data() + got, count - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throwErrno(errno, FailureContext::File, "read " + path_, path_);
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
  }
  // Compares with the size at this moment, so a growing file can stop being at its end. A closed
  // or failing descriptor reports the end, which lets a reading loop finish.
  bool atEnd() override {
    off_t here = ::lseek(fd_, 0, SEEK_CUR);
    struct stat st {};
    if (here < 0 || ::fstat(fd_, &st) != 0) return true;
    return here >= st.st_size;
  }
  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool beingWritten() override { return fd_ >= 0 && heldByWriter(fd_); }
  std::optional<std::int64_t> ageMs() override {
    struct statx sx {};
    // The call can succeed on a file system that keeps no creation time; only the returned mask
    // tells.
    if (fd_ < 0 || ::statx(fd_, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 ||
        !(sx.stx_mask & STATX_BTIME))
      return std::nullopt;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Created at 8.9 s and asked at 10.2 s: 2 * 1000 + (200 - 900) = 1300 ms. The nanosecond part
    // may be negative, hence the signed cast.
    return (static_cast<std::int64_t>(now.tv_sec) - sx.stx_btime.tv_sec) * 1000 +
           (now.tv_nsec - static_cast<std::int64_t>(sx.stx_btime.tv_nsec)) / 1000000;
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

bool plainFileName(const std::string& name) {
  return !name.empty() && name.size() <= NAME_MAX && name[0] != '.' &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// The real path is worked out once; if that fails it stays empty, and inside() refuses every name
// from then on.
PosixPictureFolder::PosixPictureFolder(const std::string& directory)
    : directory_(directory), realDirectory_(realPath(directory)) {}

std::optional<std::string> PosixPictureFolder::inside(const std::string& name) const {
  if (!plainFileName(name) || realDirectory_.empty()) return std::nullopt;
  std::string path = directory_ + "/" + name;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISREG(st.st_mode)) return path;
  if (!S_ISLNK(st.st_mode)) return std::nullopt;
  std::string target = realPath(path);
  // The added slash keeps a sibling out: for /a/pics, a link to /a/pics2/x is refused. A dangling
  // link gives an empty target and is refused too.
  if (target.rfind(realDirectory_ + "/", 0) != 0) return std::nullopt;
  return target;
}

std::optional<FolderEntry> PosixPictureFolder::entry(const std::string& name) {
  std::optional<std::string> path = inside(name);
  if (!path) return std::nullopt;
  // Should the name have become a link since the check, O_NOFOLLOW makes the open fail; should it
  // have become a named pipe, O_NONBLOCK keeps the open from waiting.
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<FolderEntry> found;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    found = FolderEntry{name, static_cast<std::uint64_t>(st.st_size),
                        static_cast<std::int64_t>(st.st_mtime), heldByWriter(fd)};
  ::close(fd);
  return found;
}

std::vector<FolderEntry> PosixPictureFolder::entries(const std::string& pattern) {
  std::vector<FolderEntry> out;
  DIR* dir = ::opendir(directory_.c_str());
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    if (::fnmatch(pattern.c_str(), e->d_name, FNM_CASEFOLD | FNM_PERIOD) != 0) continue;
    // Names that entry() refuses, or files that vanish meanwhile, are left out silently; the order
    // is the directory's own.
    if (std::optional<FolderEntry> found = entry(e->d_name)) out.push_back(std::move(*found));
  }
  ::closedir(dir);
  return out;
}

std::unique_ptr<FolderFile> PosixPictureFolder::openRead(const std::string& name) {
  std::optional<std::string> path = inside(name);
  if (!path) return nullptr;
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The file gets the bare name, so its read errors do not show the folder's path.
  return std::make_unique<PosixFolderFile>(fd, name);
}

}  // namespace vivo
