/*
 * Translates file names between code page 437 and UTF-8 around another Files object, which does
 * the work. Names going down pass through existing() when the file may already be there, and
 * straight to UTF-8 for patterns and new files. Names coming up, including the one in a
 * DeviceFailure caught by named(), are turned back.
 */
#include "platform/terminal/code_page_files.h"

#include "platform/terminal/cp437.h"

namespace vivo {

namespace {

// Runs `step`; a failure names its file as the program knows it.
template <typename Step>
auto named(Step step) -> decltype(step()) {
  try {
    return step();
  } catch (DeviceFailure& f) {
    // Caught by reference, so the bare throw passes on the same exception with its name changed.
    f.device = utf8NameToCp437(f.device);
    throw;
  }
}

}  // namespace

std::string CodePageFiles::existing(const std::string& name) {
  std::string utf8 = cp437NameToUtf8(name);
  if (utf8 == name) return name;
  // The UTF-8 name wins unless only the raw bytes exist: for byte 0x82 (e acute) the disk is asked
  // for C3 A9 first, then 82. A file missing under both gets the UTF-8 name.
  if (disk_.kindOf(utf8) == FileKind::Missing && disk_.kindOf(name) != FileKind::Missing)
    return name;
  return utf8;
}

FileKind CodePageFiles::kindOf(const std::string& name) {
  return named([&] { return disk_.kindOf(existing(name)); });
}
std::optional<std::uint64_t> CodePageFiles::length(const std::string& name) {
  return named([&] { return disk_.length(existing(name)); });
}
void CodePageFiles::remove(const std::string& name) {
  named([&] { disk_.remove(existing(name)); });
}
std::unique_ptr<OutputFile> CodePageFiles::create(const std::string& name) {
  return named([&] { return disk_.create(cp437NameToUtf8(name)); });
}
NewFile CodePageFiles::createBeside(const std::string& name) {
  return named([&] {
    NewFile made = disk_.createBeside(cp437NameToUtf8(name));
    made.name = utf8NameToCp437(made.name);
    return made;
  });
}
void CodePageFiles::checkCreatable(const std::string& name) {
  named([&] { disk_.checkCreatable(cp437NameToUtf8(name)); });
}
std::string CodePageFiles::linkTarget(const std::string& name) {
  return named([&] { return utf8NameToCp437(disk_.linkTarget(existing(name))); });
}
std::unique_ptr<InputFile> CodePageFiles::openRead(const std::string& name) {
  return named([&] { return disk_.openRead(existing(name)); });
}
std::vector<std::string> CodePageFiles::list(const std::string& pattern) {
  return named([&] {
    std::vector<std::string> names = disk_.list(cp437NameToUtf8(pattern));
    for (std::string& n : names) n = utf8NameToCp437(n);
    return names;
  });
}
void CodePageFiles::rename(const std::string& from, const std::string& to) {
  // The source may lie under its raw bytes but the target is UTF-8, so a rename brings such a file
  // to the UTF-8 form.
  named([&] { disk_.rename(existing(from), cp437NameToUtf8(to)); });
}
std::optional<std::int64_t> CodePageFiles::modifiedTime(const std::string& name) {
  return named([&] { return disk_.modifiedTime(existing(name)); });
}

}  // namespace vivo
