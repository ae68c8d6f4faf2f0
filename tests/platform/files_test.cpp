/*
 * Drives PosixFiles against real files, pipes and links in a fresh temporary folder, and checks
 * the two tables that turn an errno and its context into a failure code or reason. The disk tests
 * set up names through TempDir or the filesystem library, act through PosixFiles, and then look at
 * the disk again. Failures arrive as DeviceFailure exceptions, which failureOf turns into codes to
 * compare. Two tests imitate a full disk by lowering the file size limit of the whole process, so
 * they must put the limit and the signal handling back before going on.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "pictures/png_export.h"
#include "platform/posix/errno_map.h"
#include "platform/posix/posix_files.h"
#include "platform/temp_dir.h"

namespace vivo {
namespace {

using testing::TempDir;

// Gives 0 when nothing was thrown, so 0 stands for success in the checks below. An exception of
// another type is not caught here and fails the test.
int failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const DeviceFailure& e) {
    return e.code;
  }
  return 0;
}

TEST(Files, NamesAreFoundWhateverTheirLetterCase) {
  TempDir dir;
  dir.put("Chart.PCC", "12345");
  PosixFiles files(dir.path);
  EXPECT_EQ(files.length("CHART.PCC"), 5u);
  EXPECT_EQ(files.length("chart.pcc"), 5u);
  EXPECT_EQ(files.openRead("CHART.pcc")->read(10), "12345");
  // Writing replaces the file that is there, under its own name.
  auto out = files.create("CHART.PCC");
  out->write("new");
  out->close();
  EXPECT_EQ(dir.contents("Chart.PCC"), "new");
  // Where letter case counts on the disk, CHART.PCC does not exist and the first half is already
  // false. Where it does not, both names exist but are the same file. Only a second, separate file
  // fails the check.
  EXPECT_FALSE(std::filesystem::exists(dir.file("CHART.PCC")) &&
               std::filesystem::equivalent(dir.file("CHART.PCC"), dir.file("Chart.PCC")) == false);
  files.remove("chart.PCC");
  // A missing file has no length, which is an empty optional and not a thrown failure, unlike
  // remove and openRead.
  EXPECT_FALSE(files.length("CHART.PCC").has_value());
}

TEST(Files, ListingMatchesLetterCaseIgnoredAndSorted) {
  TempDir dir;
  // "PCC" has no dot and "d.pcc.bak" goes on after the extension, so the pattern has to fit the
  // whole name.
  for (const char* name : {"b.pcc", "A.PCC", "c.Pcc", "notes.txt", "PCC", "d.pcc.bak"})
    dir.put(name, "x");
  PosixFiles files(dir.path);
  EXPECT_EQ(files.list("*.PCC"), (std::vector<std::string>{"A.PCC", "b.pcc", "c.Pcc"}));
  EXPECT_TRUE(files.list("*.XYZ").empty());
}

TEST(Files, FailuresGiveTheSystemsCodes) {
  TempDir dir;
  PosixFiles files(dir.path);
  std::filesystem::create_directory(dir.file("FOLDER"));
  EXPECT_EQ(failureOf([&] { files.openRead("MISSING.PCC"); }), failure::FileNotFound);
  // The system reports ENOENT for a missing file and a missing folder alike, so errno alone cannot
  // tell this case from the one above.
  EXPECT_EQ(failureOf([&] { files.openRead("NOFOLDER/A.PCC"); }), failure::PathNotFound);
  EXPECT_EQ(failureOf([&] { files.create("NOFOLDER/A.PCC"); }), failure::PathNotFound);
  EXPECT_EQ(failureOf([&] { files.create(""); }), failure::BadFileName);
  EXPECT_EQ(failureOf([&] { files.create("FOLDER"); }), failure::PathFileAccessError);
  EXPECT_FALSE(files.length("FOLDER").has_value());
  EXPECT_EQ(failureOf([&] { files.remove("MISSING.PCC"); }), failure::FileNotFound);
  // 304 characters are more than the 255 bytes common file systems allow in a name.
  EXPECT_EQ(failureOf([&] { files.create(std::string(300, 'A') + ".PCC"); }), failure::BadFileName);
}

TEST(Files, OnlyPlainFilesHaveALengthAndNothingElseIsOpenedOrWaitedFor) {
  TempDir dir;
  PosixFiles files(dir.path);
  std::filesystem::create_directory(dir.file("DIR.PCC"));
  ASSERT_EQ(::mkfifo(dir.file("FIFO.PCC").c_str(), 0600), 0);
  // The link itself is no device, so the answer has to come from what it leads to.
  std::filesystem::create_symlink("/dev/null", dir.file("NULL.PCC"));
  std::filesystem::create_symlink("/dev/zero", dir.file("ZERO.PCC"));
  for (const char* name : {"DIR.PCC", "FIFO.PCC", "NULL.PCC", "ZERO.PCC"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(files.length(name).has_value());
    // Opening the pipe for reading would wait for a writer; reading /dev/zero never ends.
    EXPECT_EQ(failureOf([&] { files.openRead(name); }), failure::FileNotFound);
  }
  // Creating over a pipe that nobody reads fails at once instead of waiting.
  EXPECT_NE(failureOf([&] { files.create("FIFO.PCC"); }), 0);
  // The failed create must also leave the pipe in place, not put a plain file there.
  EXPECT_EQ(std::filesystem::status(dir.file("FIFO.PCC")).type(), std::filesystem::file_type::fifo);
}

TEST(Files, ASettingsSaveOnAFullDiskLeavesTheOldFileWhole) {
  TempDir dir;
  PosixFiles files(dir.path);
  dir.put("faxcfg.dat", "old settings");
  writeFileReplacing(files, "FAXCFG.DAT", "new");
  EXPECT_EQ(dir.contents("faxcfg.dat"), "new");
  // A write that fails (the disk full) leaves the old file and no temporary one.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limit = old;
  // Only the soft limit is lowered, so the process may raise it again without privileges. With
  // SIGXFSZ ignored, a write past the limit fails with an error instead of ending the process.
  limit.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  int code = failureOf([&] { writeFileReplacing(files, "FAXCFG.DAT", std::string(40, 'x')); });
  // Restored before the checks, so that whatever they write is not cut off by the limit.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(code, failure::DiskFull);
  EXPECT_EQ(dir.contents("faxcfg.dat"), "new");
  // One entry means that only faxcfg.dat is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                          std::filesystem::directory_iterator()),
            1);
}

// The same errno gives different codes by context: ENOSPC is DiskFull for a file but OutOfPaper
// for a printer.
TEST(ErrnoMap, OneTableForEveryContext) {
  using C = FailureContext;
  struct Case {
    int e;
    C context;
    int code;
  } cases[] = {
      {ENOENT, C::File, failure::FileNotFound},
      {ENOENT, C::Serial, failure::DeviceTimeout},
      {ENOENT, C::Printer, failure::DeviceTimeout},
      {ENOENT, C::SerialOpen, failure::DeviceTimeout},
      {EBUSY, C::SerialOpen, failure::DeviceUnavailable},
      {ENOTTY, C::SerialOpen, failure::DeviceTimeout},
      {EIO, C::SerialOpen, failure::DeviceTimeout},
      {EACCES, C::SerialOpen, failure::PermissionDenied},
      {EACCES, C::File, failure::PermissionDenied},
      {EPERM, C::Printer, failure::PermissionDenied},
      {EROFS, C::File, failure::PermissionDenied},
      {ENOSPC, C::File, failure::DiskFull},
      {ENOSPC, C::Printer, failure::OutOfPaper},
      {EDQUOT, C::File, failure::DiskFull},
      {EMFILE, C::File, failure::TooManyFiles},
      {EMFILE, C::SerialOpen, failure::TooManyFiles},
      {ENAMETOOLONG, C::File, failure::BadFileName},
      {EINVAL, C::File, failure::BadFileName},
      {ENOTDIR, C::File, failure::PathNotFound},
      {EISDIR, C::File, failure::PathFileAccessError},
      {EBUSY, C::File, failure::PathFileAccessError},
      {EBUSY, C::Printer, failure::DeviceUnavailable},
      {EIO, C::File, failure::DiskMediaError},
      {EIO, C::Serial, failure::DeviceIoError},
      {EPIPE, C::Printer, failure::DeviceFault},
      {ETIMEDOUT, C::Printer, failure::DeviceTimeout},
      {ENOMEM, C::File, failure::OutOfMemory},
      {ENOENT, C::FileInMissingFolder, failure::PathNotFound},
      {EACCES, C::FileInMissingFolder, failure::PermissionDenied},
      {EIO, C::SerialInUse, failure::DeviceIoError},
      {ENXIO, C::SerialInUse, failure::DeviceIoError},
      {ENODEV, C::SerialInUse, failure::DeviceIoError},
      {EAGAIN, C::SerialInUse, failure::DeviceTimeout},
  };
  for (const Case& c : cases)
    EXPECT_EQ(failureCodeForErrno(c.e, c.context), c.code)
        << "errno " << c.e << " in context " << static_cast<int>(c.context);
}

// The reasons that only the contexts of a device in use and of a missing folder give.
TEST(ErrnoMap, AnOpenPortThatFailsIsGoneAndAMissingFolderIsNamed) {
  using C = FailureContext;
  // The reason tells apart what the code does not: EIO gives DeviceIoError for both Serial and
  // SerialInUse, but InputOutput for the first and DeviceGone for the second.
  struct Case {
    int e;
    C context;
    FailureReason reason;
  } cases[] = {
      {EIO, C::SerialInUse, FailureReason::DeviceGone},
      {ENXIO, C::SerialInUse, FailureReason::DeviceGone},
      {ENODEV, C::SerialInUse, FailureReason::DeviceGone},
      {EIO, C::Serial, FailureReason::InputOutput},
      {ENOENT, C::FileInMissingFolder, FailureReason::NoSuchFolder},
      {ENOENT, C::File, FailureReason::NoSuchFile},
      {EROFS, C::FileInMissingFolder, FailureReason::ReadOnly},
  };
  for (const Case& c : cases)
    EXPECT_EQ(failureReasonForErrno(c.e, c.context), c.reason)
        << "errno " << c.e << " in context " << static_cast<int>(c.context);
}

TEST(Files, AWriteThatFailsPartWayLeavesNothingOfItBehind) {
  TempDir dir;
  PosixFiles files(dir.path);
  auto file = files.create("WX.PCC");
  file->write(std::string(60, 'a'));
  // A file size limit makes the next write land in part and then fail, as a disk that
  // fills up in the middle of a line does.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limit = old;
  // With 60 bytes in the file, 40 of the next 80 still fit below 100 before the write fails.
  limit.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  int code = failureOf([&] { file->write(std::string(80, 'b')); });
  // The retry needs the old limit back, as it takes the file to 140 bytes.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(code, failure::DiskFull);
  // The retry of the whole line then follows the 60 bytes written before.
  file->write(std::string(80, 'c'));
  file->close();
  auto length = files.length("WX.PCC");
  ASSERT_TRUE(length);
  // 60 + 80 bytes. Had the 40 stray bytes stayed, or the write position stayed behind them, the
  // length would be 180.
  EXPECT_EQ(*length, 140u);
  auto in = files.openRead("WX.PCC");
  // The length alone would not show a stray 'b', so the bytes are compared too. Asking for 200
  // gives just the 140 there are.
  EXPECT_EQ(in->read(200), std::string(60, 'a') + std::string(80, 'c'));
}

}  // namespace
}  // namespace vivo
