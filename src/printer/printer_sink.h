#pragma once

#include <optional>

#include "common/run_state.h"
#include "lines/line_sink.h"

namespace vivo {

// The failure locations of one use of the printer, and where Esc during a report of
// them leads (nothing: the trap's usual target).
struct PrinterSteps {
  int open;
  int send;
  int close;
  std::optional<Next> onAbandon;
};

// The printer steps of a reception: Esc leads where the trap usually leads.
inline constexpr PrinterSteps ReceptionPrinterSteps{location::PrinterOpen, location::PrinterWrite,
                                                    location::PrinterClose, std::nullopt};
// The printer steps of the print of a saved picture: Esc leads to the main menu.
inline constexpr PrinterSteps SavedPrintPrinterSteps{
    location::SavedPicturePrinterOpen, location::SavedPicturePrinterSend,
    location::SavedPicturePrinterClose, Next::MainMenu};

// The run's printer as a line sink. Every step goes through the error trap with its own
// failure location; a failed send is retried whole, so the printer never gets part of a
// line.
class PrinterSink : public LineSink {
 public:
  PrinterSink(RunState& run, const PrinterSteps& steps) : run_(run), steps_(steps) {}
  // Opens the printer of the last applied settings, unless it is open already.
  void open();
  void take(const Bytes& line) override;
  void close();

 private:
  template <typename Step>
  void attempt(int location, Step&& step);

  RunState& run_;
  PrinterSteps steps_;
};

}  // namespace vivo
