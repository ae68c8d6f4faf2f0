// The command line's export and view of picture files, on files in a folder of their own.

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "commands/export_command.h"
#include "commands/view_command.h"
#include "platform/memory/memory_machine.h"
#include "platform/posix/posix_files.h"
#include "platform/pty_pair.h"
#include "platform/temp_dir.h"
#include "platform/terminal/braille_encoder.h"
#include "platform/terminal/kitty_encoder.h"
#include "platform/terminal/sixel_encoder.h"
#include "platform/terminal/terminal_probe.h"
#include "settings/settings.h"
#include "support/kitty_commands.h"
#include "support/png_reader.h"

namespace vivo::testing {
namespace {

Settings epson() {
  Settings s;
  s.newlineCodes = "\r\n";
  s.resetCodes = "\x1b@";
  s.graphicsCodes[4] = Bytes("\x1b*\x04\x80\x02", 5);
  return s;
}

const Bytes Marker = Bytes("\r\n\x1b*\x04\x80\x02", 7);

// A picture file of `lines` lines of 640 graphics bytes; line i is dark in its first i
// columns.
Bytes pictureFile(int lines, const Settings& s = epson()) {
  Bytes file = encodeSettingsBlock(s);
  for (int i = 0; i < lines; ++i)
    file += Marker + Bytes(static_cast<std::size_t>(i), '\xff') +
            Bytes(640 - static_cast<std::size_t>(i), '\0');
  return file;
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome exportIn(const TempDir& dir, const std::vector<std::string>& args) {
  PosixFiles files(dir.path);
  Outcome r;
  CommandOutput output{[&](std::string_view t) { r.out += t; },
                       [&](std::string_view t) { r.err += t; }};
  r.status = exportCommand(args, files, output);
  return r;
}

TEST(ExportCommand, ExportsEveryFileAndSaysSoOneLineAFile) {
  TempDir dir;
  dir.put("WX.PCC", pictureFile(100));
  dir.put("sky.pcc", pictureFile(1));
  // The dots as received: the edge of this triangle would be taken for a slant.
  Outcome r = exportIn(dir, {"WX.PCC", "--raw", "sky.pcc"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "WX.PCC -> WX.PNG  640 x 800, 100 lines\nsky.pcc -> sky.png  640 x 8, 1 line\n");
  EXPECT_EQ(r.err, "");
  DecodedPng d = decodePng(dir.contents("WX.PNG"));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.width, 640u);
  EXPECT_EQ(d.height, 800u);
  // Line 50 is dark in columns 0..49, white from 50 on, in all eight of its rows.
  for (std::uint32_t y = 400; y < 408; ++y) {
    EXPECT_FALSE(d.white(49, y));
    EXPECT_TRUE(d.white(50, y));
  }
  EXPECT_EQ(d.texts["Source"], "WX.PCC");
  // The Creation Time is the picture file's modification time.
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("WX.PCC").c_str(), &st), 0);
  EXPECT_EQ(d.texts["Creation Time"].size(), 20u);
  EXPECT_EQ(d.texts["Creation Time"].substr(0, 2), "20");
}

TEST(ExportCommand, OutputFolderAndPathsOfTheFiles) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("in"));
  std::filesystem::create_directory(dir.file("out"));
  dir.put("in/A.PCC", pictureFile(3));
  Outcome beside = exportIn(dir, {"in/A.PCC"});
  EXPECT_EQ(beside.out, "in/A.PCC -> in/A.PNG  640 x 24, 3 lines\n");
  EXPECT_TRUE(std::filesystem::exists(dir.file("in/A.PNG")));
  Outcome into = exportIn(dir, {"--output", "out", "in/A.PCC"});
  EXPECT_EQ(into.status, 0) << into.err;
  EXPECT_EQ(into.out, "in/A.PCC -> out/A.PNG  640 x 24, 3 lines\n");
  EXPECT_EQ(dir.contents("out/A.PNG"), dir.contents("in/A.PNG"));
  Outcome equals = exportIn(dir, {"in/A.PCC", "--output=out/"});
  EXPECT_EQ(equals.out, "in/A.PCC -> out/A.PNG  640 x 24, 3 lines\n");
}

