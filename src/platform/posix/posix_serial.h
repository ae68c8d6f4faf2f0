#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/posix/launcher.h"

namespace vivo {

// The line settings a ComOpenString such as "COM1:1200,N,8,1,CS0,DS0,CD0" asks for.
struct ComSettings {
  int port = 0;
  int baud = 1200;
  char parity = 'N';
  int dataBits = 8;
  int stopBits = 1;
};
// Reads a ComOpenString; throws DeviceFailure (bad file name) when it is not one.
ComSettings parseComOpenString(const std::string& text);

// A serial port on a Linux tty device (a real port, a USB adapter or a pseudo-terminal).
// The port is opened raw, exclusive, with the line's speed and framing, no modem-line
// waiting and no flow control. A reader thread drains it into a buffer while the program
// is busy elsewhere, so that no byte is lost while it pauses or waits for the user.
//
// Failures: a device that is missing or cannot be opened is a device time-out (24), a
// refused permission 70, a buffer that fills up 69 (reported once, on the next waiting()
// or takeAll()), a device that goes away while open 57 (reported once the bytes that
// came before have been taken).
class PosixSerialPort : public SerialPort {
 public:
  static constexpr std::size_t DefaultCapacity = std::size_t{1} << 20;

  explicit PosixSerialPort(DeviceMap devices, std::size_t capacity = DefaultCapacity);
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  void open(const std::string& comOpenString) override;
  bool isOpen() const override { return fd_ >= 0; }
  void send(std::string_view bytes) override;
  std::size_t waiting() override;
  Bytes takeAll() override;
  void close() override;

  // A descriptor that becomes readable when bytes arrive or the line fails; the machine
  // waits on it together with the keyboard. clearWakeUp() makes it quiet again.
  int wakeUpFd() const { return wakeFd_; }
  void clearWakeUp();
  // Whether a take would return bytes or report a failure, without throwing.
  bool hasNews();
  // The device path of the open port.
  const std::string& devicePath() const { return path_; }

 private:
  void readerLoop();
  void stopReader();
  void signalWakeUp();

  DeviceMap devices_;
  std::size_t capacity_;
  int fd_ = -1;
  int baud_ = 1200;
  int wakeFd_ = -1;
  int stopFd_ = -1;
  std::string path_;
  std::thread reader_;

  std::mutex mutex_;
  Bytes buffer_;
  bool overflowed_ = false;
  int lineFailure_ = 0;
};

}  // namespace vivo
