// Prints the figures of the terminal front end:
//   1. CPU used by the real terminal machine idling at the main menu (goal: under 1% of
//      one core), the program running against a pseudo-terminal that plays the user's
//      terminal;
//   2. the time and the terminal bytes it takes to render one received picture line, in
//      braille (80 x 25, 320 x 50 and 330 x 55 terminals), in sixel and in the kitty
//      graphics protocol (10 x 20 pixel cells), and in windows with room for the overview,
//      without it and with it.
//
// Usage: terminal_bench [--idle-seconds N] [--lines N] [--only TEXT] [--repeat N]
// (--only: just the rendering cases whose name holds TEXT, for a profiler; --repeat: each
// rendering case N times, each line's lowest time kept, for a machine that others share.)

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_machine.h"
#include "screen/fax_row_plotter.h"
#include "shell/program.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void idleAtMainMenu(int seconds) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    std::perror("openpty");
    std::exit(1);
  }
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  ::ioctl(master, TIOCSWINSZ, &ws);
  std::string folder = std::filesystem::temp_directory_path().string() + "/vivograph-bench-XXXXXX";
  if (!::mkdtemp(folder.data())) std::exit(1);

  std::atomic<bool> menuShown{false};
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> outputBytes{0};
  std::thread terminal([&] {
    std::string seen;
    char buffer[65536];
    while (!stop) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      outputBytes += static_cast<std::uint64_t>(n);
      if (!menuShown) {
        seen.append(buffer, static_cast<std::size_t>(n));
        if (seen.find(" ENTER THE FUNCTION OF YOUR CHOICE ") != std::string::npos) menuShown = true;
      }
    }
  });

  vivo::TerminalMachine::Options options;
  options.inputFd = options.outputFd = slave;
  options.devices.com1 = folder + "/no-such-port";
  options.graphics = vivo::PictureStyle::Braille;
  options.filesDirectory = folder;
  options.installSignals = false;
  vivo::TerminalMachine machine(options);
  std::thread program([&] { vivo::runProgram(machine); });

  while (!menuShown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::uint64_t framesBefore = machine.framesWritten();
  std::uint64_t bytesBefore = outputBytes;
  double cpu0 = cpuSeconds();
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  double cpu = cpuSeconds() - cpu0;
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  std::uint64_t frames = machine.framesWritten() - framesBefore;
  std::uint64_t bytes = outputBytes - bytesBefore;

  const char f10[] = "\x1b[21~";
  ssize_t ignored = ::write(master, f10, sizeof f10 - 1);
  (void)ignored;
  program.join();
  machine.shutdown();
  stop = true;
  terminal.join();
  ::close(master);
  ::close(slave);
  std::filesystem::remove_all(folder);

  std::printf(
      "idle at the main menu for %.1f s: CPU %.4f s = %.3f%% of one core; %llu frames, %llu bytes "
      "sent\n",
      wall, cpu, 100.0 * cpu / wall, static_cast<unsigned long long>(frames),
      static_cast<unsigned long long>(bytes));
}

// The screen the plotter draws on.
class ModelDisplay : public vivo::Display {
 public:
  void setMode(vivo::ScreenMode mode) override { screen.setMode(mode); }
  void clear() override { screen.clear(); }
  void locate(int row, int column) override { screen.locate(row, column); }
  void write(std::string_view text, bool lineEnd) override { screen.write(text, lineEnd); }
  void setDot(int x, int y) override { screen.setDot(x, y); }
  void setDots(int y, const std::uint8_t* packed) override { screen.setDots(y, packed); }
  void scrollPictureWindow() override { screen.scrollPictureWindow(); }
  const vivo::ScreenModel& model() const override { return screen; }
  void showProgress(std::string_view) override {}
  std::string shownProgress() const override { return {}; }
  vivo::ScreenModel screen;
};

// One line of a weather chart as the controller sends it: a byte a column of 8 dots, a
// set bit a printed (dark) dot: isobars, a grid, coast lines and, unless `clean`, a
// little noise (one dot in 97, spread evenly, which a scaled-down picture shows as dark
// almost everywhere).
std::string chartLine(int line, bool clean = false) {
  std::string bytes(640, '\0');
  for (int x = 0; x < 640; ++x) {
    unsigned byte = 0;
    for (int k = 0; k < 8; ++k) {
      int y = line * 8 + (7 - k);
      double isobar = std::sin(x / 57.0) * 40 + std::cos(y / 31.0) * 35 + x * 0.2 + y * 0.5;
      bool dark = std::fmod(std::fabs(isobar), 23.0) < 1.0 || x % 80 == 0 || y % 60 == 0 ||
                  (!clean && (x * 7 + y * 13) % 97 == 0);
      if (dark) byte |= 1u << k;
    }
    bytes[static_cast<std::size_t>(x)] = static_cast<char>(byte);
  }
  return bytes;
}

