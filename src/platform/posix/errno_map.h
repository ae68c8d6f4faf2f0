#pragma once

#include <string>

#include "platform/device_failure.h"

namespace vivo {

// What kind of operation failed; the same errno means different things to a file and to
// a device (ENOENT is "file not found" for a file, a time-out for a serial port that is
// not there).
enum class FailureContext {
  File,
  Serial,
  Printer,
  // Opening a serial port: whatever keeps it from opening, short of a refused
  // permission, is a port that does not answer.
  SerialOpen
};

// The system's failure code for an errno value, from one table.
int failureCodeForErrno(int errnoValue, FailureContext context);

// Throws DeviceFailure for errno, with `what` and the system's error text as detail.
[[noreturn]] void throwErrno(int errnoValue, FailureContext context, const std::string& what);

}  // namespace vivo
