// The play of a saved picture: any header and body, shown with F5 and printed with F3 on
// the in-memory machine (its screen and printer), stopped by a key after any number of
// polls or played to its end.
//
// What must hold: no crash and no endless play; the receive buffer never passes a byte
// string's length by more than one chunk; the printer gets whole lines only, each
// beginning with the file's line marker.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "base/bytes.h"
#include "fuzz_support.h"
#include "platform/memory/memory_machine.h"
#include "shell/program.h"
#include "shell/run_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vivo;
  FuzzedDataProvider in(data, size);
  int showFor = in.ConsumeIntegralInRange<int>(0, 400);
  int printFor = in.ConsumeIntegralInRange<int>(0, 400);
  int resetChoice = in.ConsumeIntegralInRange<int>(0, 2);
  Bytes file = in.ConsumeRemainingBytesAsString();

  memory::MemoryMachine machine;
  machine.files_.put("P.PCC", file);
  auto& keys = machine.keyboard_;
  auto typeName = [&keys] {
    for (char c : std::string("P.PCC")) keys.pressBytes(Bytes(1, c));
    keys.press("Enter");
  };
  keys.press("F5");
  typeName();
  keys.press("x", 0, showFor);
  keys.press("x");
  keys.press("F3");
  typeName();
  keys.press("x", 0, printFor);
  keys.press("x");
  keys.press("F10");

  RunState run(machine);
  run.markWokenUp();
  // The active reset codes of the choice; the header of each picture gives the rest.
  run.station.config.setResetCodes(resetChoice == 0 ? "" : resetChoice == 1 ? "\x1b@" : "\r\n");
  run.station.config.derive();
  try {
    runFrom(run, Next::MainMenu);
  } catch (const memory::ScriptExhausted&) {
  }
  FUZZ_CHECK(run.station.lines.buffer().size() <= 2 * MaxStringLength);
  const Bytes& printed = machine.printer_.bytes();
  std::size_t lineLength = run.station.config.lineMarker().size() +
                           static_cast<std::size_t>(run.station.config.dotsPerLine());
  if (!printed.empty()) {
    FUZZ_CHECK(lineLength > 0);
    FUZZ_CHECK(printed.size() % lineLength == 0);
    for (std::size_t at = 0; at < printed.size(); at += lineLength)
      FUZZ_CHECK(printed.compare(at, run.station.config.lineMarker().size(),
                                 run.station.config.lineMarker()) == 0);
  }
  return 0;
}