// A name under which no plain file stands is called what it is, by export and view alike;
// nothing is opened or waited for.
TEST(PictureCommands, SayWhatStandsUnderANameThatIsNoPictureFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("DIR.PCC"));
  ASSERT_EQ(::mkfifo(dir.file("FIFO.PCC").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", dir.file("NULL.PCC"));
  std::filesystem::create_symlink("nowhere", dir.file("DANGLING.PCC"));
  const std::pair<const char*, const char*> cases[] = {
      {"DIR.PCC", "is a folder, not a picture file"},
      {"FIFO.PCC", "is a named pipe, not a picture file"},
      {"NULL.PCC", "is a device, not a picture file"},
      {"DANGLING.PCC", "no such file"},
      {"NONE.PCC", "no such file"},
  };
  PosixFiles files(dir.path);
  PtyPair terminal;
  for (const auto& [name, words] : cases) {
    SCOPED_TRACE(name);
    std::string expected = std::string("vivograph: ") + name + ": " + words + "\n";
    Outcome exported = exportIn(dir, {name});
    EXPECT_EQ(exported.status, 1);
    EXPECT_EQ(exported.err, expected);
    std::string err;
    CommandOutput output{[](std::string_view) {}, [&](std::string_view t) { err += t; }};
    EXPECT_EQ(viewCommand({name}, files, terminal.slave, terminal.slave, output), 1);
    EXPECT_EQ(err, expected);
  }
}

TEST(ExportCommand, AFailedFileIsReportedAndTheNextOneStillExported) {
  TempDir dir;
  dir.put("GOOD.PCC", pictureFile(2));
  dir.put("HEAD.PCC", encodeSettingsBlock(epson()));
  dir.put("CUT.PCC", encodeSettingsBlock(epson()).substr(0, 20));
  dir.put("SECRET.PCC", pictureFile(2));
  ::chmod(dir.file("SECRET.PCC").c_str(), 0);
  bool canReadAnyway = ::access(dir.file("SECRET.PCC").c_str(), R_OK) == 0;  // root
  Outcome r = exportIn(dir, {"NONE.PCC", "HEAD.PCC", "CUT.PCC", "SECRET.PCC", "GOOD.PCC"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vivograph: NONE.PCC: no such file\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("vivograph: HEAD.PCC: no whole picture line in the file\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(
      r.err.find("vivograph: CUT.PCC: damaged picture file: the settings header ends early\n"),
      std::string::npos)
      << r.err;
  if (!canReadAnyway) {
    EXPECT_NE(r.err.find("vivograph: SECRET.PCC: cannot read it: Permission denied\n"),
              std::string::npos)
        << r.err;
  }
  EXPECT_NE(r.out.find("GOOD.PCC -> GOOD.PNG  640 x 16, 2 lines\n"), std::string::npos) << r.out;
  for (const char* name : {"NONE.PNG", "HEAD.PNG", "CUT.PNG"})
    EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;

  // A folder that cannot take the PNG: reported, nothing left behind.
  Outcome missingFolder = exportIn(dir, {"GOOD.PCC", "--output", "nowhere"});
  EXPECT_EQ(missingFolder.status, 1);
  EXPECT_NE(missingFolder.err.find("vivograph: GOOD.PCC: cannot write nowhere/GOOD.PNG"),
            std::string::npos)
      << missingFolder.err;
}

// Memory that runs out in any file step of the export (each allocation failure made at
// one operation of the files in turn) is a message and status 1, never an abort, and
// leaves no PNG or part of one.
TEST(ExportCommand, MemoryRunningOutIsAMessageAndStatus1) {
  for (int skip = 0; skip < 8; ++skip) {
    SCOPED_TRACE(skip);
    memory::MemoryMachine m;
    m.files_.put("WX.PCC", pictureFile(10));
    m.faults.failAfter(memory::Device::Files, skip, 1, failure::OutOfMemory);
    Outcome r;
    CommandOutput output{[&](std::string_view t) { r.out += t; },
                         [&](std::string_view t) { r.err += t; }};
    r.status = exportCommand({"WX.PCC"}, m.files(), output);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vivograph: WX.PCC: out of memory\n");
    EXPECT_EQ(m.files_.names(), std::vector<std::string>{"WX.PCC"});
  }
}

TEST(ExportCommand, AWrongCommandLineExportsNothing) {
  TempDir dir;
  dir.put("WX.PCC", pictureFile(2));
  const std::vector<std::string> cases[] = {
      {}, {"--output", "out"}, {"WX.PCC", "--output"}, {"WX.PCC", "--colour"}, {"--output="}};
  for (const auto& args : cases) {
    Outcome r = exportIn(dir, args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("Usage: vivograph export FILE.PCC... [--output DIR]"), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("WX.PNG")));
}

// --- view -------------------------------------------------------------------------------

TEST(ViewCommand, RefusesWhenStandardOutputIsNoTerminalAndNamesExport) {
  TempDir dir;
  dir.put("WX.PCC", pictureFile(4));
  PosixFiles files(dir.path);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  std::string err;
  CommandOutput output{[](std::string_view) {}, [&](std::string_view t) { err += t; }};
  int status = viewCommand({"WX.PCC"}, files, pipeFds[0], pipeFds[1], output);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("not a terminal"), std::string::npos) << err;
  EXPECT_NE(err.find("vivograph export WX.PCC"), std::string::npos) << err;
  err.clear();
  EXPECT_EQ(viewCommand({}, files, 0, 1, output), 2);
  EXPECT_EQ(viewCommand({"A.PCC", "B.PCC"}, files, 0, 1, output), 2);
  EXPECT_EQ(viewCommand({"A.PCC", "--graphics", "ascii"}, files, 0, 1, output), 2);
}

SavedPictureImage imageOf(const Bytes& file) {
  SavedPictureImage p = readPictureImage(file, std::nullopt);
  EXPECT_EQ(p.problem, PictureProblem::None);
  return p;
}

std::vector<std::u32string> brailleLines(const std::string& text) {
  std::vector<std::u32string> lines(1);
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      lines.emplace_back();
      ++i;
      continue;
    }
    // Braille characters are three bytes of UTF-8: E2 A0..A3 80..BF.
    EXPECT_EQ(c, 0xE2);
    char32_t cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                  (static_cast<unsigned char>(text[i + 2]) & 0x3F);
    lines.back().push_back(cp);
    i += 3;
  }
  EXPECT_TRUE(lines.back().empty());
  lines.pop_back();
  return lines;
}

