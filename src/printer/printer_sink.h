#pragma once

#include <optional>

#include "base/next.h"
#include "failures/error_trap.h"
#include "failures/failure_locations.h"
#include "lines/line_sink.h"
#include "platform/platform.h"
#include "settings/configuration.h"
#include "station/channels.h"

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

// The printer as a line sink. Every step goes through the error trap with its own
// failure location; a failed send is taken up again where the printer stopped, so the
// printer gets every byte of a line once. The printer opened is the one `config` names.
class PrinterSink : public LineSink {
 public:
  PrinterSink(Printer& printer, Channels& channels, ErrorTrap& trap, const Configuration& config,
              const PrinterSteps& steps)
      : printer_(printer), channels_(channels), trap_(trap), config_(config), steps_(steps) {}
  // Opens the printer of the last applied settings, unless it is open already.
  void open();
  void take(const Bytes& line) override;
  void close();

  // In a reception the printer is opened when the first picture begins and stays open
  // across its pictures, so that the printer gets them in one unbroken stream.
  void pictureBegins() override { open(); }
  void receptionEnds() override { close(); }

 private:
  template <typename Step>
  void attempt(int location, Step&& step);

  Printer& printer_;
  Channels& channels_;
  ErrorTrap& trap_;
  const Configuration& config_;
  PrinterSteps steps_;
};

}  // namespace vivo
