/*
 * Ties a scratch folder on disk to an object's lifetime, with helpers that read and write files in
 * it by name.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vivo::testing {

// A folder of its own for one test, removed afterwards.
struct TempDir {
  std::string path;
  TempDir() {
    std::string base =
        std::filesystem::temp_directory_path().string() + "/vivograph-platform-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable buffer.
    path = ::mkdtemp(base.data());
  }
  ~TempDir() {
    std::error_code ignored;
    // With an error_code, a failed removal does not throw out of the destructor.
    std::filesystem::remove_all(path, ignored);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string contents(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void put(const std::string& name, const std::string& bytes) const {
    // Replaces earlier contents; the temporary stream closes at the semicolon, so a script can be
    // run right after.
    std::ofstream(file(name), std::ios::binary) << bytes;
  }
};

}  // namespace vivo::testing
