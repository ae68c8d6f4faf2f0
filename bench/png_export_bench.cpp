// Exporting a saved picture as a PNG:
//   1. Encode: the pure export, bytes of the picture file in, PNG bytes out (line cutting,
//      the dots turned into pixel rows, libpng's deflate), for 700 and 7,000 lines;
//   2. File: the whole export as the command line does it, from the picture file on disk
//      to the PNG beside it: read, encode, write to the temporary name, sync, rename;
//   3. SideBySide: the same chart's bitmap through netpbm's `pnmtopng -compression 9` in
//      the same run (a PBM file in, the PNG read from its output), with the ratios of the
//      sizes and times. The goal: no larger than pnmtopng's file, in under a third of its
//      time. Without netpbm the reference is left out and only the program's own figures
//      are printed. Second argument 1: the export with --raw, the dots as received, which
//      leaves out the straightening and cleaning that pnmtopng has no part in.
// Two pictures of 640 graphics bytes a line: CHART, the simulator's weather chart (what a
// fax picture looks like), and NOISE, bytes with no two lines alike, which deflate packs
// worst.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "netpbm_reference.h"
#include "pictures/png_export.h"
#include "platform/posix/posix_files.h"
#include "settings/settings.h"
#include "sim/pictures.h"

namespace vivo {
namespace {

using bench::median;
using bench::onPath;
using bench::Run;
using bench::runPnmToPng;

constexpr int Lines = 700;
constexpr int LongLines = 7000;

Settings epson() {
  Settings s;
  s.newlineCodes = "\x1b\x4a\x18\x0d";
  s.resetCodes = "\x1b\x40";
  s.graphicsCodes[4] = Bytes("\x1b\x2a\x04\x80\x02", 5);
  return s;
}

Bytes chartFile(int lines) {
  Settings s = epson();
  sim::Bitmap chart = sim::weatherChart(640, lines * 8, 1);
  Bytes file = encodeSettingsBlock(s);
  for (int line = 0; line < lines; ++line) {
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

// 0: the chart of 700 lines, 1: noise of 700 lines, 2: the chart of 7,000 lines.
const Bytes& fileOf(int which) {
  static const Bytes chart = chartFile(Lines);
  static const Bytes noise = noiseFile();
  static const Bytes longChart = chartFile(LongLines);
  return which == 0 ? chart : which == 1 ? noise : longChart;
}

int linesOf(int which) {
  return which == 2 ? LongLines : Lines;
}

const char* labelOf(int which) {
  return which == 0 ? "CHART" : which == 1 ? "NOISE" : "CHART 7000";
}

void Encode(benchmark::State& state) {
  const Bytes& file = fileOf(static_cast<int>(state.range(0)));
  std::size_t pngBytes = 0;
  for (auto _ : state) {
    PngExport result = exportPicturePng(file, std::nullopt, PngTexts{"WX.PCC", 0});
    if (result.lines != static_cast<std::size_t>(linesOf(static_cast<int>(state.range(0)))))
      state.SkipWithError("wrong line count");
    pngBytes = result.png.size();
    benchmark::DoNotOptimize(result.png.data());
  }
  state.counters["png_bytes"] = static_cast<double>(pngBytes);
  state.counters["pcc_bytes"] = static_cast<double>(file.size());
  state.SetLabel(labelOf(static_cast<int>(state.range(0))));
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
  state.SetLabel(labelOf(static_cast<int>(state.range(0))));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// The image as a PBM file: a set bit is black there, white in the PNG's rows.
void writePbm(const PictureImage& image, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << image.width << " " << image.height << "\n";
  for (std::uint8_t byte : image.rows) out.put(static_cast<char>(~byte));
}

void SideBySide(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  Straightening straightening;
  straightening.raw = state.range(1) != 0;
  const Bytes& file = fileOf(which);
  std::optional<std::string> pnmtopng = onPath("pnmtopng");
  std::string pbm = std::filesystem::temp_directory_path().string() + "/vivograph-bench-" +
                    std::to_string(::getpid()) + ".pbm";
  std::vector<double> ours, theirsWall, theirsCpu;
  std::size_t ourBytes = 0, theirBytes = 0;
  bool pbmWritten = false;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    PngExport result =
        exportPicturePng(file, std::nullopt, PngTexts{"WX.PCC", 0}, {}, straightening);
    ours.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    ourBytes = result.png.size();
    if (!pnmtopng) continue;
    if (!pbmWritten) {
      SavedPictureImage picture = readPictureImage(file, std::nullopt);
      writePbm(picture.image, pbm);
      pbmWritten = true;
    }
    std::optional<Run> run = runPnmToPng(*pnmtopng, pbm);
    if (!run) {
      state.SkipWithError("pnmtopng failed");
      break;
    }
    theirsWall.push_back(run->wallMs);
    theirsCpu.push_back(run->cpuMs);
    theirBytes = run->bytes;
  }
  std::error_code ignored;
  std::filesystem::remove(pbm, ignored);
  if (ours.empty()) return;
  state.counters["ours_ms"] = median(ours);
  state.counters["ours_bytes"] = static_cast<double>(ourBytes);
  if (theirsWall.empty()) {
    state.SetLabel(std::string(labelOf(which)) + "; pnmtopng is not installed: no reference");
    return;
  }
  state.counters["pnmtopng_ms"] = median(theirsWall);
  state.counters["pnmtopng_cpu_ms"] = median(theirsCpu);
  state.counters["pnmtopng_bytes"] = static_cast<double>(theirBytes);
  state.counters["size_ratio"] = static_cast<double>(ourBytes) / static_cast<double>(theirBytes);
  state.counters["time_ratio"] = median(ours) / median(theirsWall);
  state.SetLabel(std::string(labelOf(which)) + (straightening.raw ? ", raw," : "") +
                 " against pnmtopng -compression 9");
}

BENCHMARK(Encode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(File)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SideBySide)
    ->ArgsProduct({{0, 2, 1}, {0, 1}})
    ->ArgNames({"picture", "raw"})
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vivo

BENCHMARK_MAIN();
