#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "platform/platform.h"

namespace vivo {

// The bytes a reception's printer has not taken yet, in the order they came: in memory up
// to MemoryBound bytes, and past that in a file made beside the picture, so that hours of
// lines at 1200 baud can wait for a printer that is out of paper while the program's
// memory stays small. Once bytes wait in the file, newer bytes go there too, so the order
// is kept; the file is removed when it has been read to its end, or with the backlog.
class PrinterBacklog {
 public:
  static constexpr std::size_t MemoryBound = 1 << 20;

  // `spillBeside` names the file the spill file is made beside.
  PrinterBacklog(Files& files, std::function<std::string()> spillBeside)
      : files_(files), spillBeside_(std::move(spillBeside)) {}
  ~PrinterBacklog();
  PrinterBacklog(const PrinterBacklog&) = delete;
  PrinterBacklog& operator=(const PrinterBacklog&) = delete;

  bool empty() const { return size() == 0; }
  std::uint64_t size() const { return (memory_.size() - head_) + (spilled_ - spillRead_); }
  // Adds bytes at the end. A spill file that cannot be written keeps the bytes in memory
  // instead: the printer loses nothing to a full disk.
  void push(std::string_view bytes);
  // The oldest waiting bytes (some, not always all): nothing when the backlog is empty.
  // Throws the platform's failure when the spill file cannot be read back.
  std::string_view front();
  // Drops the oldest `count` bytes (at most those front() gave).
  void pop(std::size_t count);
  // Drops everything, the spill file included.
  void clear();

 private:
  void spill(std::string_view bytes);
  void removeSpill();

  Files& files_;
  std::function<std::string()> spillBeside_;
  Bytes memory_;
  std::size_t head_ = 0;
  std::unique_ptr<OutputFile> spillOut_;
  std::unique_ptr<InputFile> spillIn_;
  std::string spillName_;
  std::uint64_t spilled_ = 0;
  std::uint64_t spillRead_ = 0;
};

}  // namespace vivo
