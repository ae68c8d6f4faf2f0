/*
 * Keeps a table of slants by name, turns it into text lines and back, and decides which
 * corrections enter it. learn() rounds a slant to the tenth that text() writes, so a value read
 * back by parse() compares equal. Loading turns a DeviceFailure into an empty table; saving lets
 * it reach the caller.
 */
#include "correction/slant_memory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/whole_files.h"

namespace vivo {

namespace {

// More than any controller holds: a file this long is not a slant memory.
constexpr std::size_t MaxFileBytes = 64 * 1024;
constexpr double MaxPpm = 2000;

}  // namespace

SlantMemory SlantMemory::parse(std::string_view text) {
  SlantMemory memory;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    // Without a last line end, npos + 1 would wrap to 0 and the loop would never finish.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t space = line.find(' ');
    if (space == 0 || space == std::string::npos) continue;
    std::string number = line.substr(space + 1);
    char* stop = nullptr;
    double ppm = std::strtod(number.c_str(), &stop);
    // strtod must use up the whole rest: "-48.2x" stops at the x and is dropped. An empty rest
    // would otherwise pass as 0.
    if (number.empty() || *stop != '\0' || !std::isfinite(ppm) || std::fabs(ppm) > MaxPpm) continue;
    memory.slants_[line.substr(0, space)] = ppm;
  }
  return memory;
}

std::string SlantMemory::text() const {
  std::string out;
  for (const auto& [name, ppm] : slants_) {
    char number[32];
    double tenths = std::round(ppm * 10) / 10;
    // A slant of -0.04 rounds to minus zero, which would print as "-0.0".
    std::snprintf(number, sizeof number, "%.1f", tenths == 0 ? 0.0 : tenths);
    out += name + " " + number + "\n";
  }
  return out;
}

std::optional<double> SlantMemory::slantFor(const std::string& name) const {
  auto it = slants_.find(name);
  if (it == slants_.end()) return std::nullopt;
  return it->second;
}

bool SlantMemory::learn(const std::string& name, const Correction& correction) {
  // parse() cuts the name at the first space and the line at its end, so such names would not read
  // back.
  if (name.empty() || name.find_first_of(" \r\n") != std::string::npos) return false;
  if (correction.slantFrom != Correction::Slant::Measured) return false;
  // Kept to a tenth of a ppm, as the file has it.
  double ppm = std::round(correction.slantPpm * 10) / 10;
  auto it = slants_.find(name);
  if (it != slants_.end() && it->second == ppm) return false;
  slants_[name] = ppm;
  return true;
}

SlantMemory loadSlantMemory(Files& files) {
  try {
    std::optional<std::uint64_t> length = files.length(SlantMemoryFileName);
    if (!length || *length > MaxFileBytes) return {};
    auto in = files.openRead(SlantMemoryFileName);
    Bytes bytes = in->read(MaxFileBytes);
    in->close();
    return SlantMemory::parse(bytes);
  } catch (const DeviceFailure&) {
    return {};
  }
}

void saveSlantMemory(Files& files, const SlantMemory& memory) {
  writeFileReplacing(files, SlantMemoryFileName, memory.text());
}

}  // namespace vivo
