#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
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
// Who reads the line. On a quiet line the reader thread sleeps until a byte comes, reads
// it and wakes the program (wakeUpFd) when the bytes are worth it by the last wake hint.
// While bytes stream in, nobody waits on the line (the line discipline would wake a
// waiter for every batch): the line is read to a plan, at the time the count the hint
// asks for should be there at the rate the bytes come. The program's own wait keeps that
// plan when it can: it asks nextReadUs() when to read, sleeps until then (with the keys)
// and calls readNow() on its own thread, so that one wake of one thread serves a line.
// The reader thread then only guards the line: it sleeps until nobody has read it for
// GuardRoomBytes' time at the rate measured, which it never reaches while the program
// keeps its plan; if the program has been busy elsewhere that long (a slow terminal, the
// disk, the printer, a dialog) the reader reads as before, to its own plan, and wakes the
// program. A program that never asks (the tests of the port alone) gets the reader's
// plan throughout: the reader sleeps until the count should be there, reads, wakes the
// program and plans the next sleep for the line after (the hint's lineBytes). Both read
// under the one lock into the one buffer, so the bytes keep their order. The end of the
// bytes (the reset codes after the last line of a picture) is thus seen at most about a
// line's time late.
//
// What the plan relies on: the kernel keeps at least LineBufferBound bytes of a tty
// that nobody reads (the line discipline's read buffer in raw mode; a pseudo-terminal
// keeps more, a real port or USB adapter keeps its driver's buffers besides). A planned
// read is never further away than half of that takes to come, the guard's wake never
// further than three quarters (GuardRoomBytes), at the faster of the line's speed and
// the rate measured (a real line cannot bring bytes faster than its speed).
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
  // The reader's longest wait on the line for the second batch of a burst, before the
  // rate is known; a burst that brings nothing more in that time has ended.
  static constexpr int StreamTickMs = 20;
  // The bytes the kernel keeps of a tty nobody reads, which the reader's plan relies on.
  static constexpr std::size_t LineBufferBound = 4096;
  // While the program reads to the plan itself, the reader thread wakes only once nobody
  // has read the line for the time this many bytes take to come.
  static constexpr std::size_t GuardRoomBytes = LineBufferBound * 3 / 4;
  static_assert(GuardRoomBytes < LineBufferBound);
  // While lines stream in faster than this, the program reading to the plan reads them
  // several at a time, at most this often (and never past the plan's bound on what the
  // line may hold): a wake costs the processor far more than a line does, and a screen
  // needs no more frames than about twenty a second.
  static constexpr int GatherMs = 48;

  explicit PosixSerialPort(DeviceMap devices, std::size_t capacity = DefaultCapacity);
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  void open(const std::string& comOpenString) override;
  bool isOpen() const override { return fd_ >= 0 || lineLost_; }
  void send(std::string_view bytes) override;
  std::size_t waiting() override;
  Bytes take(std::size_t most) override;
  void setWakeHint(std::size_t bytes, std::string_view pattern, int latencyMs,
                   std::size_t lineBytes = 0) override;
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
  // While bytes stream in at a known rate and nothing worth waking for waits: when (the
  // steady clock's microseconds) the caller should read the line itself with readNow(),
  // by the plan the reader thread would otherwise sleep to. A caller that gets a time
  // takes the plan over: it is to read then while it waits, and the reader thread only
  // guards the line meanwhile. Nothing: the reader thread reads and wakes the caller
  // (wakeUpFd) itself, as on a quiet line.
  std::optional<std::int64_t> nextReadUs();
  // Reads everything the line holds into the buffer, on the caller's thread; hasNews()
  // then tells whether the bytes are worth a pass. Never blocks; a device gone is
  // reported as a read of the reader's would be.
  void readNow();
  // How often the reader thread has woken, for checks that it sleeps on a quiet line; of
  // those, how often it found the line unread past the guard's time and read it.
  std::uint64_t readerWakeups() const { return readerWakeups_.load(); }
  std::uint64_t guardReads() const { return guardReads_.load(); }
  // How often readNow() found bytes on the line.
  std::uint64_t callerReads() const { return callerReads_.load(); }
  // The most bytes one read found on the line, and the most any planned read or guard's
  // wake while bytes streamed in would let come at the rate measured: for checks and
  // benchmarks that the line is read well before the kernel's buffer could fill.
  std::size_t largestLineBacklog() const { return largestBacklog_.load(); }
  std::size_t largestPlannedBacklog() const { return largestPlanned_.load(); }
  // The device path of the open port.
  const std::string& devicePath() const { return path_; }

 private:
  struct WakeHint {
    std::size_t bytes = 1;
    Bytes pattern;
    bool hasPattern = false;
    int latencyMs = 0;
    std::size_t lineBytes = 0;
  };
  // How the reader sleeps next: for `us` microseconds (-1: until a byte comes), waking
  // for bytes on the line as well or not, and whether the sleep is meant to end when the
  // hint's count is there.
  struct Sleep {
    std::int64_t us = -1;
    bool watchLine = true;
    bool forCount = false;
    // While bytes stream in: the latest time (the steady clock's microseconds) the line
    // may be left unread by the plan's bound.
    std::int64_t latestUs = 0;
  };
  void readerLoop();
  // With the mutex held: whether the reader thread only guards the line now (the caller
  // reads to the plan), and how long nobody may have read it before the guard does.
  bool guarding() const { return callerPlans_ && streaming_; }
  std::int64_t guardSpanUs() const;
  // With the mutex held: sets the guard's timer to fire at `atUs` (steady microseconds).
  void armGuard(std::int64_t atUs);
  // With the mutex held: reads everything the line holds into the buffer and notes the
  // read; false when the device is gone.
  bool drainLine(std::size_t& total);
  // After a wake that read `total` bytes at the end of a sleep of `sleptUs` (meant for
  // the hint's count or not, or for `countBytes` when that is more): the burst, its rate
  // and the plan's margin.
  void noteRead(std::size_t total, bool forCount, std::int64_t sleptUs, std::int64_t nowUs,
                std::size_t countBytes = 0);
  // After a reported loss of the device: opens its path again, or throws its failure
  // again while it is not back.
  void recoverLostLine();
  void stopReader();
  void signalWakeUp();
  // With the mutex held.
  bool worthWaking(std::int64_t nowUs);
  void wakeIfWorth(std::int64_t nowUs);
  Sleep plannedSleep(std::int64_t nowUs) const;
  // Bytes a microsecond in the current burst (0: not known yet).
  double burstRate() const;

  DeviceMap devices_;
  std::size_t capacity_;
  int fd_ = -1;
  int baud_ = 1200;
  int wakeFd_ = -1;
  int stopFd_ = -1;
  int hintFd_ = -1;
  // The guard's timer (a timerfd on the monotonic clock the steady clock reads).
  int guardFd_ = -1;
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
  std::int64_t firstByteUs_ = 0;
  // The program has been woken since the last take or hint.
  bool signalled_ = false;
  // wakeFd_ has been raised and not read since, so that a take reads it only then.
  bool eventRaised_ = false;
  // The caller reads to the plan (it asked nextReadUs() since the reader last had to read
  // for it); the plan it was given; when anybody last read the line; when the guard's
  // timer fires (INT64_MAX: not set).
  bool callerPlans_ = false;
  Sleep callerPlan_;
  std::int64_t callerPlanAtUs_ = 0;
  std::int64_t lastDrainUs_ = 0;
  // When the caller's own read last found all the lines it was planned for; the bytes the
  // plan given to the caller expects (the hint's count and the whole lines read with it).
  std::int64_t lastGatheredUs_ = 0;
  std::size_t callerCountBytes_ = 0;
  std::int64_t guardArmedUs_ = INT64_MAX;
  // The reader's view of the line: bytes are streaming in since the read at
  // burstStartUs_, burstBytes_ of them after that read until the read at lastReadUs_;
  // when it will look next (INT64_MAX: when a byte comes); how much later than the rate
  // says it sleeps, so that bytes a driver or a sender hands over in batches are there.
  bool streaming_ = false;
  std::int64_t burstStartUs_ = 0;
  std::int64_t lastReadUs_ = 0;
  std::size_t burstBytes_ = 0;
  std::int64_t plannedWakeUs_ = INT64_MAX;
  std::int64_t marginUs_ = 0;
  std::atomic<std::uint64_t> readerWakeups_{0};
  std::atomic<std::uint64_t> guardReads_{0};
  std::atomic<std::uint64_t> callerReads_{0};
  std::atomic<std::size_t> largestBacklog_{0};
  std::atomic<std::size_t> largestPlanned_{0};
};

}  // namespace vivo
