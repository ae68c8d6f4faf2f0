// Every PNG straightened: the weather chart as the simulator sends it (slant, offset,
// noise), in a picture file, exported as a PNG with the slant memory beside it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "commands/export_command.h"
#include "commands/view_command.h"
#include "correction/chart_support.h"
#include "pictures/png_export.h"
#include "platform/memory/memory_machine.h"
#include "platform/posix/posix_files.h"
#include "platform/temp_dir.h"
#include "settings/settings.h"
#include "support/png_reader.h"

namespace vivo {
namespace {

using testing::DecodedPng;
using testing::decodePng;

// Carries the simulated chart through a picture file into a PNG and reads the PNG back to check
// its dots and its Correction text. pictureFileOf wraps the chart's lines in the codes set here,
// exportPicturePng or a command makes the PNG, and decodePng with imageOfPng turns it into a
// picture that straightnessOf can measure. chart() and sentFile() are built once and shared by the
// tests. Where the slant memory is used, its file carries state from one export to the next, so
// the order of the steps in those tests counts.
Settings epson() {
  Settings s;
  s.newlineCodes = "\r\n";
  s.resetCodes = "\x1b@";
  // In the ESC * command the last two bytes give the number of columns, low byte first: 0x80 + 2 *
  // 256 = 640. The charts sent with these codes must therefore be 640 dots wide.
  s.graphicsCodes[4] = Bytes("\x1b*\x04\x80\x02", 5);
  return s;
}

// The picture file a reception of `chart` writes.
Bytes pictureFileOf(const sim::Bitmap& chart) {
  Settings s = epson();
  Bytes file = encodeSettingsBlock(s);
  for (int line = 0; line < chart.lines(); ++line) {
    // One line holds eight dot rows, so 800 rows make 100 lines. The exclusive or below turns 26
    // into 24 and 27 into 25, changing one bit of the column and leaving neither value in the
    // data.
    Bytes dots = chart.lineBytes(line);
    // A byte 26 would end the readable data and a 27 could start a false marker.
    for (char& c : dots)
      if (c == '\x1a' || c == '\x1b') c = static_cast<char>(c ^ 2);
    file += s.newlineCodes + s.graphicsCodes[4] + dots;
  }
  return file;
}

PictureImage imageOfPng(const DecodedPng& d) {
  PictureImage image;
  image.width = static_cast<int>(d.width);
  image.height = static_cast<int>(d.height);
  // A set bit is paper, so the picture starts white and only dark dots are cleared: x = 10 clears
  // 0x20 in the row's second byte.
  image.rows.assign(image.stride() * d.height, 0xff);
  for (std::uint32_t y = 0; y < d.height; ++y)
    for (std::uint32_t x = 0; x < d.width; ++x)
      if (!d.white(x, y))
        image.rows[y * image.stride() + x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
  return image;
}

// A file that cannot be opened gives empty bytes here and no error, so the callers check ok on the
// decoded fixture before comparing with it.
Bytes fixture(const std::string& name) {
  std::ifstream in(std::string(VIVOGRAPH_FIXTURES) + "/correction/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

const sim::Bitmap& chart() {
  static const sim::Bitmap c = sim::weatherChart(640, 800, 1);
  return c;
}

// The fixture writer uses the same chart, slant, offset, noise and last argument. A change to any
// of them here, or in chart(), needs the fixtures written again, or the pixel comparisons fail.
const Bytes& sentFile() {
  static const Bytes f = pictureFileOf(sim::receivedAs(chart(), {-48, 212, 0.005}, 5));
  return f;
}

TEST(StraightPng, ThePngOfASlantedNoisyChartIsStraightAndSaysWhatWasDone) {
  PngExport result = exportPicturePng(sentFile(), std::nullopt, PngTexts{"WX.PCC", 0});
  ASSERT_EQ(result.problem, PictureProblem::None);
  DecodedPng d = decodePng(result.png);
  ASSERT_TRUE(d.ok) << d.error;
  // The pattern fixes slant and offset but accepts any speckle count from 1,000 to 1,999.
  EXPECT_TRUE(
      std::regex_match(d.texts["Correction"],
                       std::regex("slant -48 ppm, offset 212 dots, 1,[0-9]{3} speckles removed")))
      << d.texts["Correction"];
  EXPECT_EQ(result.controller, "COM1");
  // Straight as the chart without the noise shows it.
  PngExport clean = exportPicturePng(pictureFileOf(sim::receivedAs(chart(), {-48, 212, 0}, 5)),
                                     std::nullopt, PngTexts{"WX.PCC", 0});
  // This export measures its own noiseless chart, so it shows that the whole path straightens, not
  // that the noisy file gave the same geometry.
  test::Straightness s = test::straightnessOf(chart(), imageOfPng(decodePng(clean.png)));
  EXPECT_LE(s.spread(), 1.0);
  EXPECT_LE(s.frameWorst, 2);
  // The fixture is this PNG as it was looked at.
  DecodedPng kept = decodePng(fixture("straightened-48ppm-212dots.png"));
  ASSERT_TRUE(kept.ok) << kept.error;
  EXPECT_EQ(d.width, kept.width);
  EXPECT_EQ(d.height, kept.height);
  // Decoded pixels are compared, not the PNG's bytes, so a different compression of the same
  // picture still passes.
  EXPECT_TRUE(d.pixels == kept.pixels);
}

TEST(StraightPng, TheRawPngHasTheDotsAsReceived) {
  PngExport result = exportPicturePng(sentFile(), std::nullopt, PngTexts{"WX.PCC", 0}, {},
                                      Straightening{true, nullptr});
  DecodedPng d = decodePng(result.png);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.texts["Correction"], "none, the dots as received");
  EXPECT_FALSE(result.correction.has_value());
  DecodedPng kept = decodePng(fixture("received-48ppm-212dots.png"));
  ASSERT_TRUE(kept.ok) << kept.error;
  EXPECT_TRUE(d.pixels == kept.pixels);
  EXPECT_EQ(d.height, 800u);
}

// A picture too large to be held whole is written as received, and says so.
TEST(StraightPng, APictureTooLargeToHoldIsWrittenAsReceived) {
  // 2001 lines of eight rows are 16,008 rows, one line past what is held at this width; the 16,000
  // rows tried at the end are still straightened.
  sim::Bitmap tall = sim::receivedAs(sim::weatherChart(640, 2001 * 8, 1), {-48, 0, 0}, 1);
  Bytes file = pictureFileOf(tall);
  PngExport result = exportPicturePng(file, std::nullopt, PngTexts{});
  ASSERT_EQ(result.problem, PictureProblem::None);
  EXPECT_FALSE(result.correction.has_value());
  DecodedPng d = decodePng(result.png);
  EXPECT_EQ(d.texts["Correction"], "none, too large to straighten");
  // Going without the correction must not cut the picture: all 16,008 rows are written.
  EXPECT_EQ(d.height, 2001u * 8);
  // One line fewer is straightened.
  Bytes held = pictureFileOf(sim::receivedAs(sim::weatherChart(640, 2000 * 8, 1), {-48, 0, 0}, 1));
  EXPECT_TRUE(exportPicturePng(held, std::nullopt, PngTexts{}).correction.has_value());
}

// An export as the program's make it: with the slant memory beside the settings.
PngExport exportWithSlantMemory(Files& files, const Bytes& file, bool raw) {
  // The memory is loaded before the export, which reads it through the pointer, and is updated
  // from the result afterwards. A raw export starts from an empty memory instead of the file.
  SlantMemory memory = raw ? SlantMemory() : loadSlantMemory(files);
  PngExport result =
      exportPicturePng(file, std::nullopt, PngTexts{}, {}, Straightening{raw, &memory});
  rememberSlant(files, memory, result);
  return result;
}

TEST(StraightPng, TheSlantIsRememberedForTheControllerAndServesAChartTooShortToMeasure) {
  memory::MemoryMachine machine;
  Files& files = machine.files();
  PngExport first = exportWithSlantMemory(files, sentFile(), false);
  ASSERT_TRUE(first.correction.has_value());
  // The line holds the controller and the slant to one decimal. The export of the short chart
  // below depends on this file having been written.
  EXPECT_EQ(machine.files_.contents(SlantMemoryFileName), "COM1 -48.0\n");
  // Twelve lines are too few to measure: the remembered slant straightens them.
  sim::Bitmap shortChart = sim::weatherChart(640, 96, 2);
  Bytes shortFile = pictureFileOf(sim::receivedAs(shortChart, {-48, 0, 0}, 1));
  PngExport second = exportWithSlantMemory(files, shortFile, false);
  ASSERT_TRUE(second.correction.has_value());
  EXPECT_EQ(second.correction->slantFrom, Correction::Slant::Remembered);
  DecodedPng d = decodePng(second.png);
  EXPECT_EQ(d.texts["Correction"].substr(0, 27), "slant -48 ppm (remembered),");
  EXPECT_EQ(test::straightnessOf(shortChart, imageOfPng(d)).frameWorst, 0);
  // The memory stays as it was; a raw export neither reads nor writes it.
  EXPECT_EQ(machine.files_.contents(SlantMemoryFileName), "COM1 -48.0\n");
  // A value unlike the chart's own slant would show up if the raw export replaced it. It also
  // stays for the next step, where the measured -48 is 348 ppm away from it.
  machine.files_.put(SlantMemoryFileName, "COM1 300.0\n");
  PngExport raw = exportWithSlantMemory(files, shortFile, true);
  EXPECT_FALSE(raw.correction.has_value());
  EXPECT_EQ(machine.files_.contents(SlantMemoryFileName), "COM1 300.0\n");
  // A measurement far from the remembered slant is applied, said so, and remembered.
  PngExport far = exportWithSlantMemory(files, sentFile(), false);
  EXPECT_TRUE(far.correction->disagrees);
  EXPECT_EQ(decodePng(far.png).texts["Correction"].substr(0, 34),
            "slant -48 ppm (300 ppm remembered)");
  // After a disagreement the new measurement replaces the old value; the remembered one is not
  // kept or averaged in.
  EXPECT_EQ(machine.files_.contents(SlantMemoryFileName), "COM1 -48.0\n");
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The command comes as a function pointer, so this serves commands that take just arguments, files
// and output. viewCommand also takes two descriptors, which is why its test sets up the output
// itself.
Outcome run(int (*command)(const std::vector<std::string>&, Files&, const CommandOutput&),
            const testing::TempDir& dir, const std::vector<std::string>& args) {
  PosixFiles files(dir.path);
  Outcome r;
  CommandOutput output{[&](std::string_view t) { r.out += t; },
                       [&](std::string_view t) { r.err += t; }};
  r.status = command(args, files, output);
  return r;
}

TEST(StraightPng, TheExportCommandStraightensRemembersAndReportsADisagreement) {
  testing::TempDir dir;
  dir.put("WX.PCC", sentFile());
  Outcome first = run(exportCommand, dir, {"WX.PCC"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "WX.PCC -> WX.PNG  640 x 800, 100 lines\n");
  EXPECT_EQ(first.err, "");
  DecodedPng d = decodePng(dir.contents("WX.PNG"));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.texts["Correction"].substr(0, 30), "slant -48 ppm, offset 212 dots");
  EXPECT_EQ(dir.contents(SlantMemoryFileName), "COM1 -48.0\n");

  // Overwriting the memory with 200 puts the measured -48 far enough away for the next run to
  // report it.
  dir.put(SlantMemoryFileName, "COM1 200.0\n");
  Outcome far = run(exportCommand, dir, {"WX.PCC"});
  EXPECT_EQ(far.status, 0);
  // The disagreement is only reported, and the status stays 0. d was decoded before this run
  // rewrote WX.PNG; the same input gives the same offset and speckle count, so its text serves
  // here. Cutting 15 characters drops "slant -48 ppm, " and leaves the part from the offset on.
  EXPECT_EQ(far.err, "vivograph: WX.PCC: the slant measured, slant -48 ppm (200 ppm remembered), " +
                         d.texts["Correction"].substr(15) +
                         ", is far from the one remembered for COM1\n");

  Outcome raw = run(exportCommand, dir, {"--raw", "WX.PCC"});
  EXPECT_EQ(raw.status, 0);
  EXPECT_EQ(decodePng(dir.contents("WX.PNG")).texts["Correction"], "none, the dots as received");
}

TEST(StraightPng, ViewTakesRaw) {
  testing::TempDir dir;
  dir.put("WX.PCC", sentFile());
  PosixFiles files(dir.path);
  Outcome r;
  CommandOutput output{[&](std::string_view t) { r.out += t; },
                       [&](std::string_view t) { r.err += t; }};
  // Not a terminal: the command line was read, --raw with it.
  int devNull = ::open("/dev/null", O_WRONLY);
  // /dev/null opens for writing but is no terminal, so the command ends here without showing a
  // picture.
  EXPECT_EQ(viewCommand({"WX.PCC", "--raw"}, files, 0, devNull, output), exit_status::Failed);
  ::close(devNull);
  // The status alone does not tell why the run stopped; this text shows that it got as far as
  // looking at the terminal.
  EXPECT_NE(r.err.find("standard output is not a terminal"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vivo
