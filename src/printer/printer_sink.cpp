#include "printer/printer_sink.h"

namespace vivo {

template <typename Step>
void PrinterSink::attempt(int location, Step&& step) {
  if (steps_.onAbandon)
    run_.trap.attempt(location, step, *steps_.onAbandon);
  else
    run_.trap.attempt(location, step);
}

void PrinterSink::open() {
  attempt(steps_.open, [&] {
    if (!run_.printer().isOpen()) run_.printer().open(run_.printerDeviceName);
  });
}

void PrinterSink::take(const Bytes& line) {
  attempt(steps_.send, [&] { run_.printer().send(line); });
}

void PrinterSink::close() {
  attempt(steps_.close, [&] { run_.printer().close(); });
}

}  // namespace vivo
