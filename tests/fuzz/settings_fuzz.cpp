// The settings reader, on anything as FAXCFG.DAT or as the head of a picture file.
//
// What must hold: the reader either fails with "read past the end" (62) or "out of string
// space" (14), or gives 15 items none longer than a byte string; the body that follows is
// read without a byte 26 and never longer than the input; the items written again and
// read back are the same items, and writing is stable after one round.

#include <cstdint>

#include "base/byte_input.h"
#include "base/bytes.h"
#include "base/numbers.h"
#include "fuzz_support.h"
#include "settings/settings.h"

namespace vivo {
namespace {

Settings readBlock(const Bytes& bytes, Bytes* body) {
  ByteInput file(bytes);
  ReadableData data(file);
  Settings s = readSettingsBlock(data);
  if (body) *body = data.read(bytes.size() + 1);
  return s;
}

std::vector<const std::string*> texts(const Settings& s) {
  std::vector<const std::string*> all{&s.newlineCodes, &s.resetCodes, &s.comPort, &s.printerPort};
  for (const auto& code : s.graphicsCodes) all.push_back(&code);
  return all;
}

}  // namespace
}  // namespace vivo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vivo;
  Bytes input(reinterpret_cast<const char*>(data), size);
  Settings s;
  Bytes body;
  try {
    s = readBlock(input, &body);
  } catch (const DeviceFailure& f) {
    FUZZ_CHECK(f.code == failure::ReadPastEnd || f.code == failure::OutOfStringSpace);
    return 0;
  }
  FUZZ_CHECK(body.size() <= input.size());
  FUZZ_CHECK(body.find('\x1a') == Bytes::npos);
  bool passesTheFile = true;
  for (const std::string* t : texts(s)) {
    FUZZ_CHECK(t->size() <= MaxStringLength);
    FUZZ_CHECK(t->find('\0') == std::string::npos);
    FUZZ_CHECK(t->find('\x1a') == std::string::npos);
    // A double quote ends a quoted item early: such a text cannot pass through the file.
    if (t->find('"') != std::string::npos) passesTheFile = false;
  }
  Bytes written = encodeSettingsBlock(s);
  if (!passesTheFile) return 0;
  Settings back = readBlock(written, nullptr);
  for (std::size_t i = 0; i < s.controllerParams.size(); ++i)
    FUZZ_CHECK(back.controllerParams[i] == leadingNumber(shortestDecimal(s.controllerParams[i])));
  FUZZ_CHECK(back.newlineCodes == s.newlineCodes);
  FUZZ_CHECK(back.resetCodes == s.resetCodes);
  FUZZ_CHECK(back.graphicsCodes == s.graphicsCodes);
  FUZZ_CHECK(back.comPort == s.comPort);
  FUZZ_CHECK(back.printerPort == s.printerPort);
  FUZZ_CHECK(encodeSettingsBlock(back) ==
             encodeSettingsBlock(readBlock(encodeSettingsBlock(back), nullptr)));
  return 0;
}
