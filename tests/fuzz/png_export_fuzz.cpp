// The PNG export: any bytes as a picture file, with the file's own reset codes or none.
//
// What must hold: a picture is exported or refused with a problem; an exported one is a
// PNG whose header states the size reported, as wide as a line has dots and eight rows a
// line, and no more lines than the file holds bytes for.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "fuzz_support.h"
#include "pictures/png_export.h"

namespace {

std::uint32_t bigEndian(const vivo::Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vivo;
  FuzzedDataProvider in(data, size);
  int resetChoice = in.ConsumeIntegralInRange<int>(0, 2);
  Bytes file = in.ConsumeRemainingBytesAsString();
  OptionalBytes reset = resetChoice == 0   ? OptionalBytes{}
                        : resetChoice == 1 ? OptionalBytes{std::string_view("\x1b@")}
                                           : OptionalBytes{std::string_view("")};
  PngTexts texts{"F.PCC", 0};
  PngExport out = exportPicturePng(file, reset, texts);
  if (out.problem != PictureProblem::None) {
    FUZZ_CHECK(out.png.empty());
    return 0;
  }
  FUZZ_CHECK(out.png.size() > 24);
  FUZZ_CHECK(out.png.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0);
  FUZZ_CHECK(out.png.compare(12, 4, "IHDR") == 0);
  FUZZ_CHECK(bigEndian(out.png, 16) == static_cast<std::uint32_t>(out.width));
  FUZZ_CHECK(bigEndian(out.png, 20) == static_cast<std::uint32_t>(out.height));
  FUZZ_CHECK(out.lines > 0);
  FUZZ_CHECK(static_cast<std::size_t>(out.height) == 8 * out.lines);
  FUZZ_CHECK(out.lines * static_cast<std::size_t>(out.width) <= file.size());
  return 0;
}
