// Correcting a received chart (the goal: a 1,500-line chart under 100 ms on one core):
//   Correct: the whole correction, slant and left edge measured, the chart redrawn,
//            the speckles removed;
//   Slant, LeftEdge, Straighten, Speckles: its steps alone.
// The chart is the simulator's weather chart, 640 dots a line, sent with a slant of
// -48 ppm, an offset of 212 dots and 0.5% noise. The argument is its height in dot rows:
// 1,500 rows are about 12 minutes of reception at 120 lines a minute; 12,000 rows are
// 1,500 picture lines of 8 rows.

#include <benchmark/benchmark.h>

#include "correction/chart_support.h"
#include "correction/correction.h"
#include "correction/noise_dots.h"
#include "sim/air.h"
#include "sim/pictures.h"

namespace vivo {
namespace {

PictureImage receivedChart(int rows) {
  return test::imageOf(sim::receivedAs(sim::weatherChart(640, rows, 1), {-48, 212, 0.005}, 1));
}

const PictureImage& chartOf(int rows) {
  static const PictureImage short1500 = receivedChart(1500);
  static const PictureImage long12000 = receivedChart(12000);
  return rows == 1500 ? short1500 : long12000;
}

void Correct(benchmark::State& state) {
  const PictureImage& chart = chartOf(static_cast<int>(state.range(0)));
  Correction done;
  for (auto _ : state) {
    CorrectedChart out = correctChart(chart, std::nullopt);
    benchmark::DoNotOptimize(out.image.rows.data());
    done = out.correction;
  }
  state.SetLabel(correctionText(done));
}

void Slant(benchmark::State& state) {
  const PictureImage& chart = chartOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(measureSlant(chart).ppm);
}

void LeftEdge(benchmark::State& state) {
  const PictureImage& chart = chartOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(measureLeftEdge(chart, -48));
}

void Straighten(benchmark::State& state) {
  const PictureImage& chart = chartOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(straighten(chart, -48, 212).rows.data());
}

void Speckles(benchmark::State& state) {
  const PictureImage& chart = chartOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    PictureImage copy = chart;
    state.ResumeTiming();
    benchmark::DoNotOptimize(removeSpeckles(copy));
  }
}

BENCHMARK(Correct)->Arg(1500)->Arg(12000)->Unit(benchmark::kMillisecond);
BENCHMARK(Slant)->Arg(1500)->Arg(12000)->Unit(benchmark::kMillisecond);
BENCHMARK(LeftEdge)->Arg(1500)->Arg(12000)->Unit(benchmark::kMillisecond);
BENCHMARK(Straighten)->Arg(1500)->Arg(12000)->Unit(benchmark::kMillisecond);
BENCHMARK(Speckles)->Arg(1500)->Arg(12000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vivo

BENCHMARK_MAIN();
