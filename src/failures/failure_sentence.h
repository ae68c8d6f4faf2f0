#pragma once

#include <string>
#include <vector>

#include "platform/device_failure.h"

namespace vivo {

// What the error handler needs to say a failure in words: the step, the failure as the
// platform reported it, and the ports the settings name (for the advice).
struct FailureContextInfo {
  int location = 0;
  int code = 0;
  std::string device;  // as the platform named it; empty when it did not
  FailureReason reason = FailureReason::Unknown;
  long holder = 0;  // the process that holds the device, where known
  std::string comPort = "1";
  std::string printerPort = "1";
  std::string pictureFileName;  // the picture being received, for file steps
};

FailureContextInfo describeFailure(int location, const DeviceFailure& failure);

// The plain sentence beside the two numbers: what failed, on which device or file, why,
// what to do, and for a step that is tried again the closing "ESC GIVES UP". Laid out in
// at most `maxRows` rows of `columns` characters: a shorter advice, then none, give way
// before the device, which keeps its whole name unless it alone is
// too long for the rows (then its middle gives way). Upper case but for names the user types
// (device paths, options, the group).
std::vector<std::string> failureSentence(const FailureContextInfo& info, bool retried, int columns,
                                         int maxRows);

}  // namespace vivo
