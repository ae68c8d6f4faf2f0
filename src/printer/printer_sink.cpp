#include "printer/printer_sink.h"

namespace vivo {

template <typename Step>
void PrinterSink::attempt(int location, Step&& step) {
  if (steps_.onAbandon)
    trap_.attempt(location, step, *steps_.onAbandon);
  else
    trap_.attempt(location, step);
}

void PrinterSink::open() {
  attempt(steps_.open, [&] { channels_.openPrinter(config_.printerDeviceName()); });
}

void PrinterSink::take(const Bytes& line) {
  // A retry goes on from the byte where the printer stopped: what it took is on paper.
  std::size_t sent = 0;
  attempt(steps_.send, [&] {
    try {
      printer_.send(std::string_view(line).substr(sent));
      sent = line.size();
    } catch (const DeviceFailure& failure) {
      sent += failure.taken;
      throw;
    }
  });
}

void PrinterSink::close() {
  attempt(steps_.close, [&] { channels_.closePrinter(); });
}

}  // namespace vivo
