// The simulator's codes and the FAXCFG.DAT it writes, read back with the program's own
// settings reader and line-marker rule.

#include "sim/printer_codes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell/program.h"

namespace vivo::sim {
namespace {

// Takes ints so that codes can be written in decimal, including zero bytes and values above 127,
// which a string literal makes awkward.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

std::string fileContent(const std::string& path) {
  // Binary mode keeps each CR LF as it stands in the file. A file that cannot be opened reads as
  // an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "/vivograph_sim_XXXXXX";
    // mkdtemp overwrites the X's in place, so the pattern must be a writable string, and dir is
    // copied from it only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  // The single quotes keep a folder name with spaces in one piece for the shell.
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string dir;
};

TEST(EpsonCodes, GiveEachModeItsOwnLineLength) {
  PrinterCodes codes = epsonCodes(2);
  EXPECT_EQ(codes.newline, "\r\n");
  EXPECT_EQ(codes.reset, "\x1b@");
  // Indexed by graphics mode. The last two bytes are the dot count, low byte first: 224 + 256 * 1
  // = 480, and 192 + 256 * 3 = 960.
  const std::string expected[7] = {
      bytes({27, 'K', 224, 1}),     // 480 dots, single density
      bytes({27, '*', 1, 192, 3}),  // 960
      bytes({27, '*', 2, 192, 3}),  // 960
      bytes({27, '*', 3, 128, 7}),  // 1920
      bytes({27, '*', 4, 128, 2}),  // 640
      bytes({27, '*', 5, 64, 2}),   // 576
      bytes({27, '*', 6, 208, 2}),  // 720
  };
  for (int mode = 0; mode <= 6; ++mode) {
    const std::string& code = codes.graphics[static_cast<std::size_t>(mode)];
    EXPECT_EQ(code, expected[mode]) << "mode " << mode;
    // Where char is signed, a byte such as 224 would read as -32 and spoil the sum, hence the
    // cast.
    auto n1 = static_cast<unsigned char>(code[code.size() - 2]);
    auto n2 = static_cast<unsigned char>(code[code.size() - 1]);
    // Ties the codes to the line geometry: a count that differed from the dots sent would make the
    // printer take too few or too many bytes as graphics.
    EXPECT_EQ(n1 + 256 * n2, dotsPerLineFor(2, mode)) << "mode " << mode;
  }
}

TEST(EpsonCodes, FollowThePrinterTypeAndLeaveOutModesItCannotPrint) {
  EXPECT_EQ(epsonCodes(3).graphics[4], bytes({27, '*', 4, 16, 4}));  // 1040 on wide paper
  PrinterCodes narrow = epsonCodes(28);
  EXPECT_EQ(narrow.graphics[0], bytes({27, 'K', 224, 1}));
  EXPECT_EQ(narrow.graphics[1], bytes({27, '*', 1, 192, 3}));
  // An empty code marks a mode that this printer type lacks; the array keeps its place so that the
  // index is still the mode.
  for (int mode = 2; mode <= 6; ++mode)
    EXPECT_EQ(narrow.graphics[static_cast<std::size_t>(mode)], "");
}

TEST_F(TempFolder, TheSettingsFileReadsBackWithTheProgramsReaderAndMarker) {
  ASSERT_TRUE(writeSimulatorSettingsIfMissing(dir));
  Settings read = readSettingsFile(dir + "/FAXCFG.DAT");
  EXPECT_EQ(read, simulatorSettings());
  // The marker is the newline code followed by the code of the chosen graphics mode, here mode 4
  // with 128 + 256 * 2 = 640 dots.
  EXPECT_EQ(buildLineMarker(read), bytes({13, 10, 27, '*', 4, 128, 2}));
  // The program's defaults with the codes: PRTYPE 2, FSPEED 2, ASPECT 2, GRAPHICS 4.
  std::string content = fileContent(dir + "/FAXCFG.DAT");
  // Four one-digit values, each with CR LF, make 4 * 3 = 12 bytes.
  EXPECT_EQ(content.substr(0, 12), "2\r\n2\r\n2\r\n4\r\n");
  // The code stands between quotes as raw bytes, not as escaped text.
  EXPECT_NE(content.find(bytes({'"', 27, '*', 4, 128, 2, '"', 13, 10})), std::string::npos);
  EXPECT_EQ(content.substr(content.size() - 10), "\"1\"\r\n\"1\"\r\n");
}

TEST_F(TempFolder, AnExistingSettingsFileIsLeftAsItIs) {
  {
    // The name is in lower case on purpose: an existing file must be recognised whatever its case.
    // The inner block closes the stream, so the content is on disk before the call.
    std::ofstream out(dir + "/faxcfg.dat", std::ios::binary);
    out << "3\r\n";
  }
  EXPECT_FALSE(writeSimulatorSettingsIfMissing(dir));
  EXPECT_EQ(fileContent(dir + "/faxcfg.dat"), "3\r\n");
  // No second file may appear beside the first; this check needs a file system that tells upper
  // from lower case.
  EXPECT_NE(::access((dir + "/FAXCFG.DAT").c_str(), F_OK), 0);
}

TEST_F(TempFolder, ASettingsFileThatEndsEarlyIsAClearError) {
  {
    std::ofstream out(dir + "/SHORT.DAT", std::ios::binary);
    // Only two values, so the reader runs out of input at the third.
    out << "2\r\n2\r\n";
  }
  EXPECT_THROW(readSettingsFile(dir + "/SHORT.DAT"), std::runtime_error);
  EXPECT_THROW(readSettingsFile(dir + "/MISSING.DAT"), std::runtime_error);
  // The folders in this path do not exist, so the file cannot be created, and the writer must
  // report that by throwing.
  EXPECT_THROW(writeSettingsFile(dir + "/no/such/folder/FAXCFG.DAT", simulatorSettings()),
               std::runtime_error);
}

}  // namespace
}  // namespace vivo::sim
