#pragma once

// Shared by the fuzz targets: a check that ends the run with a message libFuzzer keeps
// with the crashing input.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vivo::fuzz {

[[noreturn]] inline void broken(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

}  // namespace vivo::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::vivo::fuzz::broken(#condition, __FILE__, __LINE__))
