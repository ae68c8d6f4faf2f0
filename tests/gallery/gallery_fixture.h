#pragma once

// Picture files for the gallery's tests, written into a folder of their own.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/temp_dir.h"
#include "settings/settings.h"

namespace vivo::testing {

// An Epson-style printer: ESC J 24 CR to begin a line, ESC * 4 for 640 columns, ESC @ to
// reset. PRTYPE 2 with GRAPHICS 4 gives 640 graphics bytes a line at 80 dots per inch.
inline Settings epsonSettings() {
  Settings s;
  s.newlineCodes = "\x1b\x4a\x18\x0d";
  s.resetCodes = "\x1b\x40";
  s.graphicsCodes[4] = Bytes("\x1b\x2a\x04\x80\x02", 5);
  return s;
}

inline Bytes epsonMarker() {
  Settings s = epsonSettings();
  return s.newlineCodes + s.graphicsCodes[4];
}

// The graphics bytes of line `index`: a pattern that differs from line to line and from
// column to column, without the bytes 26 and 27.
inline Bytes lineGraphics(int index, std::size_t dots = 640) {
  Bytes g(dots, '\0');
  for (std::size_t x = 0; x < dots; ++x) {
    auto b =
        static_cast<unsigned char>((static_cast<std::size_t>(index) * 53 + x * 13 + x / 9) % 256);
    if (b == 26 || b == 27) b = 0xA5;
    g[x] = static_cast<char>(b);
  }
  return g;
}

inline Bytes pictureBytes(int lines, int firstLine = 0) {
  Bytes file = encodeSettingsBlock(epsonSettings());
  for (int i = firstLine; i < firstLine + lines; ++i) file += epsonMarker() + lineGraphics(i);
  return file;
}

// Sets a file's modification time, seconds since 1970.
inline void setTime(const TempDir& dir, const std::string& name, long seconds) {
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, dir.file(name).c_str(), times, 0);
}

// A picture file held open for writing with the writer's exclusive lock, as a reception
// holds the file it writes; lines are appended one at a time.
struct WrittenPicture {
  int fd = -1;
  WrittenPicture(const TempDir& dir, const std::string& name, int lines) {
    fd = ::open(dir.file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::flock(fd, LOCK_EX);
    append(pictureBytes(lines));
  }
  void append(const Bytes& bytes) const {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    (void)n;
  }
  void addLine(int index) const { append(epsonMarker() + lineGraphics(index)); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  ~WrittenPicture() { close(); }
};

}  // namespace vivo::testing
