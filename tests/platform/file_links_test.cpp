// Hostile names and links in the folder the program writes to: nothing is written through
// a link, nothing is made outside the folder, and names no disk takes are refused without
// making anything.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "base/whole_files.h"
#include "platform/posix/posix_files.h"
#include "platform/temp_dir.h"
#include "platform/terminal/code_page_files.h"

namespace vivo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Every name in a folder with what it is: a link's target, a file's bytes.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      out[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      out[name] = "file " + s.str();
    } else {
      out[name] = "other";
    }
  }
  return out;
}

DeviceFailure failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const DeviceFailure& e) {
    return e;
  }
  return DeviceFailure(0);
}

// What stands under the name (and the names beside it) before a whole file is written.
struct Hostile {
  const char* what;
  std::function<void(const TempDir& dir, const TempDir& outside)> prepare;
  // The name the new file is found under afterwards (letter case kept from what stood).
  const char* written = "WX.PNG";
};

TEST(WholeFiles, ReplaceWhatStandsUnderTheNameAndFollowNoLink) {
  const Hostile cases[] = {
      {"nothing", [](const TempDir&, const TempDir&) {}},
      {"a file", [](const TempDir& d, const TempDir&) { d.put("WX.PNG", "old picture"); }},
      {"a link to a file beside it",
       [](const TempDir& d, const TempDir&) {
         d.put("victim", "precious");
         fs::create_symlink("victim", d.file("WX.PNG"));
       }},
      {"a link to a file outside the folder",
       [](const TempDir& d, const TempDir& o) {
         o.put("victim", "precious");
         fs::create_symlink(o.file("victim"), d.file("WX.PNG"));
       }},
      {"a link to a link to a file",
       [](const TempDir& d, const TempDir& o) {
         o.put("victim", "precious");
         fs::create_symlink(o.file("victim"), d.file("hop"));
         fs::create_symlink("hop", d.file("WX.PNG"));
       }},
      {"a link that points nowhere yet, outside the folder",
       [](const TempDir& d, const TempDir& o) {
         fs::create_symlink(o.file("made"), d.file("WX.PNG"));
       }},
      {"a link in another letter case",
       [](const TempDir& d, const TempDir& o) {
         o.put("victim", "precious");
         fs::create_symlink(o.file("victim"), d.file("wx.png"));
       },
       "wx.png"},
      {"a link under the temporary name an earlier version used",
       [](const TempDir& d, const TempDir& o) {
         o.put("victim2", "precious");
         fs::create_symlink(o.file("victim2"), d.file("WX.PNG.tmp"));
       }},
      {"a link to a device",
       [](const TempDir& d, const TempDir&) { fs::create_symlink("/dev/null", d.file("WX.PNG")); }},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TempDir outside;
    c.prepare(dir, outside);
    auto before = snapshot(dir.path);
    auto outsideBefore = snapshot(outside.path);
    PosixFiles files(dir.path);
    writeFileReplacing(files, "WX.PNG", "new picture");
    // The name is a plain file of its own now, with the new bytes.
    struct stat st {};
    ASSERT_EQ(::lstat(dir.file(c.written).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(dir.contents(c.written), "new picture");
    // Nothing else changed, inside the folder or out; no file was left beside it.
    before[c.written] = "file new picture";
    EXPECT_EQ(snapshot(dir.path), before);
    EXPECT_EQ(snapshot(outside.path), outsideBefore);
  }
}

TEST(Files, ANewFileBesideANameHasAFreshNameNobodyPrepared) {
  TempDir dir;
  PosixFiles files(dir.path);
  NewFile first = files.createBeside("WX.PCC");
  NewFile second = files.createBeside("WX.PCC");
  EXPECT_NE(first.name, second.name);
  for (const NewFile* made : {&first, &second}) {
    SCOPED_TRACE(made->name);
    // In the folder, named after the file it is to replace, with letters nobody knew.
    EXPECT_EQ(made->name.rfind("WX.PCC.", 0), 0u);
    EXPECT_EQ(made->name.size(), std::string("WX.PCC.").size() + 6);
    EXPECT_EQ(made->name.find("XXXXXX"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::lstat(dir.file(made->name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  }
  first.file->write("line");
  first.file->close();
  files.rename(first.name, "WX.PCC");
  EXPECT_EQ(dir.contents("WX.PCC"), "line");
  // Beside a name in a folder that is not there: the folder is named missing.
  EXPECT_EQ(failureOf([&] { files.createBeside("NOFOLDER/WX.PCC"); }).code, failure::PathNotFound);
}

struct NameCase {
  std::string name;
  int code;  // 0: the name can be made
};

TEST(Files, TheNameCheckMakesNothingAndRefusesWhatNoDiskTakes) {
  TempDir dir;
  TempDir outside;
  fs::create_directory(dir.file("DIR.PCC"));
  ASSERT_EQ(::mkfifo(dir.file("FIFO.PCC").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", dir.file("NULL.PCC"));
  dir.put("victim", "precious");
  fs::create_symlink("victim", dir.file("LINK.PCC"));
  fs::create_symlink(outside.file("made"), dir.file("WY.PCC"));
  dir.put("OLD.PCC", "old picture");
  const NameCase cases[] = {
      {"WX.PCC", 0},
      {"OLD.PCC", 0},
      {"old.pcc", 0},
      // A link is replaced when the picture comes, never followed, so its name is good.
      {"LINK.PCC", 0},
      {"WY.PCC", 0},
      {"NULL.PCC", 0},
      {"W\xC2\xA3X.PCC", 0},
      {"DIR.PCC", failure::PathFileAccessError},
      {"FIFO.PCC", failure::PathFileAccessError},
      {"A*.PCC", failure::BadFileName},
      {"A?.PCC", failure::BadFileName},
      {"A:B.PCC", failure::BadFileName},
      {"A<.PCC", failure::BadFileName},
      {"A>.PCC", failure::BadFileName},
      {"A|.PCC", failure::BadFileName},
      {"A\".PCC", failure::BadFileName},
      {"A\\.PCC", failure::BadFileName},
      {"A\x01.PCC", failure::BadFileName},
      {"A\x1B.PCC", failure::BadFileName},
      {"A\x7F.PCC", failure::BadFileName},
      {"W\x9CX.PCC", failure::BadFileName},  // a code page byte: no UTF-8
      {"..", failure::BadFileName},
      {"", failure::BadFileName},
      // The name and the random letters of the file made beside it must fit.
      {std::string(248, 'A'), 0},
      {std::string(249, 'A'), failure::BadFileName},
      {"NOFOLDER/WX.PCC", failure::PathNotFound},
  };
  auto before = snapshot(dir.path);
  PosixFiles files(dir.path);
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    EXPECT_EQ(failureOf([&] { files.checkCreatable(c.name); }).code, c.code);
  }
  // Not a file, link or folder was made, here or where the dangling link points.
  EXPECT_EQ(snapshot(dir.path), before);
  EXPECT_TRUE(snapshot(outside.path).empty());
}

TEST(Files, ALinkIsFollowedToTheFileItNamesWhenAskedWhereItLeads) {
  TempDir dir;
  TempDir outside;
  fs::create_directory(dir.file("kept"));
  dir.put("kept/faxcfg.dat", "old settings");
  fs::create_symlink("kept/faxcfg.dat", dir.file("ONE.DAT"));
  fs::create_symlink("ONE.DAT", dir.file("TWO.DAT"));
  fs::create_symlink(outside.file("cfg"), dir.file("FAR.DAT"));
  fs::create_symlink("LOOP2.DAT", dir.file("LOOP1.DAT"));
  fs::create_symlink("LOOP1.DAT", dir.file("LOOP2.DAT"));
  dir.put("PLAIN.DAT", "x");
  PosixFiles files(dir.path);
  const std::pair<const char*, std::string> cases[] = {
      {"PLAIN.DAT", "PLAIN.DAT"},     {"plain.dat", "PLAIN.DAT"},
      {"MISSING.DAT", "MISSING.DAT"}, {"ONE.DAT", "kept/faxcfg.dat"},
      {"TWO.DAT", "kept/faxcfg.dat"}, {"FAR.DAT", outside.file("cfg")},
  };
  for (const auto& [name, target] : cases) EXPECT_EQ(files.linkTarget(name), target) << name;
  EXPECT_EQ(failureOf([&] { files.linkTarget("LOOP1.DAT"); }).code, failure::PathFileAccessError);
  // Saved where the link leads, the link stays and the file it names is replaced.
  writeFileReplacing(files, files.linkTarget("TWO.DAT"), "new settings");
  EXPECT_EQ(fs::read_symlink(dir.file("TWO.DAT")), "ONE.DAT");
  EXPECT_EQ(fs::read_symlink(dir.file("ONE.DAT")), "kept/faxcfg.dat");
  EXPECT_EQ(dir.contents("kept/faxcfg.dat"), "new settings");
  EXPECT_EQ(snapshot(dir.file("kept")).size(), 1u);
  // A link to a file not there yet makes it.
  writeFileReplacing(files, files.linkTarget("FAR.DAT"), "far");
  EXPECT_EQ(outside.contents("cfg"), "far");
  EXPECT_TRUE(fs::is_symlink(dir.file("FAR.DAT")));
}

TEST(WholeFiles, AFailureNamesTheFileAsTheUserKnowsIt) {
  TempDir dir;
  PosixFiles files(dir.path);
  dir.put("FAXCFG.DAT", "old settings");
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limit = old;
  limit.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  DeviceFailure full =
      failureOf([&] { writeFileReplacing(files, "FAXCFG.DAT", std::string(40, 'x')); });
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(full.code, failure::DiskFull);
  EXPECT_EQ(full.device, "FAXCFG.DAT");
  EXPECT_EQ(snapshot(dir.path).size(), 1u);
  DeviceFailure missing = failureOf([&] { writeFileReplacing(files, "NOFOLDER/FAXCFG.DAT", "x"); });
  EXPECT_EQ(missing.code, failure::PathNotFound);
  // (The folder of these files is a path of its own here; the program's is ".".)
  EXPECT_EQ(missing.device, dir.file("NOFOLDER/FAXCFG.DAT"));
}

TEST(CodePageFiles, TypedNamesAreUtf8OnTheDiskAndComeBackInTheCodePage) {
  TempDir dir;
  PosixFiles disk(dir.path);
  CodePageFiles files(disk);
  // "£¢" typed: the key decoder gives the code page bytes 0x9C and 0x9B.
  const std::string typed = "\x9C\x9B.PCC";
  const std::string onDisk = "\xC2\xA3\xC2\xA2.PCC";
  files.checkCreatable(typed);
  writeFileReplacing(files, typed, "picture");
  EXPECT_EQ(dir.contents(onDisk), "picture");
  EXPECT_EQ(snapshot(dir.path).size(), 1u);
  EXPECT_EQ(files.list("*.PCC"), std::vector<std::string>{typed});
  EXPECT_EQ(files.length(typed), 7u);
  EXPECT_EQ(files.openRead(typed)->read(10), "picture");
  // A failure names the file as the screen shows it.
  DeviceFailure f = failureOf([&] { files.createBeside("\x9C/WX.PCC"); });
  EXPECT_EQ(f.device, dir.file("\x9C/WX.PCC"));
  // A file an earlier version wrote under the code page bytes is still found by them; a
  // name the code page cannot show is listed as the disk has it.
  dir.put("\x81.PCC", "old");
  dir.put("\xE6\x97\xA5.PCC", "far east");
  EXPECT_EQ(files.length("\x81.PCC"), 3u);
  EXPECT_EQ(files.list("*.PCC"), (std::vector<std::string>{"\x81.PCC", typed, "\xE6\x97\xA5.PCC"}));
  EXPECT_EQ(files.length("\xE6\x97\xA5.PCC"), 8u);
}

}  // namespace
}  // namespace vivo
