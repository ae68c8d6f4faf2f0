#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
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

// Whether received bytes may hold `pattern`: it occurs in them, or they begin with the
// end of it (the rest may stand in bytes taken before). An empty pattern is in any bytes.
bool mayHoldPattern(std::string_view bytes, std::string_view pattern);

// A serial port on a Linux tty device (a real port, a USB adapter or a pseudo-terminal).
// The port is opened raw, exclusive, with the line's speed and framing, no modem-line
// waiting and no flow control. A reader thread drains it into a buffer while the program
// is busy elsewhere, so that no byte is lost while it pauses or waits for the user.
//
// The reader wakes the program (wakeUpFd) only when the bytes are worth it by the last
// wake hint. On a quiet line it sleeps until a byte comes; while bytes stream in it
// sleeps until the count the hint asks for may be there, by the rate they come at, and
// reads what came, at least every half second and often enough that the line
// discipline's buffer never fills.
//
// Failures: a device that is missing or cannot be opened is a device time-out (24), a
// refused permission 70, a buffer that fills up 69 (reported once, on the next waiting()
// or take()), a device that goes away while open 57 (reported once the bytes that came
// before have been taken).
//
// A device that went away stays open as far as the program is concerned: once its
// failure has been reported, each later waiting(), take() or send() (the retry of the
// failed step) opens the same path again, and goes on as if nothing had happened once
// the device is back (a cable plugged in again, a simulator started again behind the
// same link); until then it reports the same failure again.
class PosixSerialPort : public SerialPort {
 public:
  static constexpr std::size_t DefaultCapacity = std::size_t{1} << 20;
  // The reader's step while it waits for the last bytes of a count, and its first sleep
  // in a burst, before the rate is known.
  static constexpr int StreamTickMs = 20;

  explicit PosixSerialPort(DeviceMap devices, std::size_t capacity = DefaultCapacity);
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  void open(const std::string& comOpenString) override;
  bool isOpen() const override { return fd_ >= 0 || lineLost_; }
  void send(std::string_view bytes) override;
  std::size_t waiting() override;
  Bytes take(std::size_t most) override;
  void setWakeHint(std::size_t bytes, std::string_view pattern, int latencyMs) override;
  void close() override;
  std::string deviceName() const override { return fd_ >= 0 ? path_ : lostPath_; }

  // A descriptor that becomes readable when bytes worth waking for arrive or the line
  // fails; the machine waits on it together with the keyboard. clearWakeUp() makes it
  // quiet again.
  int wakeUpFd() const { return wakeFd_; }
  void clearWakeUp();
  // Whether bytes worth waking for are waiting or a failure is to be reported, without
  // throwing.
  bool hasNews();
  // How often the reader thread has woken, for checks that it sleeps on a quiet line.
  std::uint64_t readerWakeups() const { return readerWakeups_.load(); }
  // The device path of the open port.
  const std::string& devicePath() const { return path_; }

 private:
  struct WakeHint {
    std::size_t bytes = 1;
    Bytes pattern;
    bool hasPattern = false;
    int latencyMs = 0;
  };
  void readerLoop();
  // After a reported loss of the device: opens its path again, or throws its failure
  // again while it is not back.
  void recoverLostLine();
  void stopReader();
  void signalWakeUp();
  // With the mutex held.
  bool worthWaking(std::int64_t nowMs);
  void wakeIfWorth(std::int64_t nowMs);
  // How long the reader may sleep from `nowMs`; -1: until a byte comes.
  int plannedSleepMs(std::int64_t nowMs) const;
  // Bytes a millisecond in the current burst (0: not known yet), and whether the reader
  // wakes for bytes on the line besides its planned time.
  double burstRate(std::int64_t nowMs) const;
  bool watchesLine(std::int64_t nowMs) const;

  DeviceMap devices_;
  std::size_t capacity_;
  int fd_ = -1;
  int baud_ = 1200;
  int wakeFd_ = -1;
  int stopFd_ = -1;
  int hintFd_ = -1;
  std::string path_;
  std::thread reader_;
  // The opening's own words, for a reopening.
  std::string comOpenString_;
  // The device went away and that has been reported; the path it had.
  bool lineLost_ = false;
  std::string lostPath_;

  std::mutex mutex_;
  Bytes buffer_;
  bool overflowed_ = false;
  int lineFailure_ = 0;
  WakeHint hint_;
  // When the oldest waiting byte came.
  std::int64_t firstByteMs_ = 0;
  // The program has been woken since the last take or hint.
  bool signalled_ = false;
  // The reader's view of the line: bytes are streaming in (since burstStartMs_, that
  // many), and when it will look next (INT64_MAX: when a byte comes).
  bool streaming_ = false;
  std::int64_t burstStartMs_ = 0;
  std::size_t burstBytes_ = 0;
  std::int64_t plannedWakeMs_ = INT64_MAX;
  std::atomic<std::uint64_t> readerWakeups_{0};
};

}  // namespace vivo
