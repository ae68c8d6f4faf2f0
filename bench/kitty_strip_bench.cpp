// The kitty images of the picture window as PNG: what deflate's settings cost a strip.
// A strip is one text row of the picture window, 8 rows of 640 dots of the simulator's
// weather chart enlarged to the pixels of 80 cells of 10 x 20 (800 x 20, as the renderer
// samples it).
//   1. Strip: for each choice of level, match table (memLevel), window, strategy and row
//      filter, every text row of the chart (packed beforehand) through the program's PNG
//      writer: the time a strip and its PNG bytes (counter "bytes"), as 1-bit gray (no text
//      over the row) and as the 2-bit palette with a transparent entry (text in 20 cells);
//   2. WholeStrip: the strips as the terminal packs them now, deflate's settings of its
//      images through the writer that makes the whole PNG at once, one deflate stream reset
//      from strip to strip (compare with the Strip case of the same settings);
//   3. KittyImage: the whole image of a row as the renderer asks for it (sampling, packing,
//      PNG, base64, the command), without and with text cells; "bytes" the command's.
// The machine is shared: run with --benchmark_repetitions=5 and read the medians.
//
// Usage: kitty_strip_bench [Google Benchmark options]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/dot_sampling.h"
#include "platform/terminal/kitty_encoder.h"
#include "png/png_writer.h"
#include "png/whole_png_writer.h"
#include "sim/pictures.h"

namespace vivo {
namespace {

constexpr int Width = 800;
constexpr int Height = 20;
constexpr int TextRows = 120;

// The chart's text rows, each sampled to a strip: one byte a pixel, 1 white.
const std::vector<std::vector<std::uint8_t>>& strips() {
  static const std::vector<std::vector<std::uint8_t>> all = [] {
    sim::Bitmap chart = sim::weatherChart(640, TextRows * 8, 1);
    const std::size_t stride = 640 / 8;
    std::vector<std::uint8_t> packed(stride * static_cast<std::size_t>(chart.height()), 0);
    for (int y = 0; y < chart.height(); ++y)
      for (int x = 0; x < 640; ++x)
        if (!chart.black(x, y))
          packed[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)] |=
              static_cast<std::uint8_t>(0x80 >> (x % 8));
    std::vector<std::vector<std::uint8_t>> out;
    for (int r = 0; r < TextRows; ++r)
      out.push_back(sampleWhite(packed.data(), stride, 640, r * 8, r * 8 + 8, Width, Height,
                                Scaling::NearestUp));
    return out;
  }();
  return all;
}

// A strip's rows packed as its PNG holds them: 1-bit gray, or with `text` the 2-bit palette
// (0 transparent, 1 black, 2 white) with the pixels of cells 30 to 49 transparent.
std::vector<std::uint8_t> packed(const std::vector<std::uint8_t>& white, bool text) {
  const int perByte = text ? 4 : 8;
  const std::size_t stride = static_cast<std::size_t>((Width + perByte - 1) / perByte);
  std::vector<std::uint8_t> rows(stride * Height, 0);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const auto ux = static_cast<std::size_t>(x);
      std::uint8_t* row = &rows[static_cast<std::size_t>(y) * stride];
      const bool paper = white[static_cast<std::size_t>(y) * Width + ux] != 0;
      if (!text) {
        if (paper) row[ux / 8] |= static_cast<std::uint8_t>(0x80 >> (ux % 8));
        continue;
      }
      const unsigned colour = x >= 300 && x < 500 ? 0 : paper ? 2 : 1;
      row[ux / 4] |= static_cast<std::uint8_t>(colour << (6 - 2 * (ux % 4)));
    }
  return rows;
}

// A strip's PNG header: 1-bit gray, or with `text` the 2-bit palette.
PngHeader stripHeader(bool text) {
  PngHeader header;
  header.width = Width;
  header.height = Height;
  if (text) {
    header.bitDepth = 2;
    header.palette = {{0, 0, 0, 0}, {0, 0, 0, 255}, {255, 255, 255, 255}};
  }
  return header;
}

// One strip of packed rows as PNG: its size.
std::size_t encode(const std::vector<std::uint8_t>& rows, const PngCompression& compression,
                   bool text) {
  const PngHeader header = stripHeader(text);
  const std::size_t stride = rows.size() / Height;
  std::string png;
  PngString output(png);
  PngRowWriter writer(output);
  if (!writer.begin(header, compression)) return 0;
  for (int y = 0; y < Height; ++y)
    if (!writer.writeRow(&rows[static_cast<std::size_t>(y) * stride])) return 0;
  if (!writer.finish()) return 0;
  return png.size();
}