TEST(ViewCommand, BrailleFillsTheTerminalWidthWithTheTrueAspect) {
  // 20 lines of 640 dots in mode 4 (80 dots an inch across, 72 down): 160 braille dots
  // across 80 columns, so 160 / 4 * 80 / 72 = 44.4 dots down, 11 rows of characters.
  SavedPictureImage p = imageOf(pictureFile(20));
  TerminalGeometry g;
  g.columns = 80;
  g.rows = 24;
  auto lines = brailleLines(pictureForTerminal(p, PictureStyle::Braille, g));
  ASSERT_EQ(lines.size(), 11u);
  for (const auto& l : lines) EXPECT_EQ(l.size(), 80u);
  // The top line of the picture is all white (line 0 has no dark column); further down the
  // dark columns grow from the left: line 19 is dark in columns 0..18, about 4.75 braille
  // dots, so the first characters of the last rows show no raised dot on their left.
  EXPECT_EQ(lines[0][40], U'\u28FF');
  EXPECT_EQ(lines.back()[0] & 0x47, 0u);
  EXPECT_EQ(lines.back()[79], U'\u28FF');

  // A wider terminal shows the picture wider and taller: 88.9 dots, 23 rows.
  g.columns = 160;
  auto wide = brailleLines(pictureForTerminal(p, PictureStyle::Braille, g));
  EXPECT_EQ(wide.size(), 23u);
  EXPECT_EQ(wide[0].size(), 160u);
}

// The sixel images of a view, with the rows each is told to take.
struct Strip {
  int rows;
  int width;
  int height;
};

std::vector<Strip> stripsOf(const std::string& shown) {
  std::vector<Strip> strips;
  std::size_t at = 0;
  while (at < shown.size()) {
    std::size_t lf = shown.find_first_not_of('\n', at);
    int rows = static_cast<int>(lf - at);
    std::string lead = "\x1b[" + std::to_string(rows) +
                       "A\r\x1b"
                       "7\x1bP0;1;0q\"1;1;";
    EXPECT_EQ(shown.compare(lf, lead.size(), lead), 0) << shown.substr(lf, 20);
    std::size_t sizes = lf + lead.size();
    int width = std::stoi(shown.substr(sizes));
    int height = std::stoi(shown.substr(shown.find(';', sizes) + 1));
    std::size_t end = shown.find(
        "\x1b\\\x1b"
        "8",
        sizes);
    EXPECT_NE(end, std::string::npos);
    end += 4;
    EXPECT_EQ(shown.compare(end, static_cast<std::size_t>(rows),
                            std::string(static_cast<std::size_t>(rows), '\n')),
              0);
    strips.push_back({rows, width, height});
    at = end + static_cast<std::size_t>(rows);
  }
  return strips;
}

