// Exporting a saved picture of 700 lines as a PNG (the goal: under 20 ms):
//   1. Encode: the pure export, bytes of the picture file in, PNG bytes out (line cutting,
//      the dots turned into pixel rows, libpng's deflate);
//   2. File: the whole export as the command line does it, from the picture file on disk
//      to the PNG beside it: read, encode, write to the temporary name, sync, rename.
// Two pictures of 640 graphics bytes a line: CHART, the simulator's weather chart (what a
// fax picture looks like), and NOISE, bytes with no two lines alike, which deflate packs
// worst.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "pictures/png_export.h"
#include "platform/posix/posix_files.h"
#include "settings/settings.h"
#include "sim/pictures.h"

namespace vivo {
namespace {

constexpr int Lines = 700;

Settings epson() {
  Settings s;
  s.newlineCodes = "\x1b\x4a\x18\x0d";
  s.resetCodes = "\x1b\x40";
  s.graphicsCodes[4] = Bytes("\x1b\x2a\x04\x80\x02", 5);
  return s;
}

Bytes chartFile() {
  Settings s = epson();
  sim::Bitmap chart = sim::weatherChart(640, Lines * 8, 1);
  Bytes file = encodeSettingsBlock(s);
  for (int line = 0; line < Lines; ++line) {
    Bytes dots = chart.lineBytes(line);
    // A byte 26 would end the data and a 27 could start a false marker.
    for (char& c : dots)
      if (c == '\x1a' || c == '\x1b') c = static_cast<char>(c ^ 2);
    file += s.newlineCodes + s.graphicsCodes[4] + dots;
  }
  return file;
}

Bytes noiseFile() {
  Settings s = epson();
  Bytes file = encodeSettingsBlock(s);
  std::uint32_t state = 12345;
  for (int line = 0; line < Lines; ++line) {
    file += s.newlineCodes + s.graphicsCodes[4];
    for (int x = 0; x < 640; ++x) {
      state = state * 1664525u + 1013904223u;
      auto b = static_cast<unsigned char>(state >> 24);
      if (b == 26 || b == 27) b = 0x5a;
      file.push_back(static_cast<char>(b));
    }
  }
  return file;
}

const Bytes& fileOf(int which) {
  static const Bytes chart = chartFile();
  static const Bytes noise = noiseFile();
  return which == 0 ? chart : noise;
}

void Encode(benchmark::State& state) {
  const Bytes& file = fileOf(static_cast<int>(state.range(0)));
  std::size_t pngBytes = 0;
  for (auto _ : state) {
    PngExport result = exportPicturePng(file, std::nullopt, PngTexts{"WX.PCC", 0});
    if (result.lines != Lines) state.SkipWithError("wrong line count");
    pngBytes = result.png.size();
    benchmark::DoNotOptimize(result.png.data());
  }
  state.counters["png_bytes"] = static_cast<double>(pngBytes);
  state.counters["pcc_bytes"] = static_cast<double>(file.size());
  state.SetLabel(state.range(0) == 0 ? "CHART" : "NOISE");
}

void File(benchmark::State& state) {
  std::string folder = std::filesystem::temp_directory_path().string() + "/vivograph-png-bench";
  std::filesystem::create_directories(folder);
  PosixFiles files(folder);
  {
    auto out = files.create("WX.PCC");
    out->write(fileOf(static_cast<int>(state.range(0))));
    out->close();
  }
  for (auto _ : state) {
    // The export as the program and the command run it: the file read twice, a chunk at a
    // time, the PNG written row by row beside its name and renamed.
    PngExport result = exportPictureFile(files, "WX.PCC", "WX.PNG", std::nullopt,
                                         PngTexts{"WX.PCC", files.modifiedTime("WX.PCC")});
    if (result.lines != Lines) state.SkipWithError("wrong line count");
  }
  state.SetLabel(state.range(0) == 0 ? "CHART" : "NOISE");
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

BENCHMARK(Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(File)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vivo

BENCHMARK_MAIN();
