#pragma once

#include <stdexcept>
#include <string>

namespace vivo {

// The failure codes that platform operations report. The numbers are the ones the
// error handler shows the user, so they must not change.
namespace failure {
inline constexpr int ArgumentOutOfRange = 5;
inline constexpr int NumericOverflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int OutOfStringSpace = 14;
inline constexpr int DeviceTimeout = 24;
inline constexpr int DeviceFault = 25;
inline constexpr int OutOfPaper = 27;
inline constexpr int BadFileNumber = 52;
inline constexpr int FileNotFound = 53;
inline constexpr int FileAlreadyOpen = 55;
inline constexpr int DeviceIoError = 57;
inline constexpr int DiskFull = 61;
inline constexpr int ReadPastEnd = 62;
inline constexpr int BadFileName = 64;
inline constexpr int TooManyFiles = 67;
inline constexpr int DeviceUnavailable = 68;
inline constexpr int SerialOverflow = 69;
inline constexpr int PermissionDenied = 70;
inline constexpr int DiskNotReady = 71;
inline constexpr int DiskMediaError = 72;
inline constexpr int PathFileAccessError = 75;
inline constexpr int PathNotFound = 76;
}  // namespace failure

// The one exception type every platform operation throws. `code` is one of the
// failure codes above; `detail` is a human-readable cause for logs and tests, never
// shown on the program's own screens.
class DeviceFailure : public std::runtime_error {
 public:
  explicit DeviceFailure(int failureCode, const std::string& detail = {})
      : std::runtime_error("device failure " + std::to_string(failureCode) +
                           (detail.empty() ? "" : ": " + detail)),
        code(failureCode) {}
  int code;
};

}  // namespace vivo
