// The PNG export of picture files: lines cut as the saved-picture display cuts them,
// every dot checked through an independent PNG reader, the chunks that say what the
// picture is, and the rule that a PNG exists whole or not at all.

#include "pictures/png_export.h"

#include <gtest/gtest.h>

#include "platform/memory/memory_machine.h"
#include "settings/line_geometry.h"
#include "support/png_reader.h"

namespace vivo::testing {
namespace {

// An Epson-style printer: ESC J 24 CR to begin a line, ESC * 4 for 640 columns, ESC @ to
// reset. PRTYPE 2 with GRAPHICS 4 gives 640 graphics bytes a line.
Settings epsonSettings() {
  Settings s;
  s.newlineCodes = "\x1b\x4a\x18\x0d";
  s.resetCodes = "\x1b\x40";
  s.graphicsCodes[4] = Bytes("\x1b\x2a\x04\x80\x02", 5);
  return s;
}

Bytes markerOf(const Settings& s) {
  long mode = static_cast<long>(s.graphics());
  return s.newlineCodes + s.graphicsCodes[static_cast<std::size_t>(mode)];
}

// The graphics bytes of line `index`: a pattern that differs from line to line and from
// column to column, without the bytes 26 and 27 (no reset codes or markers inside).
Bytes graphics(std::size_t dots, int index) {
  Bytes g(dots, '\0');
  for (std::size_t x = 0; x < dots; ++x) {
    auto b =
        static_cast<unsigned char>((static_cast<std::size_t>(index) * 53 + x * 13 + x / 9) % 256);
    if (b == 26 || b == 27) b = 0xA5;
    g[x] = static_cast<char>(b);
  }
  return g;
}

struct Picture {
  Bytes file;
  std::vector<Bytes> lines;  // the graphics bytes the PNG must show
};

// The export with the dots as received: these tests follow every dot from the file to
// the PNG (the straightening has tests of its own).
PngExport exportAsReceived(std::string_view file, OptionalBytes resetCodes, const PngTexts& texts) {
  return exportPicturePng(file, resetCodes, texts, {}, Straightening{true, nullptr});
}

Picture picture(const Settings& s, std::size_t dots, int count) {
  Picture p{encodeSettingsBlock(s), {}};
  for (int i = 0; i < count; ++i) {
    p.lines.push_back(graphics(dots, i));
    p.file += markerOf(s) + p.lines.back();
  }
  return p;
}

::testing::AssertionResult showsLines(const Bytes& png, const std::vector<Bytes>& lines,
                                      std::size_t width) {
  DecodedPng d = decodePng(png);
  if (!d.ok) return ::testing::AssertionFailure() << "not a readable PNG: " << d.error;
  if (d.bitDepth != 1 || d.colorType != PNG_COLOR_TYPE_GRAY)
    return ::testing::AssertionFailure()
           << "bit depth " << d.bitDepth << ", colour type " << d.colorType;
  if (d.width != width || d.height != lines.size() * 8)
    return ::testing::AssertionFailure()
           << d.width << " x " << d.height << ", expected " << width << " x " << lines.size() * 8;
  std::vector<std::uint8_t> expected = expectedPixels(lines, width);
  for (std::uint32_t y = 0; y < d.height; ++y)
    for (std::uint32_t x = 0; x < d.width; ++x)
      if (d.pixels[y * d.width + x] != expected[y * width + x])
        return ::testing::AssertionFailure()
               << "pixel " << x << ", " << y << " is " << (d.white(x, y) ? "white" : "dark");
  return ::testing::AssertionSuccess();
}

// --- Lines and dots --------------------------------------------------------------------

struct CutCase {
  const char* name;
  Settings settings;
  std::size_t dots;
  int lines;     // lines written
  Bytes tail;    // bytes after them
  int expected;  // lines in the PNG
};

TEST(PngExport, EveryDotOfEveryWholeLineReachesThePng) {
  Settings other = epsonSettings();
  other.controllerParams = {3, 1, 1, 4};  // 13-inch paper: 1040 graphics bytes
  other.newlineCodes = "\r";
  other.graphicsCodes[4] = Bytes("\x1bL\x10\x04", 4);
  Settings plain;  // no codes at all: lines without a marker
  plain.resetCodes = "\x1b\x40";
  Settings mode0 = epsonSettings();
  mode0.controllerParams[3] = 0;  // 60 dots an inch: 480 bytes
  mode0.graphicsCodes[0] = "\x1bK\xe0\x01";
  const CutCase cases[] = {
      {"standard", epsonSettings(), 640, 30, "", 30},
      {"one line", epsonSettings(), 640, 1, "", 1},
      {"partial last line", epsonSettings(), 640, 12,
       Bytes("\x1b\x4a\x18\x0d\x1b\x2a\x04\x80\x02", 9) + Bytes(300, '\x55'), 12},
      {"marker alone at the end", epsonSettings(), 640, 5, Bytes("\x1b\x4a\x18\x0d", 4), 5},
      {"other settings in the header", other, 1040, 20, "", 20},
      {"no line marker", plain, 640, 9, Bytes(100, '\x11'), 9},
      {"graphics mode 0", mode0, 480, 7, "", 7},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p = picture(c.settings, c.dots, c.lines);
    p.file += c.tail;
    p.lines.resize(static_cast<std::size_t>(c.expected));
    PngExport result = exportAsReceived(p.file, std::nullopt, PngTexts{"WX.PCC", 0});
    ASSERT_EQ(result.problem, PictureProblem::None);
    EXPECT_EQ(result.lines, static_cast<std::size_t>(c.expected));
    EXPECT_EQ(result.width, static_cast<int>(c.dots));
    EXPECT_EQ(result.height, 8 * c.expected);
    EXPECT_TRUE(showsLines(result.png, p.lines, c.dots));
  }
}

TEST(PngExport, ResetCodesInsideTheFileEndThePicture) {
  Settings s = epsonSettings();
  Picture p = picture(s, 640, 10);
  // Bytes no marker starts in, longer than one read of the play loop, so the read that
  // completes line 10 cannot reach the reset codes; then more lines that must not show.
  p.file += Bytes(700, '\x33') + "\x1b\x40";
  for (int i = 10; i < 20; ++i) p.file += markerOf(s) + graphics(640, i);
  PngExport result = exportAsReceived(p.file, std::nullopt, PngTexts{"WX.PCC", {}});
  ASSERT_EQ(result.problem, PictureProblem::None);
  EXPECT_EQ(result.lines, 10u);
  EXPECT_TRUE(showsLines(result.png, p.lines, 640));

  // The reset codes the caller gives decide, not those of the header: the main menu's
  // export uses the run's active codes, as the display does.
  PngExport otherCodes = exportAsReceived(p.file, std::string_view("\x1b\x41"), PngTexts{});
  EXPECT_EQ(otherCodes.lines, 20u);
  SavedPictureImage image = readPictureImage(p.file, std::nullopt);
  EXPECT_TRUE(image.endedByResetCodes);
}

TEST(PngExport, AByte26EndsTheReadableData) {
  Settings s = epsonSettings();
  Picture p = picture(s, 640, 6);
  p.file += markerOf(s) + Bytes(100, '\x10') + '\x1a' + Bytes(540, '\x10');
  for (int i = 0; i < 4; ++i) p.file += markerOf(s) + graphics(640, i);
  PngExport result = exportAsReceived(p.file, std::nullopt, PngTexts{});
  ASSERT_EQ(result.problem, PictureProblem::None);
  EXPECT_TRUE(showsLines(result.png, p.lines, 640));
}

TEST(PngExport, ALineWithoutItsMarkerIsSkippedToTheNextMarker) {
  Settings s = epsonSettings();
  Picture p = picture(s, 640, 3);
  // A damaged line: its marker lost, its dots run on until the next marker.
  p.file += Bytes(640, '\x42');
  p.file += markerOf(s) + graphics(640, 3);
  p.lines.push_back(graphics(640, 3));
  PngExport result = exportAsReceived(p.file, std::nullopt, PngTexts{});
  ASSERT_EQ(result.problem, PictureProblem::None);
  EXPECT_TRUE(showsLines(result.png, p.lines, 640));
}

TEST(PngExport, ReadingTheLinesCountsThemAsItGoes) {
  Picture p = picture(epsonSettings(), 640, 25);
  std::vector<std::size_t> counts;
  readPictureImage(p.file, std::nullopt, [&](std::size_t n) { counts.push_back(n); });
  ASSERT_EQ(counts.size(), 25u);
  for (std::size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(counts[i], i + 1);
}

// --- What makes no PNG -------------------------------------------------------------------

TEST(PngExport, FilesWithoutAWholeLineOrAUsableHeaderGiveNoPng) {
  Settings badType = epsonSettings();
  badType.controllerParams[0] = 10;  // a printer type of no group
  Settings badMode = epsonSettings();
  badMode.controllerParams[3] = 7;
  Settings noReset = epsonSettings();
  noReset.resetCodes.clear();
  struct {
    const char* name;
    Bytes file;
    PictureProblem problem;
  } cases[] = {
      {"empty file", "", PictureProblem::DamagedHeader},
      {"header cut short", encodeSettingsBlock(epsonSettings()).substr(0, 30),
       PictureProblem::DamagedHeader},
      {"header item longer than a byte string", Bytes(40000, '\0'),
       PictureProblem::OversizedHeader},
      {"header alone", encodeSettingsBlock(epsonSettings()), PictureProblem::NoWholeLines},
      {"less than one line", picture(epsonSettings(), 640, 1).file.substr(0, 400),
       PictureProblem::NoWholeLines},
      {"printer type of no group", picture(badType, 640, 3).file, PictureProblem::UnusableGeometry},
      {"graphics mode 7", picture(badMode, 640, 3).file, PictureProblem::UnusableGeometry},
      // Empty reset codes end a picture at its first byte, on the screen as here.
      {"empty reset codes", picture(noReset, 640, 3).file, PictureProblem::NoWholeLines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PngExport result = exportAsReceived(c.file, std::nullopt, PngTexts{});
    EXPECT_EQ(result.problem, c.problem);
    EXPECT_TRUE(result.png.empty());
    EXPECT_FALSE(problemText(c.problem).empty());
  }
}

// --- What the PNG says about itself ----------------------------------------------------

TEST(PngExport, PhysGivesTheGraphicsModesDensityAcrossAnd72DotsAnInchDown) {
  // Dots per inch to dots per metre, rounded: 60 -> 2362, 72 -> 2835, 80 -> 3150,
  // 90 -> 3543, 120 -> 4724, 240 -> 9449.
  const struct {
    float mode;
    std::uint32_t perMetre;
  } cases[] = {{0, 2362}, {1, 4724}, {2, 4724}, {3, 9449}, {4, 3150}, {5, 2835}, {6, 3543}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Settings s = epsonSettings();
    s.controllerParams[3] = c.mode;
    s.graphicsCodes[static_cast<std::size_t>(c.mode)] = "\x1b*";
    LineGeometry g;
    ASSERT_TRUE(computeLineGeometry(2, c.mode, g));
    Picture p = picture(s, static_cast<std::size_t>(g.dotsPerLine), 2);
    PngExport result = exportAsReceived(p.file, std::nullopt, PngTexts{});
    ASSERT_EQ(result.problem, PictureProblem::None);
    DecodedPng d = decodePng(result.png);
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_TRUE(d.xPerMetre.has_value());
    EXPECT_EQ(*d.xPerMetre, c.perMetre);
    EXPECT_EQ(*d.yPerMetre, 2835u);
    EXPECT_EQ(d.unit, PNG_RESOLUTION_METER);
  }
}

TEST(PngExport, TextChunksNameTheSoftwareTheSourceItsTimeAndItsSettings) {
  Settings s = epsonSettings();
  s.controllerParams = {2, 1.5f, 3, 4};
  Picture p = picture(s, 640, 2);
  PngExport result = exportAsReceived(p.file, std::nullopt, PngTexts{"SKY7.PCC", 951782400 + 3723});
  DecodedPng d = decodePng(result.png);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.texts["Software"], "VIVOGRAPH 1.1");
  EXPECT_EQ(d.texts["Source"], "SKY7.PCC");
  EXPECT_EQ(d.texts["Creation Time"], "2000-02-29T01:02:03Z");
  EXPECT_EQ(d.texts["PRTYPE"], "2");
  EXPECT_EQ(d.texts["FSPEED"], "1.5");
  EXPECT_EQ(d.texts["ASPECT"], "3");
  EXPECT_EQ(d.texts["GRAPHICS"], "4");

  // Without a known time there is no Creation Time; control bytes of a name do not
  // reach the chunk.
  PngExport unnamed = exportAsReceived(p.file, std::nullopt,
                                       PngTexts{"A\x07"
                                                "B.PCC",
                                                {}});
  DecodedPng u = decodePng(unnamed.png);
  ASSERT_TRUE(u.ok) << u.error;
  EXPECT_EQ(u.texts.count("Creation Time"), 0u);
  EXPECT_EQ(u.texts["Source"], "A?B.PCC");
}

TEST(PngExport, Rfc3339TimesInUtc) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {{0, "1970-01-01T00:00:00Z"},
               {951782400, "2000-02-29T00:00:00Z"},
               {1798248031, "2026-12-26T01:20:31Z"},
               {-1, "1969-12-31T23:59:59Z"},
               {4107542399, "2100-02-28T23:59:59Z"}};
  for (const auto& c : cases) EXPECT_EQ(rfc3339(c.seconds), c.text) << c.seconds;
}

TEST(PngExport, ThePngIsNamedAfterThePictureFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"SKY.PCC", "SKY.PNG"}, {"sky.pcc", "sky.png"},       {"WX1.PCC", "WX1.PNG"},
      {"Wx.Pcc", "Wx.PNG"},   {"dir/WX.PCC", "dir/WX.PNG"}, {"NOEXT", "NOEXT.PNG"}};
  for (const auto& [pcc, png] : cases) EXPECT_EQ(pngNameFor(pcc), png) << pcc;
}

