#include "platform/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/posix/errno_map.h"

namespace vivo {

namespace {

// The file as the user named it: paths in the program's own folder lose their "./".
std::string shownName(const std::string& path) {
  return path.rfind("./", 0) == 0 ? path.substr(2) : path;
}

[[noreturn]] void fail(const std::string& what, const std::string& path) {
  throwErrno(errno, FailureContext::File, what + " " + path, shownName(path));
}

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixInputFile() override { closeQuietly(); }
  Bytes read(std::size_t count) override {
    Bytes out(count, '\0');
    std::size_t got = 0;
    while (got < count) {
      ssize_t n = ::read(fd_, out.data() + got, count - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("read", path_);
      }
      if (n == 0) {
        end_ = true;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
  }
  bool atEnd() override {
    if (end_) return true;
    off_t here = ::lseek(fd_, 0, SEEK_CUR);
    struct stat st {};
    if (here < 0 || ::fstat(fd_, &st) != 0) return false;
    return here >= st.st_size;
  }
  void close() override {
    if (fd_ >= 0 && ::close(fd_) != 0) {
      fd_ = -1;
      fail("close", path_);
    }
    fd_ = -1;
  }

 private:
  void closeQuietly() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
  std::string path_;
  bool end_ = false;
};

class PosixOutputFile : public OutputFile {
 public:
  PosixOutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixOutputFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  // A write either lands whole or not at all: a failed step is retried whole, so part of a
  // picture line left behind would shift every later line of the file. The file is new and
  // only this object writes it, so where a write starts is known without asking the kernel.
  void write(std::string_view bytes) override {
    const off_t start = position_;
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        int error = errno;
        if (done > 0) {
          if (start >= 0 && ::ftruncate(fd_, start) == 0) ::lseek(fd_, start, SEEK_SET);
          position_ = ::lseek(fd_, 0, SEEK_CUR);
        }
        errno = error;
        fail("write", path_);
      }
      done += static_cast<std::size_t>(n);
    }
    if (position_ >= 0) position_ += static_cast<off_t>(done);
  }
  void close() override {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("close", path_);
  }
  void sync() override {
    if (fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail("sync", path_);
  }

 private:
  int fd_;
  std::string path_;
  off_t position_ = 0;
};

bool hasDirectoryPart(const std::string& name) {
  return name.find('/') != std::string::npos;
}

// The folder part of a path ("." for none) and the last part.
std::string folderPart(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastPart(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The random part createBeside adds to a name.
constexpr std::size_t BesideSuffixLength = 7;

// Whether `text` is well-formed UTF-8 (overlong forms and surrogates are not checked:
// the file systems that insist on UTF-8 take them or not alike).
bool isUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t more = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
    } else if (lead >= 0x80) {
      return false;
    }
    if (i + more >= text.size()) return false;
    for (std::size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

// Whether a disk could hold `name` in `folder`: short enough for the folder's file system
// with the random part createBeside adds, UTF-8, and without the characters the FAT,
// exFAT and NTFS disks pictures are copied to refuse. Learnt from the name and the folder
// alone, so that the check leaves nothing behind.
bool diskTakesName(const std::string& folder, const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (most <= 0) most = NAME_MAX;
  if (name.size() + BesideSuffixLength > static_cast<std::size_t>(most)) return false;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F ||
        std::string_view("\"*:<>?\\|").find(c) != std::string_view::npos)
      return false;
  }
  return isUtf8(name);
}

// A missing file in a folder that is itself missing is a missing path, as on the PC.
[[noreturn]] void failOpening(const std::string& path, const std::string& what) {
  int e = errno;
  if (e == ENOENT) {
    auto slash = path.rfind('/');
    struct stat st {};
    if (slash != std::string::npos && slash > 0 && ::stat(path.substr(0, slash).c_str(), &st) != 0)
      throwMapped(e, FailureContext::FileInMissingFolder, what + ": no such folder",
                  shownName(path));
  }
  throwErrno(e, FailureContext::File, what, shownName(path));
}

}  // namespace

PosixFiles::PosixFiles(std::string directory) : directory_(std::move(directory)) {}

std::string PosixFiles::resolve(const std::string& name) const {
  std::string plain = name.size() && name[0] == '/' ? name : directory_ + "/" + name;
  struct stat st {};
  if (::stat(plain.c_str(), &st) == 0 || hasDirectoryPart(name) || name.empty()) return plain;
  DIR* dir = ::opendir(directory_.c_str());
  if (!dir) return plain;
  std::string found;
  while (dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found.empty() ? plain : directory_ + "/" + found;
}

FileKind PosixFiles::kindOf(const std::string& name) {
  if (name.empty()) throw DeviceFailure(failure::BadFileName, "empty file name");
  std::string path = resolve(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileKind::Missing;
    fail("stat", path);
  }
  if (S_ISREG(st.st_mode)) return FileKind::Plain;
  if (S_ISDIR(st.st_mode)) return FileKind::Folder;
  if (S_ISFIFO(st.st_mode)) return FileKind::NamedPipe;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return FileKind::Device;
  return FileKind::Other;
}

void PosixFiles::checkCreatable(const std::string& name) {
  if (name.empty()) throw DeviceFailure(failure::BadFileName, "empty file name");
  std::string path = resolve(name);
  std::string folder = folderPart(path);
  if (!diskTakesName(folder, lastPart(path)))
    throw DeviceFailure(failure::BadFileName, "no disk takes the name " + path, shownName(path),
                        FailureReason::BadName);
  // The name itself is not followed: a link is replaced, whatever it points to.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
      throw DeviceFailure(failure::PathFileAccessError, path + " is not a plain file",
                          shownName(path));
  } else if (errno != ENOENT) {
    failOpening(path, "look up " + path);
  }
  // access() answers for the effective user and says EROFS for a read-only disk.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    failOpening(path, "write in the folder of " + path);
}

std::string PosixFiles::linkTarget(const std::string& name) {
  if (name.empty()) throw DeviceFailure(failure::BadFileName, "empty file name");
  std::string path = resolve(name);
  // As many links as the system itself follows in one path before it calls it a loop.
  constexpr int MostLinks = 40;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (hops == MostLinks) {
      errno = ELOOP;
      fail("follow the links of", resolve(name));
    }
    std::string to(PATH_MAX, '\0');
    ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    if (n < 0) fail("read the link", path);
    to.resize(static_cast<std::size_t>(n));
    path = to.front() == '/' ? to : folderPart(path) + "/" + to;
  }
  const std::string prefix = directory_ + "/";
  return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
}

