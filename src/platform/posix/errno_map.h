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
  SerialOpen,
  // Writing to a serial port that is open: an input/output error or a device that is no
  // longer there is a device unplugged or hung up; the rest as for Serial.
  SerialInUse,
  // Opening or creating a file whose folder is missing: "not found" is the folder's,
  // as on the PC; the rest as for File.
  FileInMissingFolder
};

// The system's failure code for an errno value, from one table: every device maps its
// errno values here, never beside it.
int failureCodeForErrno(int errnoValue, FailureContext context);

// Why the operation failed, for the sentence beside the failure code.
FailureReason failureReasonForErrno(int errnoValue, FailureContext context);

// Throws DeviceFailure for errno, with `what` and the system's error text as detail, and
// `device` (the device or file as the user knows it) with the reason for the user.
[[noreturn]] void throwErrno(int errnoValue, FailureContext context, const std::string& what,
                             const std::string& device = {});
// The same with `detail` as it stands, for a failure whose cause the caller words itself.
[[noreturn]] void throwMapped(int errnoValue, FailureContext context, const std::string& detail,
                              const std::string& device);

}  // namespace vivo
