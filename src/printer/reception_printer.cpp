#include "printer/reception_printer.h"

#include "failures/failure_locations.h"

namespace vivo {

ReceptionPrinter::ReceptionPrinter(Printer& printer, Channels& channels, ErrorTrap& trap,
                                   const Configuration& config, Files& files, Clock& clock,
                                   std::function<std::string()> spillBeside)
    : printer_(printer),
      trap_(trap),
      clock_(clock),
      steps_(printer, channels, trap, config, ReceptionPrinterSteps),
      backlog_(files, std::move(spillBeside)) {}

void ReceptionPrinter::pictureBegins() {
  steps_.open();
  givenUp_ = false;
  lastTakenMs_ = clock_.nowMs();
}

void ReceptionPrinter::take(const Bytes& line) {
  if (givenUp_) return;
  std::int64_t now = clock_.nowMs();
  if (backlog_.empty()) lastTakenMs_ = now;
  try {
    backlog_.push(line);
  } catch (const DeviceFailure& failure) {
    failed(failure, now);
    return;
  }
  catchUp(now);
}

std::optional<std::int64_t> ReceptionPrinter::catchUp(std::int64_t nowMs) {
  if (backlog_.empty()) return std::nullopt;
  if (failing_ && nowMs < retryAtMs_) return retryAtMs_;
  bool progressed = false;
  try {
    for (;;) {
      std::string_view next = backlog_.front();
      if (next.empty()) break;
      std::size_t taken = printer_.offer(next);
      backlog_.pop(taken);
      if (taken > 0) progressed = true;
      if (taken < next.size()) break;
    }
    if (progressed) lastTakenMs_ = nowMs;
    if (failing_ && progressed) {
      failing_ = false;
      trap_.recovered();
    }
    if (!backlog_.empty() && nowMs - lastTakenMs_ >= StallMs)
      throw DeviceFailure(failure::DeviceTimeout, "the printer takes no bytes", {},
                          FailureReason::NoAnswer);
  } catch (const DeviceFailure& failure) {
    backlog_.pop(failure.taken);
    failed(failure, nowMs);
  }
  if (backlog_.empty()) return std::nullopt;
  // A stalled printer that is being reported takes bytes again as soon as it can.
  if (failing_ && retryAtMs_ <= nowMs) retryAtMs_ = nowMs + BusyMs;
  return failing_ ? retryAtMs_ : nowMs + BusyMs;
}

void ReceptionPrinter::failed(const DeviceFailure& failure, std::int64_t nowMs) {
  failing_ = true;
  retryAtMs_ = nowMs + RetryMs;
  // A stalled printer is told once a stall, not on every retry.
  lastTakenMs_ = nowMs;
  trap_.reportWithoutPause(location::PrinterWrite, failure);
}

bool ReceptionPrinter::giveUpFailing() {
  if (!failing_) return false;
  failing_ = false;
  givenUp_ = true;
  backlog_.clear();
  trap_.recovered();
  return true;
}

void ReceptionPrinter::receptionEnds() {
  // What still waits goes out now, each part through the error trap as any printer step
  // (Esc there leaves for the main menu), then the printer is closed.
  if (!givenUp_) {
    while (!backlog_.empty()) {
      std::string_view next;
      trap_.attempt(location::PrinterWrite, [&] { next = backlog_.front(); });
      Bytes part(next);
      backlog_.pop(part.size());
      steps_.take(part);
    }
  }
  backlog_.clear();
  failing_ = false;
  steps_.close();
}

}  // namespace vivo