// Arguments: level, memLevel, windowBits, strategy (PngStrategy), row filter (PngRowFilter),
// text (0 or 1).
void Strip(benchmark::State& state) {
  PngCompression c;
  c.level = static_cast<int>(state.range(0));
  c.memLevel = static_cast<int>(state.range(1));
  c.windowBits = static_cast<int>(state.range(2));
  c.strategy = static_cast<PngStrategy>(state.range(3));
  c.filter = static_cast<PngRowFilter>(state.range(4));
  const bool text = state.range(5) != 0;
  std::vector<std::vector<std::uint8_t>> all;
  for (const auto& strip : strips()) all.push_back(packed(strip, text));
  std::size_t bytes = 0;
  std::size_t count = 0;
  for (auto _ : state) {
    const auto& strip = all[count % all.size()];
    std::size_t size = encode(strip, c, text);
    benchmark::DoNotOptimize(size);
    if (count < all.size()) bytes += size;
    ++count;
  }
  state.counters["bytes"] =
      static_cast<double>(bytes) / static_cast<double>(std::min(count, all.size()));
}

void Choices(benchmark::internal::Benchmark* b) {
  b->ArgNames({"level", "mem", "window", "strategy", "filter", "text"});
  const auto def = static_cast<long>(PngStrategy::Default);
  const auto huffman = static_cast<long>(PngStrategy::HuffmanOnly);
  const auto rle = static_cast<long>(PngStrategy::RunLengths);
  for (long text : {0, 1}) {
    for (long filter :
         {static_cast<long>(PngRowFilter::None), static_cast<long>(PngRowFilter::Up)}) {
      // Stored, not packed at all.
      b->Args({0, 8, 15, def, filter, text});
      for (long level : {1, 3, 6}) {
        for (long mem : {1, 5, 8}) b->Args({level, mem, 15, def, filter, text});
        b->Args({level, 5, 9, def, filter, text});
      }
      for (long mem : {1, 4, 8}) b->Args({6, mem, 15, rle, filter, text});
      b->Args({6, 4, 9, rle, filter, text});
      b->Args({6, 5, 15, huffman, filter, text});
    }
  }
}

BENCHMARK(Strip)->Apply(Choices);

// Arguments: text (0 or 1). The settings are the terminal's: level 6, memLevel 4, run
// lengths, the Up filter.
void WholeStrip(benchmark::State& state) {
  PngCompression c;
  c.level = 6;
  c.memLevel = 4;
  c.strategy = PngStrategy::RunLengths;
  c.filter = PngRowFilter::Up;
  const bool text = state.range(0) != 0;
  const PngHeader header = stripHeader(text);
  std::vector<std::vector<std::uint8_t>> all;
  for (const auto& strip : strips()) all.push_back(packed(strip, text));
  WholePngWriter writer(c);
  std::size_t bytes = 0;
  std::size_t count = 0;
  std::string png;
  for (auto _ : state) {
    const auto& strip = all[count % all.size()];
    png.clear();
    writer.write(header, strip.data(), strip.size() / Height, png);
    benchmark::DoNotOptimize(png.data());
    if (count < all.size()) bytes += png.size();
    ++count;
  }
  state.counters["bytes"] =
      static_cast<double>(bytes) / static_cast<double>(std::min(count, all.size()));
}

BENCHMARK(WholeStrip)->ArgName("text")->Arg(0)->Arg(1);

// The whole of one strip as the renderer asks for it (sampling, PNG, base64, the command),
// the 24 text rows of a screen of the chart in turn; with text (argument 1), cells 30 to 49
// of every row hold text. Counter "bytes": the command's bytes.
void KittyImage(benchmark::State& state) {
  ScreenModel model;
  model.setMode(ScreenMode::Graphics640);
  sim::Bitmap chart = sim::weatherChart(640, PictureTextRows * 8, 1);
  for (int y = 0; y < chart.height(); ++y)
    for (int x = 0; x < 640; ++x)
      if (!chart.black(x, y)) model.setDot(x, y);
  std::vector<bool> clear(80, false);
  if (state.range(0) != 0)
    for (int x = 30; x < 50; ++x) clear[static_cast<std::size_t>(x)] = true;
  std::size_t bytes = 0;
  int count = 0;
  for (auto _ : state) {
    const int r = count % PictureTextRows;
    std::string image = kittyImage(model, r * 8, r * 8 + 8, Width, Height, 1, clear);
    benchmark::DoNotOptimize(image.data());
    if (count < PictureTextRows) bytes += image.size();
    ++count;
  }
  state.counters["bytes"] =
      static_cast<double>(bytes) / static_cast<double>(std::min(count, PictureTextRows));
}

BENCHMARK(KittyImage)->ArgName("text")->Arg(0)->Arg(1);

}  // namespace
}  // namespace vivo

BENCHMARK_MAIN();
