#pragma once

// A radio in memory: it records every dial setting with the virtual time, and fails as a
// test plans.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/rig.h"

namespace vivo::memory {

class MemoryRig : public Rig {
 public:
  explicit MemoryRig(Clock& clock) : clock_(clock) {}
  void tune(std::int64_t dialHertz) override {
    ++attempts_;
    if (failures_ > 0) {
      --failures_;
      throw DeviceFailure(failureCode_, "planned", name(), failureReason_);
    }
    tunings_.push_back({clock_.utcMs(), dialHertz});
  }
  std::string name() const override { return "1"; }
  // The next `count` tunings fail with `code`.
  void failNext(int count, int code = failure::DeviceTimeout,
                FailureReason reason = FailureReason::NoAnswer) {
    failures_ = count;
    failureCode_ = code;
    failureReason_ = reason;
  }
  struct Tuning {
    std::int64_t atUtcMs;
    std::int64_t dialHertz;
  };
  const std::vector<Tuning>& tunings() const { return tunings_; }
  int attempts() const { return attempts_; }

 private:
  Clock& clock_;
  std::vector<Tuning> tunings_;
  int attempts_ = 0;
  int failures_ = 0;
  int failureCode_ = failure::DeviceTimeout;
  FailureReason failureReason_ = FailureReason::NoAnswer;
};

}  // namespace vivo::memory
