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
  attempt(steps_.send, [&] { printer_.send(line); });
}

void PrinterSink::close() {
  attempt(steps_.close, [&] { channels_.closePrinter(); });
}

}  // namespace vivo
