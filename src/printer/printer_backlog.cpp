/*
 * Keeps waiting bytes in order across two stores: memory_, unread from head_ on, holds the oldest,
 * and the spill file those that follow. push picks the store, front refills memory from the file
 * once memory is used up, and pop moves through memory alone, so front must come before pop for
 * bytes still in the file.
 */
#include "printer/printer_backlog.h"

#include <algorithm>

namespace vivo {

PrinterBacklog::~PrinterBacklog() {
  removeSpill();
}

void PrinterBacklog::push(std::string_view bytes) {
  bool spilling = spilled_ > spillRead_;
  // Only unread bytes count: with 1,000,000 held and head_ at 400,000, a push of 400,000 makes
  // 1,000,000, within 1,048,576, and stays in memory.
  if (!spilling && memory_.size() - head_ + bytes.size() <= MemoryBound) {
    memory_.append(bytes);
    return;
  }
  try {
    spill(bytes);
  } catch (const DeviceFailure&) {
    // Bytes already in the file come before these; with the file failing they are kept in
    // memory after the memory's own, which the file's will follow only if it recovers.
    if (spilling) throw;
    memory_.append(bytes);
  }
}

void PrinterBacklog::spill(std::string_view bytes) {
  if (!spillOut_) {
    NewFile made = files_.createBeside(spillBeside_());
    spillOut_ = std::move(made.file);
    spillName_ = made.name;
  }
  spillOut_->write(bytes);
  spilled_ += bytes.size();
}

std::string_view PrinterBacklog::front() {
  if (head_ < memory_.size()) return std::string_view(memory_).substr(head_);
  if (spilled_ == spillRead_) return {};
  if (!spillIn_) spillIn_ = files_.openRead(spillName_);
  std::uint64_t unread = spilled_ - spillRead_;
  Bytes part =
      spillIn_->read(static_cast<std::size_t>(std::min<std::uint64_t>(unread, MemoryBound)));
  if (part.empty()) throw DeviceFailure(failure::ReadPastEnd, "printer backlog ends early");
  spillRead_ += part.size();
  memory_ = std::move(part);
  head_ = 0;
  if (spillRead_ == spilled_) removeSpill();
  // The view points into memory_, so it must not be used after the next push, pop or clear.
  return memory_;
}

void PrinterBacklog::pop(std::size_t count) {
  head_ = std::min(memory_.size(), head_ + count);
  if (head_ == memory_.size()) {
    memory_.clear();
    head_ = 0;
  } else if (head_ > MemoryBound / 2) {
    memory_.erase(0, head_);
    head_ = 0;
  }
}

void PrinterBacklog::clear() {
  memory_.clear();
  head_ = 0;
  removeSpill();
}

// Failures are swallowed here because the destructor comes this way too.
void PrinterBacklog::removeSpill() {
  spillIn_.reset();
  if (spillOut_) {
    try {
      spillOut_->close();
    } catch (const DeviceFailure&) {
    }
    spillOut_.reset();
  }
  if (!spillName_.empty()) {
    try {
      files_.remove(spillName_);
    } catch (const DeviceFailure&) {
    }
    spillName_.clear();
  }
  spilled_ = spillRead_ = 0;
}

}  // namespace vivo