struct LineCost {
  double microseconds;
  double bytes;
  std::vector<double> times;  // each line's, in microseconds
  // With the overview: the same lines in a twin renderer without it, each line's frame
  // rendered next to the one with it, so that both see the machine alike.
  double plainBytes = 0;
  std::vector<double> plainTimes;
};

// Renders `lines` picture lines one frame each; the first `skip` lines are not counted.
// With `overview` the renderer is told of the picture and each line, as the core does, so
// that a terminal with room for it shows the overview too.
LineCost renderLines(vivo::PictureStyle style, const vivo::TerminalGeometry& geometry, int first,
                     int lines, int warmUp, bool overview = false, bool margins = false,
                     bool clean = false) {
  ModelDisplay display;
  display.setMode(vivo::ScreenMode::Graphics640);
  vivo::FaxRowPlotter plotter;
  plotter.setWidth(640);
  vivo::Renderer renderer;
  renderer.setGeometry(geometry);
  renderer.setPictureStyle(style);
  renderer.setLeftRightMargins(margins);
  // 120 dots an inch across, 72 down.
  if (overview) renderer.beginPicture(640, 120.0 / 72.0);
  renderer.frame(display.screen, false);
  vivo::Renderer plain;
  plain.setGeometry(geometry);
  plain.setPictureStyle(style);
  plain.setLeftRightMargins(margins);
  if (overview) plain.frame(display.screen, false);
  double seconds = 0;
  double bytes = 0;
  std::vector<double> times;
  double plainBytes = 0;
  std::vector<double> plainTimes;
  for (int i = 0; i < warmUp + lines; ++i) {
    std::string line = chartLine(first + i, clean);
    plotter.drawBand(display, line);
    // The twin goes first every other line: the second of two frames of the same screen
    // finds it in the cache.
    const bool plainFirst = overview && i % 2 == 1;
    std::string plainFrame;
    Clock::time_point t2, t3;
    auto renderPlain = [&] {
      if (!overview) return;
      t2 = Clock::now();
      plainFrame = plain.frame(display.screen, false);
      t3 = Clock::now();
    };
    if (plainFirst) renderPlain();
    auto t0 = Clock::now();
    if (overview) renderer.pictureLine(line);
    std::string frame = renderer.frame(display.screen, false);
    auto t1 = Clock::now();
    if (!plainFirst) renderPlain();
    if (i < warmUp) continue;
    seconds += std::chrono::duration<double>(t1 - t0).count();
    bytes += static_cast<double>(frame.size());
    times.push_back(std::chrono::duration<double>(t1 - t0).count() * 1e6);
    if (!overview) continue;
    plainBytes += static_cast<double>(plainFrame.size());
    plainTimes.push_back(std::chrono::duration<double>(t3 - t2).count() * 1e6);
  }
  return {seconds * 1e6 / lines, bytes / lines, times, plainBytes / lines, plainTimes};
}

}  // namespace

