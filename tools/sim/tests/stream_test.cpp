// The picture stream after TRANS, framed with the program's own marker, line geometry
// and reset codes: every line is the marker and dotsPerLine bytes of the picture, the
// picture ends with the reset codes, and everything else stands before the first marker.

#include <gtest/gtest.h>

#include <algorithm>

#include "sim/controller.h"
#include "sim/pacer.h"
#include "sim/pictures.h"
#include "sim/printer_codes.h"
#include "sim_test_support.h"

namespace vivo::sim {
namespace {

using namespace testing;

// The program's settings for a printer type and mode with the simulator's codes.
Settings programSettings(float prtype, float graphics) {
  Settings settings;
  settings.controllerParams = {prtype, 2, 2, graphics};
  PrinterCodes codes = epsonCodes(prtype);
  settings.newlineCodes = codes.newline;
  settings.resetCodes = codes.reset;
  settings.graphicsCodes = codes.graphics;
  return settings;
}

enum Transform : unsigned { Plain = 0, Negative = 1, Mirrored = 2, Justified = 4 };

// What a picture line looks like after the controller's options, written out here from
// what the options mean rather than from the simulator's code.
Bytes transformed(Bytes data, unsigned transform, int justify) {
  if (transform & Justified) {
    std::size_t shift =
        static_cast<std::size_t>(std::lround(justify * static_cast<double>(data.size()) / 50.0)) %
        data.size();
    Bytes rotated(data.size(), '\0');
    for (std::size_t x = 0; x < data.size(); ++x) rotated[(x + shift) % data.size()] = data[x];
    data = rotated;
  }
  if (transform & Mirrored) std::reverse(data.begin(), data.end());
  if (transform & Negative)
    for (char& b : data) b = static_cast<char>(255 - static_cast<unsigned char>(b));
  return data;
}

struct StreamCase {
  float prtype;
  float graphics;
  const char* picture;
  unsigned transform;
};

class PictureStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(PictureStream, FramesIntoTheLinesOfThePicture) {
  const StreamCase& c = GetParam();
  constexpr int Lines = 30;
  constexpr int Justify = 10;
  ControllerConfig config;
  config.bytesPerSecond = 3000;
  config.gapSeconds = 2;
  config.pictureLimit = 1;
  config.awake = true;
  Controller controller(config, PictureBook({pictureSpec(c.picture)}, Lines));
  Pacer pacer(config.bytesPerSecond);

  Bytes program = setUpSequence(c.prtype, 2, 2, c.graphics);
  if (c.transform & Negative) program += line("FAXNEG ON");
  if (c.transform & Mirrored) program += line("LEFTRITE ON");
  if (c.transform & Justified) program += line("JUSTIFY " + std::to_string(Justify));
  program += line("FAX") + line("TRANS");
  controller.receive(program, 0);
  Bytes stream = drain(controller, pacer, 1000 * Second);

  Settings settings = programSettings(c.prtype, c.graphics);
  Bytes marker = buildLineMarker(settings);
  std::size_t dotsPerLine = programDotsPerLine(c.prtype, c.graphics);
  ASSERT_GT(dotsPerLine, 0u);
  Framing framing = frameLikeTheProgram(stream, marker, dotsPerLine, settings.resetCodes);

