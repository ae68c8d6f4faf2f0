#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "failures/error_trap.h"
#include "lines/line_sink.h"
#include "platform/platform.h"
#include "printer/printer_backlog.h"
#include "printer/printer_sink.h"
#include "settings/configuration.h"
#include "station/channels.h"

namespace vivo {

// The printer of a reception. A printer is slow, and may run out of paper or stall for
// minutes; the picture file and the screen must not wait for it, nor lose a line to it.
// So every line joins a backlog (PrinterBacklog) and goes out as fast as the printer takes
// it, without waiting. A printer that fails is reported without a pause (the numbers and
// the sentence, two beeps) and tried again every RetryMs while the other destinations take
// every line; one that takes nothing for StallMs is reported as not answering. Its report
// goes once it takes bytes again. Esc at the report gives the printer up for the rest of
// the picture: its backlog is dropped and the next picture is sent again. A failure part
// way through a line loses nothing and doubles nothing: the printer goes on from the byte
// where it stopped. The printer opens when a picture begins (once a reception) and, when
// the reception ends, gets what still waits (through the error trap, as any step) before
// it is closed.
class ReceptionPrinter : public LineSink {
 public:
  static constexpr int RetryMs = 2000;
  static constexpr int StallMs = 10000;
  // How soon a printer whose queue is full is offered bytes again.
  static constexpr int BusyMs = 50;

  ReceptionPrinter(Printer& printer, Channels& channels, ErrorTrap& trap,
                   const Configuration& config, Files& files, Clock& clock,
                   std::function<std::string()> spillBeside);

  void pictureBegins() override;
  void take(const Bytes& line) override;
  void receptionEnds() override;
  std::optional<std::int64_t> catchUp(std::int64_t nowMs) override;
  bool giveUpFailing() override;

  std::uint64_t waitingBytes() const { return backlog_.size(); }

 private:
  void failed(const DeviceFailure& failure, std::int64_t nowMs);

  Printer& printer_;
  ErrorTrap& trap_;
  Clock& clock_;
  PrinterSink steps_;
  PrinterBacklog backlog_;
  bool failing_ = false;
  bool givenUp_ = false;
  std::int64_t retryAtMs_ = 0;
  std::int64_t lastTakenMs_ = 0;
};

}  // namespace vivo