int main(int argc, char** argv) {
  int idleSeconds = 10;
  int lines = 200;
  std::string only;
  int repeat = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--idle-seconds") idleSeconds = std::atoi(argv[i + 1]);
    if (a == "--lines") lines = std::atoi(argv[i + 1]);
    if (a == "--only") only = argv[i + 1];
    if (a == "--repeat") repeat = std::max(1, std::atoi(argv[i + 1]));
  }
  if (idleSeconds > 0) idleAtMainMenu(idleSeconds);

  struct Case {
    const char* name;
    vivo::PictureStyle style;
    vivo::TerminalGeometry geometry;
    bool overview = false;
    bool margins = false;  // the terminal has left and right margins (xterm)
    bool clean = false;    // the chart without its noise
  } cases[] = {
      {"braille, 80 x 25 terminal", vivo::PictureStyle::Braille, {80, 25, 0, 0}},
      {"braille, 320 x 50 terminal (dot-exact)", vivo::PictureStyle::Braille, {320, 50, 0, 0}},
      {"braille, 330 x 55 terminal (dot-exact)", vivo::PictureStyle::Braille, {330, 55, 0, 0}},
      {"sixel, 80 x 25 cells of 10 x 20 pixels", vivo::PictureStyle::Sixel, {80, 25, 10, 20}},
      {"kitty, 80 x 25 cells of 10 x 20 pixels", vivo::PictureStyle::Kitty, {80, 25, 10, 20}},
      // Windows with room for the overview, without and with it.
      {"braille, 200 x 60", vivo::PictureStyle::Braille, {200, 60, 0, 0}},
      {"braille, 200 x 60 with the overview", vivo::PictureStyle::Braille, {200, 60, 0, 0}, true},
      {"braille, 200 x 60, overview, margins",
       vivo::PictureStyle::Braille,
       {200, 60, 0, 0},
       true,
       true},
      // The same chart without noise: its overview shows the lines on white paper.
      {"braille, 200 x 60, clean chart",
       vivo::PictureStyle::Braille,
       {200, 60, 0, 0},
       false,
       false,
       true},
      {"braille, 200 x 60, clean chart, overview",
       vivo::PictureStyle::Braille,
       {200, 60, 0, 0},
       true,
       false,
       true},
      {"sixel, 140 x 45 cells of 10 x 20", vivo::PictureStyle::Sixel, {140, 45, 10, 20}},
      {"sixel, 140 x 45 with the overview", vivo::PictureStyle::Sixel, {140, 45, 10, 20}, true},
      {"kitty, 140 x 45 cells of 10 x 20", vivo::PictureStyle::Kitty, {140, 45, 10, 20}},
      {"kitty, 140 x 45 with the overview", vivo::PictureStyle::Kitty, {140, 45, 10, 20}, true},
  };
  std::printf("\nrendering one received picture line (640 dots), mean of %d lines%s:\n", lines,
              repeat > 1 ? ", each the lowest of the repeats" : "");
  std::printf("  %-42s %26s %30s\n", "", "window filling (no scroll)",
              "window full (scrolls a row)");
  for (const Case& c : cases) {
    if (std::string(c.name).find(only) == std::string::npos) continue;
    // Lines 1..24 fill the picture window; from the 25th on every line scrolls it.
    // Repeated, each line keeps its lowest time: what others running on the machine add to
    // a line is left out.
    auto lowest = [&](int lineCount, int warmUp) {
      LineCost cost =
          renderLines(c.style, c.geometry, 0, lineCount, warmUp, c.overview, c.margins, c.clean);
      for (int k = 1; k < repeat; ++k) {
        LineCost again =
            renderLines(c.style, c.geometry, 0, lineCount, warmUp, c.overview, c.margins, c.clean);
        for (std::size_t i = 0; i < cost.times.size(); ++i)
          cost.times[i] = std::min(cost.times[i], again.times[i]);
        for (std::size_t i = 0; i < cost.plainTimes.size(); ++i)
          cost.plainTimes[i] = std::min(cost.plainTimes[i], again.plainTimes[i]);
      }
      double sum = 0;
      for (double t : cost.times) sum += t;
      cost.microseconds = sum / static_cast<double>(cost.times.size());
      return cost;
    };
    LineCost filling = lowest(23, 1);
    LineCost scrolling = lowest(lines, 30);
    std::printf("  %-42s %9.1f us %9.0f bytes %12.1f us %9.0f bytes\n", c.name,
                filling.microseconds, filling.bytes, scrolling.microseconds, scrolling.bytes);
    if (!c.overview) continue;
    // What the overview adds, against its twin without it.
    auto share = [](const LineCost& cost, double& us, double& percent, double& bytes,
                    double& bytesPercent) {
      double plain = 0;
      for (double t : cost.plainTimes) plain += t;
      plain /= static_cast<double>(cost.plainTimes.size());
      us = cost.microseconds - plain;
      percent = 100.0 * us / plain;
      bytes = cost.bytes - cost.plainBytes;
      bytesPercent = 100.0 * bytes / cost.plainBytes;
    };
    double fu, fp, fb, fbp, su, sp, sb, sbp;
    share(filling, fu, fp, fb, fbp);
    share(scrolling, su, sp, sb, sbp);
    std::printf(
        "  %-42s %+5.1f us %+3.0f%% %+5.0f B %+3.0f%% %+6.1f us %+3.0f%% %+5.0f B %+3.0f%%\n",
        "  the overview adds (side by side)", fu, fp, fb, fbp, su, sp, sb, sbp);
  }
  return 0;
}
