#pragma once

// Shared by the fuzz targets: a file over a byte string, and a check that ends the run
// with a message libFuzzer keeps with the crashing input.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace vivo::fuzz {

class StringFile : public InputFile {
 public:
  explicit StringFile(Bytes data) : data_(std::move(data)) {}
  Bytes read(std::size_t count) override {
    Bytes out = data_.substr(pos_, count);
    pos_ += out.size();
    return out;
  }
  bool atEnd() override { return pos_ >= data_.size(); }
  void close() override {}

 private:
  Bytes data_;
  std::size_t pos_ = 0;
};

[[noreturn]] inline void broken(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

}  // namespace vivo::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::vivo::fuzz::broken(#condition, __FILE__, __LINE__))
