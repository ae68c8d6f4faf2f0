#pragma once

#include <string>

#include "platform/platform.h"

namespace vivo {

// The files of a machine as the program names them. The program holds names in code page
// 437, as they are typed and shown; the disk holds them in UTF-8, as every other program
// of the user's names them. Names given are written to the disk in UTF-8 (a file an
// earlier version wrote under the code page bytes themselves is still found under them);
// names that come back (the listing, a file made beside another, the device of a
// failure) are turned back into code page 437 where every character of them has a place
// there, and stay as they are where not.
class CodePageFiles : public Files {
 public:
  explicit CodePageFiles(Files& disk) : disk_(disk) {}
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

 private:
  // The disk's name of a file that may exist already.
  std::string existing(const std::string& name);
  Files& disk_;
};

}  // namespace vivo
