#include <gtest/gtest.h>
#include <linux/lp.h>

#include "platform/posix/posix_printer.h"
#include "platform/temp_dir.h"

namespace vivo {
namespace {

using testing::TempDir;

std::string everyByteValue() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

DeviceMap printers(const std::string& lpt1, const std::string& lpt2 = "/dev/lp1") {
  DeviceMap map;
  map.lpt1 = lpt1;
  map.lpt2 = lpt2;
  return map;
}

int failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const DeviceFailure& e) {
    return e.code;
  }
  return 0;
}

TEST(PrinterToFile, AppendsEveryByteUnchanged) {
  TempDir dir;
  dir.put("print.out", "before ");
  PosixPrinter printer(printers(dir.file("print.out")));
  printer.open("LPT1:");
  printer.send(everyByteValue());
  printer.close();
  printer.open("lpt1");
  printer.send("\r\n");
  printer.close();
  EXPECT_EQ(dir.contents("print.out"), "before " + everyByteValue() + "\r\n");
}

TEST(PrinterToFile, SecondPortHasItsOwnTarget) {
  TempDir dir;
  PosixPrinter printer(printers(dir.file("one"), dir.file("two")));
  printer.open("LPT2:");
  printer.send("second");
  printer.close();
  EXPECT_EQ(dir.contents("two"), "second");
  EXPECT_FALSE(std::filesystem::exists(dir.file("one")));
}

TEST(PrinterToCommand, GetsTheBytesOnItsStandardInput) {
  TempDir dir;
  PosixPrinter printer(printers("|cat > '" + dir.file("spooled") + "'"));
  printer.open("LPT1:");
  std::string big;
  for (int i = 0; i < 400; ++i) big += everyByteValue();
  printer.send(big);
  printer.close();
  EXPECT_EQ(dir.contents("spooled"), big);
}

TEST(PrinterToCommand, ACommandThatFailsIsADeviceFault) {
  PosixPrinter printer(printers("|cat > /dev/null; exit 3"));
  printer.open("LPT1:");
  printer.send("x");
  EXPECT_EQ(failureOf([&] { printer.close(); }), failure::DeviceFault);
  EXPECT_FALSE(printer.isOpen());
}

TEST(PrinterToCommand, ACommandThatStopsReadingIsADeviceFault) {
  PosixPrinter printer(printers("|exit 0"));
  printer.open("LPT1:");
  std::string big(1 << 20, 'x');
  int code = 0;
  for (int i = 0; i < 20 && code == 0; ++i) code = failureOf([&] { printer.send(big); });
  EXPECT_EQ(code, failure::DeviceFault);
  printer.close();
}

TEST(PrinterToDevice, CharacterDeviceWithoutStatusIsTakenAsReady) {
  PosixPrinter printer(printers("/dev/null"));
  printer.open("LPT1:");
  printer.send(everyByteValue());
  printer.close();
}

struct OpenCase {
  const char* what;
  std::string target;
  std::string name;
  int code;
};

class PrinterOpenFailures : public ::testing::TestWithParam<OpenCase> {};

TEST_P(PrinterOpenFailures, GiveTheCodeTheUserSees) {
  const OpenCase& c = GetParam();
  PosixPrinter printer(printers(c.target));
  EXPECT_EQ(failureOf([&] { printer.open(c.name); }), c.code) << c.what;
  EXPECT_FALSE(printer.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterOpenFailures,
    ::testing::Values(OpenCase{"a printer device that is not there", "/dev/usb/lp7",
                               "LPT1:", failure::DeviceTimeout},
                      OpenCase{"a folder", "/tmp", "LPT1:", failure::PathFileAccessError},
                      OpenCase{"a file in a missing folder", "/nonexistent/dir/out",
                               "LPT1:", failure::PathNotFound},
                      OpenCase{"a port the map lacks", "/dev/null",
                               "LPT3:", failure::DeviceUnavailable},
                      OpenCase{"no printer name", "/dev/null", "PRN", failure::BadFileName}));

TEST(PrinterOpen, TwiceIsFailure55AndSendingClosedIs52) {
  PosixPrinter printer(printers("/dev/null"));
  EXPECT_EQ(failureOf([&] { printer.send("x"); }), failure::BadFileNumber);
  printer.open("LPT1:");
  EXPECT_EQ(failureOf([&] { printer.open("LPT1:"); }), failure::FileAlreadyOpen);
  printer.close();
  printer.close();
}

TEST(PrinterStatus, LinesGiveTheFailureCodes) {
  struct Case {
    const char* what;
    int status;
    int code;
  } cases[] = {
      {"ready", LP_PBUSY | LP_PSELECD | LP_PERRORP, 0},
      {"ready and busy", LP_PSELECD | LP_PERRORP, 0},
      {"off line", LP_PBUSY | LP_PERRORP, failure::DeviceTimeout},
      {"out of paper", LP_PSELECD | LP_PERRORP | LP_POUTPA, failure::OutOfPaper},
      {"fault", LP_PBUSY | LP_PSELECD, failure::DeviceFault},
  };
  for (const Case& c : cases) EXPECT_EQ(printerStatusFailure(c.status), c.code) << c.what;
}

TEST(PrinterTargets, KindsAreTold) {
  EXPECT_EQ(printerTargetKind("|lp -d fax -o raw"), PrinterTargetKind::Command);
  EXPECT_EQ(printerTargetKind("/dev/null"), PrinterTargetKind::Device);
  EXPECT_EQ(printerTargetKind("/dev/usb/lp9"), PrinterTargetKind::Device);
  EXPECT_EQ(printerTargetKind("/tmp/printout.prn"), PrinterTargetKind::File);
  EXPECT_EQ(printerTargetKind("printout.prn"), PrinterTargetKind::File);
}

}  // namespace
}  // namespace vivo