// --- Whole or not at all ----------------------------------------------------------------

// A file that starts with no settings header is refused from its start: a huge file of
// zeros is not read into memory. A picture file is read whole.
TEST(PngFile, OnlyTheStartOfAFileWithoutAHeaderIsRead) {
  memory::MemoryMachine m;
  const Bytes zeros(8u << 20, '\0');
  m.files_.put("ZERO.PCC", zeros);
  Bytes start = readPictureFile(m.files(), "ZERO.PCC");
  EXPECT_LT(start.size(), 1u << 20);
  EXPECT_EQ(exportAsReceived(start, std::nullopt, PngTexts{}).problem,
            PictureProblem::OversizedHeader);

  const Bytes whole = picture(epsonSettings(), 640, 2000).file;
  ASSERT_GT(whole.size(), 1u << 20);
  m.files_.put("BIG.PCC", whole);
  EXPECT_EQ(readPictureFile(m.files(), "BIG.PCC"), whole);
}

TEST(PngFile, AFailingWriteLeavesNoPartialFileAndTheOldPngAsItWas) {
  struct {
    const char* name;
    memory::Device device;
    int skip;
  } cases[] = {
      {"write fails", memory::Device::FileWrites, 0},
      {"sync fails", memory::Device::FileWrites, 1},
      {"close fails", memory::Device::FileWrites, 2},
      {"rename fails", memory::Device::Files, 1},  // after the create
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    memory::MemoryMachine m;
    m.files_.put("SKY.PNG", "the old picture");
    m.faults.failAfter(c.device, c.skip, 1, failure::DiskFull);
    try {
      writeFileReplacing(m.files(), "SKY.PNG", "the new picture");
      ADD_FAILURE() << "no failure";
    } catch (const DeviceFailure& f) {
      EXPECT_EQ(f.code, failure::DiskFull);
    }
    EXPECT_EQ(m.files_.contents("SKY.PNG"), "the old picture");
    EXPECT_EQ(m.files_.names(), std::vector<std::string>{"SKY.PNG"});
  }
  memory::MemoryMachine m;
  m.files_.put("SKY.PNG", "the old picture");
  writeFileReplacing(m.files(), "SKY.PNG", "the new picture");
  EXPECT_EQ(m.files_.contents("SKY.PNG"), "the new picture");
  EXPECT_EQ(m.files_.names(), std::vector<std::string>{"SKY.PNG"});
}

}  // namespace
}  // namespace vivo::testing
