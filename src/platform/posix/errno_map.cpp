/*
 * Turns an errno value into the DeviceFailure the rest of the program sees, picking a failure code
 * and a reason by two separate lookups. Each lookup first settles the contexts that differ from a
 * plainer one in only a few errors, rewrites them to that plainer one, and then uses a switch in
 * which `device` separates files from ports and printers. The throwing functions feed the same
 * errno and context to both lookups, so the code and the reason in one exception describe the same
 * event.
 */
#include "platform/posix/errno_map.h"

#include <cerrno>
#include <cstring>

namespace vivo {

namespace {

// Both lookups ask this for a port already open, so the code and the reason agree on which errors
// mean that the device has gone.
bool deviceGone(int e) {
  return e == EIO || e == ENXIO || e == ENODEV;
}

}  // namespace

int failureCodeForErrno(int e, FailureContext context) {
  // The rewrite to File matters beyond this block: `device` below is computed from the context,
  // and a value left as FileInMissingFolder would count as a device.
  if (context == FailureContext::FileInMissingFolder) {
    if (e == ENOENT) return failure::PathNotFound;
    context = FailureContext::File;
  }
  // Has to come before the general switch: ENXIO on an open port gives DeviceIoError here, while
  // under plain Serial it gives DeviceTimeout.
  if (context == FailureContext::SerialInUse) {
    if (deviceGone(e)) return failure::DeviceIoError;
    context = FailureContext::Serial;
  }
  bool device = context != FailureContext::File;
  // Every branch returns, so SerialOpen never reaches the switch below. EIO while opening is
  // therefore DeviceTimeout, though under Serial it is DeviceIoError.
  if (context == FailureContext::SerialOpen) {
    switch (e) {
      case EBUSY:
        // Held by another program (TIOCEXCL or a lock): no time-out, whose message would
        // tell the user to switch the controller on.
        return failure::DeviceUnavailable;
      case EACCES:
      case EPERM:
        return failure::PermissionDenied;
      case EMFILE:
      case ENFILE:
        return failure::TooManyFiles;
      case ENOMEM:
        return failure::OutOfMemory;
      default:
        return failure::DeviceTimeout;
    }
  }
  switch (e) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      // A serial port or printer that is not there does not answer: a device time-out, so
      // that a wrong COM port gets the wake-up message.
      return device ? failure::DeviceTimeout : failure::FileNotFound;
    case ENOTDIR:
      return failure::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return failure::PermissionDenied;
    case EBUSY:
    case ETXTBSY:
      return device ? failure::DeviceUnavailable : failure::PathFileAccessError;
    case ENOSPC:
      // The parallel-port driver reports a printer out of paper this way.
      return context == FailureContext::Printer ? failure::OutOfPaper : failure::DiskFull;
    case EDQUOT:
      return failure::DiskFull;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return device ? failure::DeviceIoError : failure::BadFileName;
    case EISDIR:
    case ELOOP:
      return failure::PathFileAccessError;
    case EMFILE:
    case ENFILE:
      return failure::TooManyFiles;
    case ENOMEM:
      return failure::OutOfMemory;
    case ETIMEDOUT:
    case EAGAIN:
      return failure::DeviceTimeout;
    case EIO:
      return device ? failure::DeviceIoError : failure::DiskMediaError;
    case EFBIG:
      return failure::DiskFull;
    case EPIPE:
    case ECONNRESET:
    case ECHILD:
      return failure::DeviceFault;
    case EBADF:
      return failure::BadFileNumber;
    default:
      return device ? failure::DeviceIoError : failure::PathFileAccessError;
  }
}

// Takes the same context steps as failureCodeForErrno, except that SerialOpen has no switch of its
// own here. Opening something that is no terminal (ENOTTY) thus pairs the code DeviceTimeout with
// the reason NotASerialPort. Nothing ties the two switches together, so an errno added to one
// needs a decision in the other.
FailureReason failureReasonForErrno(int e, FailureContext context) {
  if (context == FailureContext::FileInMissingFolder) {
    if (e == ENOENT) return FailureReason::NoSuchFolder;
    context = FailureContext::File;
  }
  if (context == FailureContext::SerialInUse) {
    if (deviceGone(e)) return FailureReason::DeviceGone;
    context = FailureContext::Serial;
  }
  bool device = context != FailureContext::File;
  switch (e) {
    case EACCES:
    case EPERM:
      return FailureReason::PermissionDenied;
    case EROFS:
      return FailureReason::ReadOnly;
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return device ? FailureReason::NoSuchDevice : FailureReason::NoSuchFile;
    case ENOTDIR:
      return FailureReason::NoSuchFolder;
    case ENOTTY:
      return context == FailureContext::SerialOpen ? FailureReason::NotASerialPort
                                                   : FailureReason::Unknown;
    case EBUSY:
    case ETXTBSY:
      return context == FailureContext::SerialOpen ? FailureReason::InUse
                                                   : FailureReason::DeviceBusy;
    case ENOSPC:
      return context == FailureContext::Printer ? FailureReason::OutOfPaper
                                                : FailureReason::DiskFull;
    case EDQUOT:
    case EFBIG:
      return FailureReason::DiskFull;
    case ENAMETOOLONG:
    case EILSEQ:
      return device ? FailureReason::Unknown : FailureReason::BadName;
    case ETIMEDOUT:
    case EAGAIN:
      return FailureReason::NoAnswer;
    case EIO:
      return FailureReason::InputOutput;
    case EPIPE:
    case ECONNRESET:
      return FailureReason::DeviceGone;
    default:
      return FailureReason::Unknown;
  }
}

// Takes the error as a value, so a library call that changes errno while the text is built cannot
// change what is mapped.
void throwErrno(int e, FailureContext context, const std::string& what, const std::string& device) {
  throwMapped(e, context, what + ": " + std::strerror(e), device);
}

void throwMapped(int e, FailureContext context, const std::string& detail,
                 const std::string& device) {
  throw DeviceFailure(failureCodeForErrno(e, context), detail, device,
                      failureReasonForErrno(e, context));
}

}  // namespace vivo
