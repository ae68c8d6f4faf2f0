#pragma once

#include <string>

#include "platform/platform.h"

namespace vivo {

// Files in one directory of the real file system (the working directory for the program,
// a temporary one for tests). A name that does not exist exactly as typed is looked up
// letter case ignored, as on the PC. Names with a directory part are used as given,
// relative to that directory.
class PosixFiles : public Files {
 public:
  explicit PosixFiles(std::string directory = ".");
  FileKind kindOf(const std::string& name) override;
  std::optional<std::uint64_t> length(const std::string& name) override;
  void remove(const std::string& name) override;
  std::unique_ptr<OutputFile> create(const std::string& name) override;
  NewFile createBeside(const std::string& name) override;
  void checkCreatable(const std::string& name) override;
  std::string linkTarget(const std::string& name) override;
  std::unique_ptr<InputFile> openRead(const std::string& name) override;
  std::vector<std::string> list(const std::string& pattern) override;
  void rename(const std::string& from, const std::string& to) override;
  std::optional<std::int64_t> modifiedTime(const std::string& name) override;
  const std::string& directory() const { return directory_; }

 private:
  // The path of an existing file for `name`, exact or case-insensitive; the plain path
  // when none exists.
  std::string resolve(const std::string& name) const;
  std::string directory_;
};

}  // namespace vivo