TEST(ViewCommand, SixelIsAsManyPixelsWideAsTheTerminal) {
  SavedPictureImage p = imageOf(pictureFile(20));
  TerminalGeometry g;
  g.columns = 100;
  g.rows = 30;
  g.cellWidth = 8;
  g.cellHeight = 16;
  // 800 pixels across; 160 * 800 / 640 * 80 / 72 = 222.2 down: one image on 14 rows.
  std::vector<Strip> one = stripsOf(pictureForTerminal(p, PictureStyle::Sixel, g));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].width, 800);
  EXPECT_EQ(one[0].height, 222);
  EXPECT_EQ(one[0].rows, 14);
}

TEST(ViewCommand, ATallPictureIsDrawnAsStripsOfWholeRowsAndAtMostXtermsSize) {
  // 400 lines: 3200 dots down. On 200 columns of 8 pixels the width is held to 1000
  // pixels, so 3200 * 1000 / 640 * 80 / 72 = 5555.6 pixels down, in strips of 29 rows
  // (the terminal's 30 rows less one) of 16 pixels: 464 pixels, the last one shorter.
  SavedPictureImage p = imageOf(pictureFile(400));
  TerminalGeometry g;
  g.columns = 200;
  g.rows = 30;
  g.cellWidth = 8;
  g.cellHeight = 16;
  std::vector<Strip> strips = stripsOf(pictureForTerminal(p, PictureStyle::Sixel, g));
  ASSERT_EQ(strips.size(), 12u);
  int total = 0;
  for (std::size_t i = 0; i < strips.size(); ++i) {
    EXPECT_EQ(strips[i].width, 1000);
    if (i + 1 < strips.size()) {
      EXPECT_EQ(strips[i].height, 464);
      EXPECT_EQ(strips[i].rows, 29);
    }
    total += strips[i].height;
  }
  EXPECT_EQ(total, 5556);
  EXPECT_EQ(strips.back().height, 5556 - 11 * 464);
  EXPECT_EQ(strips.back().rows, (strips.back().height + 15) / 16);

  // A big cell keeps the strips under 1000 pixels too: 1000 / 40 = 25 rows of 40.
  g.cellHeight = 40;
  g.rows = 60;
  for (const Strip& s : stripsOf(pictureForTerminal(p, PictureStyle::Sixel, g)))
    EXPECT_LE(s.height, 1000);
}

// The strips a view makes as the rows come in are those of the whole picture sampled at
// once by the screen's encoders: shrunk, enlarged (kitty wider than the picture), and in
// braille.
TEST(ViewCommand, TheStripsMadeRowByRowAreThoseOfTheWholePictureSampledAtOnce) {
  SavedPictureImage p = imageOf(pictureFile(100));
  const PictureImage& image = p.image;
  PackedDots dots{image.rows.data(), image.stride(), image.width, image.height};
  struct {
    const char* name;
    PictureStyle style;
    int columns, rows, cellWidth, cellHeight;
  } cases[] = {{"sixel shrunk", PictureStyle::Sixel, 100, 30, 8, 16},
               {"sixel, cells of 7 x 13", PictureStyle::Sixel, 77, 21, 7, 13},
               {"kitty enlarged", PictureStyle::Kitty, 200, 40, 10, 20},
               {"braille", PictureStyle::Braille, 80, 24, 10, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalGeometry g;
    g.columns = c.columns;
    g.rows = c.rows;
    g.cellWidth = c.cellWidth;
    g.cellHeight = c.cellHeight;
    std::string shown = pictureForTerminal(p, c.style, g);
    // 80 dots an inch across, 72 down.
    if (c.style == PictureStyle::Braille) {
      double aspect = (c.cellHeight / 4.0) / (c.cellWidth / 2.0);
      int dotRows = static_cast<int>(
          std::lround(image.height * (80 / 72.0) * (2.0 * c.columns) / image.width / aspect));
      EXPECT_EQ(shown, brailleText(dots, c.columns, (dotRows + 3) / 4));
      continue;
    }
    int width = c.style == PictureStyle::Kitty ? c.columns * c.cellWidth
                                               : std::min(c.columns * c.cellWidth, 1000);
    int height = static_cast<int>(
        std::lround(image.height * (80 / 72.0) * width / static_cast<double>(image.width)));
    int stripHeight = std::min(c.rows - 1, 1000 / c.cellHeight) * c.cellHeight;
    std::vector<std::string> whole = c.style == PictureStyle::Kitty
                                         ? kittyStrips(dots, width, height, stripHeight)
                                         : sixelStrips(dots, width, height, stripHeight);
    ASSERT_GT(whole.size(), 1u);
    std::size_t at = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      std::size_t found = shown.find(whole[i], at);
      ASSERT_NE(found, std::string::npos) << "strip " << i;
      at = found + whole[i].size();
    }
  }
}