  ASSERT_EQ(framing.pictures.size(), 1u);
  const FramedPicture& picture = framing.pictures[0];
  EXPECT_TRUE(picture.ended);
  ASSERT_EQ(picture.lines.size(), static_cast<std::size_t>(Lines));
  PictureBook reference({pictureSpec(c.picture)}, Lines);
  const Bitmap& bitmap = reference.picture(0, static_cast<int>(dotsPerLine));
  for (int i = 0; i < Lines; ++i)
    ASSERT_EQ(picture.lines[static_cast<std::size_t>(i)],
              marker + transformed(bitmap.lineBytes(i), c.transform, Justify))
        << "line " << i;
  // The answers stand before the first marker, the reset codes right after the last line.
  EXPECT_NE(framing.beforeFirstMarker.find("cmd:"), Bytes::npos);
  EXPECT_EQ(stream.size(), framing.beforeFirstMarker.size() +
                               static_cast<std::size_t>(Lines) * (marker.size() + dotsPerLine) +
                               settings.resetCodes.size());
  EXPECT_EQ(stream.substr(stream.size() - settings.resetCodes.size()), settings.resetCodes);
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, PictureStream,
    ::testing::Values(StreamCase{2, 4, "weather", Plain},     // 640 dots, the defaults
                      StreamCase{2, 0, "weather", Plain},     // 480, ESC K
                      StreamCase{3, 4, "test", Plain},        // 1040 on wide paper
                      StreamCase{12, 0, "test", Plain},       // 1088
                      StreamCase{2, 3, "weather", Plain},     // 1920
                      StreamCase{36, 6, "test", Plain},       // 480 in every mode
                      StreamCase{2, 4, "weather", Negative},  // FAXNEG ON
                      StreamCase{2, 4, "test", Mirrored},     // LEFTRITE ON
                      StreamCase{2, 4, "test", Justified},    // JUSTIFY 10
                      StreamCase{3, 4, "weather", Negative | Mirrored | Justified}));

// A graphics byte pair that happens to be the reset codes would end the picture early
// in the program; the built-in pictures must never hold one, in any of the forms the
// controller's options give them.
TEST(BuiltInPictures, NeverHoldTheResetCodesInTheirLines) {
  const Bytes reset = epsonCodes(2).reset;
  struct Drawn {
    int width;
    int number;
  };
  // Every chart of the weather sequence at the demo's width, and the first at the
  // other widths of the Epson modes.
  std::vector<Drawn> drawn;
  for (int number = 1; number <= 6; ++number) drawn.push_back({640, number});
  for (int width : {480, 1040, 1920}) drawn.push_back({width, 1});
  for (const Drawn& d : drawn) {
    for (const Bitmap& picture : {weatherChart(d.width, 800, d.number), testChart(d.width, 800)}) {
      for (int i = 0; i < picture.lines(); ++i) {
        for (unsigned t : {0u, 1u, 2u, 3u}) {
          Bytes data = transformed(picture.lineBytes(i), t, 0);
          ASSERT_EQ(data.find(reset), Bytes::npos)
              << "width " << d.width << " chart " << d.number << " line " << i << " form " << t;
        }
      }
    }
  }
}

TEST(PictureStream, AGraphicsChangeInCommandModeChangesTheLinesThatFollow) {
  ControllerConfig config;
  config.bytesPerSecond = 1000;
  config.gapSeconds = 0;
  config.pictureLimit = 1;
  config.awake = true;
  Controller controller(config, PictureBook({pictureSpec("test")}, 20));
  Pacer pacer(config.bytesPerSecond);
  // The answers to the set-up are out before TRANS starts the picture at 10 seconds.
  controller.receive(setUpSequence(2, 2, 2, 4), 0);
  Bytes first = drain(controller, pacer, 10 * Second);
  controller.receive(line("FAX") + line("TRANS"), 10 * Second);
  // Ten lines of 645 bytes take 6.45 seconds; switch to mode 0 in the middle of line 10.
  first += drain(controller, pacer, 16'700'000);
  controller.receive(Bytes(EnterCommandMode) + line("GRAPHICS 0") + line("TRANS"), 16'700'000);
  Bytes rest = drain(controller, pacer, 1000 * Second);

  Framing before = frameLikeTheProgram(first, buildLineMarker(programSettings(2, 4)), 640, "\x1b@");
  ASSERT_EQ(before.pictures.size(), 1u);
  EXPECT_EQ(before.pictures[0].lines.size(), 10u);
  Settings mode0 = programSettings(2, 0);
  Framing after = frameLikeTheProgram(rest, buildLineMarker(mode0), 480, mode0.resetCodes);
  ASSERT_EQ(after.pictures.size(), 1u);
  EXPECT_TRUE(after.pictures[0].ended);
  // The rest of the picture came at 480 dots, with the marker of mode 0.
  ASSERT_FALSE(after.pictures[0].lines.empty());
  EXPECT_EQ(after.pictures[0].lines[0].substr(0, 4), Bytes("\r\n\x1bK"));
  EXPECT_NE(after.beforeFirstMarker.find("cmd:"), Bytes::npos);
}

// Lines of the station that go by while the controller is in command mode are never
// sent, and the summary counts them: missing lines are never a silent loss of the line.
TEST(PictureStream, LinesThatGoByInCommandModeAreCountedAsNotPassedOn) {
  ControllerConfig config;
  config.bytesPerSecond = 1000;
  config.gapSeconds = 0;
  config.pictureLimit = 1;
  config.awake = true;
  Controller controller(config, PictureBook({pictureSpec("test")}, 20));
  Pacer pacer(config.bytesPerSecond);
  controller.receive(setUpSequence(2, 2, 2, 4), 0);
  Bytes stream = drain(controller, pacer, 10 * Second);
  controller.receive(line("FAX") + line("TRANS"), 10 * Second);
  stream += drain(controller, pacer, 12'000'000);
  // Three seconds in command mode, then back to the picture.
  controller.receive(Bytes(EnterCommandMode), 12'000'000);
  stream += drain(controller, pacer, 15'000'000);
  controller.receive(line("TRANS"), 15'000'000);
  stream += drain(controller, pacer, 1000 * Second);

  const ControllerStats& stats = controller.stats();
  Framing framed =
      frameLikeTheProgram(stream, buildLineMarker(programSettings(2, 4)), 640, "\x1b@");
  ASSERT_EQ(framed.pictures.size(), 1u);
  EXPECT_TRUE(framed.pictures[0].ended);
  // 645-byte lines at 1000 bytes a second: about 4.7 lines go by in the three seconds.
  EXPECT_GE(stats.itemsUnsent, 4);
  EXPECT_LE(stats.itemsUnsent, 6);
  EXPECT_EQ(stats.linesSent + stats.itemsUnsent, 20);
}

TEST(PictureStream, UsesTheCodesOfASettingsFileWhenGivenOne) {
  PrinterCodes codes;
  codes.newline = "\r";
  codes.reset = "\x1b\x40\x0c";
  codes.graphics[4] = "\x1bL\x80\x02";
  ControllerConfig config;
  config.codes = codes;
  config.gapSeconds = 0;
  config.pictureLimit = 1;
  config.awake = true;
  Controller controller(config, PictureBook({pictureSpec("test")}, 5));
  Pacer pacer(config.bytesPerSecond);
  controller.receive(line("ECHO OFF") + line("FAX") + line("TRANS"), 0);
  Bytes stream = drain(controller, pacer, 1000 * Second);
  Framing framing = frameLikeTheProgram(stream, "\r\x1bL\x80\x02", 640, codes.reset);
  ASSERT_EQ(framing.pictures.size(), 1u);
  EXPECT_TRUE(framing.pictures[0].ended);
  EXPECT_EQ(framing.pictures[0].lines.size(), 5u);
}

}  // namespace
}  // namespace vivo::sim
