// The decoder of keys and terminal replies: any bytes, fed in pieces at any times.
//
// What must hold: every key is one byte, or 0 and a scan code; a decoding step consumes
// what it says and no more than it was given; and once the escape time has passed with
// nothing new, no bytes are left waiting and no deadline stays set.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "fuzz_support.h"
#include "platform/terminal/key_decoder.h"

namespace {

void checkKey(const std::string& key) {
  FUZZ_CHECK(key.size() == 1 || (key.size() == 2 && key[0] == '\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vivo;
  std::string_view whole(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = 0; at < whole.size();) {
    DecodeStep step = decodeStep(whole.substr(at), true);
    FUZZ_CHECK(step.kind != DecodeStep::Kind::NeedMore);
    FUZZ_CHECK(step.length > 0 && step.length <= whole.size() - at);
    if (step.kind == DecodeStep::Kind::Key) checkKey(step.key);
    at += step.length;
  }
  for (const std::string& key : decodeAll(whole)) checkKey(key);

  FuzzedDataProvider in(data, size);
  constexpr int EscapeMs = 50;
  KeyDecoder decoder(EscapeMs);
  std::int64_t now = 0;
  while (in.remaining_bytes() > 0) {
    now += in.ConsumeIntegralInRange<int>(0, 2 * EscapeMs);
    decoder.feed(in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 16)), now);
    if (in.ConsumeBool())
      for (std::string key = decoder.next(now); !key.empty(); key = decoder.next(now))
        checkKey(key);
    decoder.takeReplies();
  }
  now += EscapeMs + 1;
  for (std::string key = decoder.next(now); !key.empty(); key = decoder.next(now)) checkKey(key);
  FUZZ_CHECK(!decoder.hasKey(now));
  FUZZ_CHECK(!decoder.deadline().has_value());
  return 0;
}