// The viewer asks the terminal exactly as the program's screen does and takes its answer
// the same way: kitty images or sixel with the cell size where the terminal has both,
// braille otherwise.
struct ViewTerminal {
  const char* reply;
  bool sixel;
  int width;  // of the image: 80 columns of the cell width
  bool kitty = false;
};

class ViewOnTerminal : public ::testing::TestWithParam<ViewTerminal> {};

TEST_P(ViewOnTerminal, ChoosesTheEncoderAsTheLiveScreenDoes) {
  const ViewTerminal& c = GetParam();
  TempDir dir;
  dir.put("WX.PCC", pictureFile(30));
  PosixFiles files(dir.path);
  PtyPair terminal;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  ::ioctl(terminal.master, TIOCSWINSZ, &ws);
  termios before{};
  ASSERT_EQ(::tcgetattr(terminal.slave, &before), 0);
  std::string shown;
  std::thread answer([&] {
    std::string asked = terminal.read(SIZE_MAX, 300);
    EXPECT_NE(asked.find(TerminalQuery), std::string::npos);
    terminal.writeAll(c.reply);
    shown = terminal.read(SIZE_MAX, 500);
  });
  std::string err;
  CommandOutput output{[](std::string_view) {}, [&](std::string_view t) { err += t; }};
  int status = viewCommand({"WX.PCC"}, files, terminal.slave, terminal.slave, output);
  answer.join();
  EXPECT_EQ(status, 0) << err;
  if (c.kitty) {
    EXPECT_EQ(shown.find("\x1bP"), std::string::npos);
    // PNG images as wide as the terminal.
    std::vector<KittyCommand> images = kittyCommands(shown);
    ASSERT_FALSE(images.empty()) << shown.substr(0, 40);
    EXPECT_EQ(images[0].keys["f"], "100");
    DecodedPng png = decodePng(images[0].data);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, static_cast<std::uint32_t>(c.width));
    // The strips are the terminal's own images: no id that the live screen uses.
    EXPECT_EQ(shown.find(",i="), std::string::npos);
  } else if (c.sixel) {
    std::string raster = "\x1bP0;1;0q\"1;1;" + std::to_string(c.width) + ";";
    EXPECT_NE(shown.find(raster), std::string::npos) << shown.substr(0, 40);
  } else {
    EXPECT_EQ(shown.find("\x1bP"), std::string::npos);
    EXPECT_NE(shown.find("\xe2\xa3\xbf"), std::string::npos);  // U+28FF, white paper
  }
  // The terminal's settings come back as they were.
  termios after{};
  ASSERT_EQ(::tcgetattr(terminal.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(0, std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc));
}

INSTANTIATE_TEST_SUITE_P(Terminals, ViewOnTerminal,
                         ::testing::Values(ViewTerminal{"\x1b[6;20;10t\x1b[?63;1;4;22c", true, 800},
                                           ViewTerminal{"\x1b[4;400;640t\x1b[?62;4c", true, 640},
                                           ViewTerminal{"\x1b[?62;4c", false, 0},
                                           ViewTerminal{"\x1b[6;16;8t\x1b[?65;1;9c", false, 0},
                                           ViewTerminal{
                                               "\x1b[6;20;10t\x1b_Gi=31;OK\x1b\\\x1b[?62;c", false,
                                               800, true}));

}  // namespace
}  // namespace vivo::testing
