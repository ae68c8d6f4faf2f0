#pragma once

// What the gallery sees of a folder of picture files: names, lengths, times and bytes,
// read only. Nothing in this interface can write, rename or remove a file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vivo {

struct FolderEntry {
  std::string name;
  std::uint64_t length = 0;
  std::int64_t modified = 0;  // seconds since 1970-01-01 00:00 UTC
  bool beingWritten = false;  // a writer holds the file's exclusive lock
};

// A file of the folder open for reading. Reading at its end returns fewer bytes (or
// none), and a later read returns what a writer has added since.
class FolderFile : public InputFile {
 public:
  // Whether a writer still holds the file open (its exclusive lock), asked of the very
  // file that is open here, whatever name it has meanwhile.
  virtual bool beingWritten() = 0;
  // How long ago the file was made, in milliseconds, where the file system keeps that:
  // for a picture file the time since the picture began.
  virtual std::optional<std::int64_t> ageMs() = 0;
};

class PictureFolder {
 public:
  virtual ~PictureFolder() = default;
  // The plain files directly in the folder whose names match `pattern` ("*.PCC", letter
  // case ignored), in no particular order. A name that entry() refuses is never listed:
  // hidden names, links that lead out of the folder or to anything but a plain file.
  virtual std::vector<FolderEntry> entries(const std::string& pattern) = 0;
  // The entry for a name exactly as given, or nothing when it names no plain file of the
  // folder: an empty or over-long name, a name with a slash or a NUL byte, a hidden name,
  // a link that leads out of the folder.
  virtual std::optional<FolderEntry> entry(const std::string& name) = 0;
  // Opens such a file for reading, or nothing where entry() gives nothing.
  virtual std::unique_ptr<FolderFile> openRead(const std::string& name) = 0;
};

}  // namespace vivo
