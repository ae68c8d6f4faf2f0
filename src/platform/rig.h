#pragma once

// The radio receiver under the program's control (--rig), for an unattended station.

#include <cstdint>
#include <string>

#include "platform/device_failure.h"

namespace vivo {

class Rig {
 public:
  virtual ~Rig() = default;
  // Sets the receiver to upper side band and its dial to `dialHertz`. Connects first when
  // it is not connected, so a call after a failure tries the whole way again. Throws
  // DeviceFailure: DeviceTimeout with FailureReason::NoAnswer for a radio or daemon that
  // does not answer, ArgumentOutOfRange for a frequency or mode the radio refuses,
  // DeviceIoError for anything else; `device` names the radio as the user gave it.
  virtual void tune(std::int64_t dialHertz) = 0;
  // The radio as the user named it ("2:127.0.0.1:4532"), for the messages about it.
  virtual std::string name() const = 0;
};

}  // namespace vivo
