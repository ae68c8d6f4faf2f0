#pragma once

#include <stdexcept>
#include <string>
#include <utility>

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

// Why an operation failed, as far as the platform can tell, for the sentence the error
// handler shows beside its numbers. The code alone cannot say it: a serial port that does
// not exist and one that does not answer both report a device time-out.
enum class FailureReason {
  Unknown,  // the code says all there is to say
  PermissionDenied,
  NoSuchDevice,  // a device path that names nothing, or no device for the port
  NoSuchFile,
  NoSuchFolder,
  NotASerialPort,  // the path exists but is no serial line
  DeviceBusy,      // busy, as the device itself says
  InUse,           // held by another program (DeviceFailure::holder says which, if known)
  NoAnswer,        // the device does not take or give bytes in time
  DeviceGone,      // unplugged or hung up while open
  DiskFull,
  ReadOnly,  // a read-only file system
  OutOfPaper,
  OffLine,      // a printer switched off line
  DeviceFault,  // a printer fault, or a printer command that failed
  BadName,      // a name the file system cannot take
  InputOutput,  // a low-level input/output error
  Overflow,     // more bytes came than the receive buffer holds
};

// The one exception type every platform operation throws. `code` is one of the
// failure codes above; `detail` is a human-readable cause for logs and tests, never
// shown on the program's own screens. `device` is the device or file as the user knows
// it (/dev/ttyUSB0, WX.PCC, "|lp -d fax"), empty when the platform does not know it.
class DeviceFailure : public std::runtime_error {
 public:
  explicit DeviceFailure(int failureCode, const std::string& detail = {},
                         std::string deviceName = {},
                         FailureReason failureReason = FailureReason::Unknown)
      : std::runtime_error("device failure " + std::to_string(failureCode) +
                           (detail.empty() ? "" : ": " + detail)),
        code(failureCode),
        device(std::move(deviceName)),
        reason(failureReason) {}
  int code;
  std::string device;
  FailureReason reason;
  // For a failed send: how many of its bytes the device took before it failed.
  std::size_t taken = 0;
  // The process that holds the device, for FailureReason::InUse; 0 when it is not known.
  long holder = 0;
};

}  // namespace vivo