std::optional<std::uint64_t> PosixFiles::length(const std::string& name) {
  if (name.empty()) throw DeviceFailure(failure::BadFileName, "empty file name");
  std::string path = resolve(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    fail("stat", path);
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

void PosixFiles::remove(const std::string& name) {
  std::string path = resolve(name);
  if (::unlink(path.c_str()) != 0) fail("delete", path);
}

std::unique_ptr<OutputFile> PosixFiles::create(const std::string& name) {
  if (name.empty()) throw DeviceFailure(failure::BadFileName, "empty file name");
  std::string path = resolve(name);
  // Without waiting: a named pipe with nobody reading it must not hold the program.
  int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) failOpening(path, "create " + path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw DeviceFailure(failure::PathFileAccessError, path + " is not a plain file",
                        shownName(path), FailureReason::NoSuchFile);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<PosixOutputFile>(fd, path);
}

NewFile PosixFiles::createBeside(const std::string& name) {
  if (name.empty()) throw DeviceFailure(failure::BadFileName, "empty file name");
  std::string target = resolve(name);
  // mkostemp opens with O_CREAT | O_EXCL under a name it has just made up: a link or a
  // file that stands under that name makes it try another, and none is ever followed.
  std::string path = target + ".XXXXXX";
  int fd = ::mkostemp(path.data(), O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0) failOpening(target, "create a file beside " + target);
  // Nobody else can hold a lock on a file this new; the lock says "being written" until
  // the file is closed.
  ::flock(fd, LOCK_EX | LOCK_NB);
  // mkostemp gives the file to its owner alone; a picture or settings file is as readable
  // as any other file the user makes.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  NewFile made;
  made.file = std::make_unique<PosixOutputFile>(fd, path);
  const std::string prefix = directory_ + "/";
  made.name = path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
  return made;
}

std::unique_ptr<InputFile> PosixFiles::openRead(const std::string& name) {
  if (name.empty()) throw DeviceFailure(failure::BadFileName, "empty file name");
  std::string path = resolve(name);
  // A named pipe or a device is never opened: opening one can wait for a writer, and
  // reading one never ends.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw DeviceFailure(failure::FileNotFound, path + " is not a plain file", shownName(path),
                        FailureReason::NoSuchFile);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) failOpening(path, "open " + path);
  // Whatever was put under that name after the look above is checked once more.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw DeviceFailure(failure::FileNotFound, path + " is not a plain file", shownName(path),
                        FailureReason::NoSuchFile);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<PosixInputFile>(fd, path);
}

void PosixFiles::rename(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) throw DeviceFailure(failure::BadFileName, "empty file name");
  std::string source = resolve(from);
  // An existing file that differs only in letter case is the one replaced.
  std::string target = resolve(to);
  if (::rename(source.c_str(), target.c_str()) != 0) fail("rename " + source + " to", target);
}

std::optional<std::int64_t> PosixFiles::modifiedTime(const std::string& name) {
  if (name.empty()) throw DeviceFailure(failure::BadFileName, "empty file name");
  std::string path = resolve(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    fail("stat", path);
  }
  return static_cast<std::int64_t>(st.st_mtime);
}

std::vector<std::string> PosixFiles::list(const std::string& pattern) {
  DIR* dir = ::opendir(directory_.c_str());
  if (!dir) fail("list", directory_);
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string n = entry->d_name;
    if (n == "." || n == "..") continue;
    if (::fnmatch(pattern.c_str(), n.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0) names.push_back(n);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vivo
