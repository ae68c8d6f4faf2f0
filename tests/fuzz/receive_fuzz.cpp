// A whole reception to disk on the in-memory machine: any settings in FAXCFG.DAT, any
// stream from the controller, delivered in pieces at any times.
//
// What must hold: the picture file is the settings header and whole lines only, each
// beginning with the line marker (its bytes 26 as 24) and holding no byte 26; the
// receive buffer never passes its bound.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>

#include "base/byte_input.h"
#include "base/bytes.h"
#include "fuzz_support.h"
#include "platform/memory/memory_machine.h"
#include "settings/settings.h"
#include "shell/program.h"
#include "shell/run_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vivo;
  FuzzedDataProvider in(data, size);
  Settings settings;
  // Printer types and modes the line geometry knows, and some it does not.
  const float prtypes[] = {1, 2, 3, 4, 5, 6, 2.5f, 0, -1, 1e9f};
  const float modes[] = {0, 1, 2, 3, 4, 5, 6, 4.5f, 7, -3};
  settings.controllerParams[0] = in.PickValueInArray(prtypes);
  settings.controllerParams[3] = in.PickValueInArray(modes);
  settings.newlineCodes = in.ConsumeRandomLengthString(4);
  settings.resetCodes = in.ConsumeRandomLengthString(3);
  for (auto& code : settings.graphicsCodes) code = in.ConsumeRandomLengthString(5);
  bool autoLog = in.ConsumeBool();

  // Written as the settings menus write it: a code holding a double quote or byte 26
  // reads back otherwise, which is part of what is fuzzed here. A file that then ends
  // before its 15th item is reported and retried until the user gives up with Esc, which
  // the start-up tests cover; here it would only retry for ever.
  Bytes settingsFile = encodeSettingsBlock(settings);
  try {
    ByteInput probe(settingsFile);
    ReadableData readable(probe);
    readSettingsBlock(readable);
  } catch (const DeviceFailure&) {
    return 0;
  }
  memory::MemoryMachine machine;
  machine.files_.put("FAXCFG.DAT", settingsFile);
  auto& keys = machine.keyboard_;
  keys.press("F2");
  keys.press("F1");
  keys.pressBytes("W");
  keys.pressBytes("X");
  keys.press("Enter");
  keys.press(autoLog ? "Y" : "N");
  keys.press("Y");
  std::int64_t at = 1500;
  while (in.remaining_bytes() > 0) {
    at += in.ConsumeIntegralInRange<int>(0, 3000);
    machine.serial_.deliverAfterOpen(
        2, at, in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(1, 700)));
  }

  RunState run(machine);
  try {
    runFrom(run, Next::StartUp);
  } catch (const memory::ScriptExhausted&) {
  }
  FUZZ_CHECK(run.station.lines.buffer().size() <=
             std::max<std::size_t>(MaxStringLength, run.station.config.lineMarker().size() +
                                                        run.station.config.dotsPerLine()));
  Bytes header = encodeSettingsBlock(run.station.config.settings());
  Bytes marker = run.station.config.lineMarker();
  std::replace(marker.begin(), marker.end(), '\x1a', '\x18');
  std::size_t lineLength =
      run.station.config.lineMarker().size() + run.station.config.dotsPerLine();
  for (const std::string& name : machine.files_.list("*.PCC")) {
    Bytes file = machine.files_.contents(name);
    FUZZ_CHECK(file.compare(0, header.size(), header) == 0);
    Bytes body = file.substr(header.size());
    FUZZ_CHECK(body.find('\x1a') == Bytes::npos);
    if (lineLength == 0) {
      FUZZ_CHECK(body.empty());
      continue;
    }
    FUZZ_CHECK(body.size() % lineLength == 0);
    for (std::size_t i = 0; i < body.size(); i += lineLength)
      FUZZ_CHECK(body.compare(i, marker.size(), marker) == 0);
  }
  return 0;
}
