// The PNG beside every received picture (the launcher's --png): written when the picture
// file is closed, from what the file holds, and never at the cost of the picture file.

#include <gtest/gtest.h>

#include "base/numbers.h"
#include "scenario/receive_fixture.h"
#include "support/png_reader.h"

namespace vivo::testing {
namespace {

class ReceivePng : public ReceiveTest {
 protected:
  // Whether `name` decodes to exactly the graphics bytes of `lines`.
  ::testing::AssertionResult pngOf(const std::string& name, const std::vector<Bytes>& lines) {
    if (!s.files().exists(name)) return ::testing::AssertionFailure() << "no " << name;
    DecodedPng d = decodePng(s.files().contents(name));
    if (!d.ok) return ::testing::AssertionFailure() << name << ": " << d.error;
    std::vector<Bytes> graphics;
    for (const Bytes& l : lines) graphics.push_back(l.substr(marker().size()));
    if (d.width != 640 || d.height != 8 * lines.size() || d.pixels != expectedPixels(graphics, 640))
      return ::testing::AssertionFailure() << name << " shows something else";
    return ::testing::AssertionSuccess();
  }
};

TEST_F(ReceivePng, EveryClosedPictureFileGetsItsPngBesideIt) {
  s.run.receiver.choices.setPngBesidePictures(true);
  startReception("F1", "WX", "Y", "Y");
  Bytes a = line(10), b = line(11), c = line(12), d = line(13);
  deliverEach(2000, {a, b, ResetCodes, ResetCodes, c});
  // The live F10 closes the third picture with one line in it.
  s.keyboard().press("F10", SetUpOpenMs + 4700);
  deliver(5000, d);
  s.runProgram();
  EXPECT_EQ(s.files().contents("WX.PCC"), header() + a + b);
  EXPECT_TRUE(pngOf("WX.PNG", {a, b}));
  // A picture without a whole line leaves neither a file nor a PNG.
  EXPECT_TRUE(pngOf("WX2.PNG", {c}));
  EXPECT_EQ(s.files().names(),
            (std::vector<std::string>{"FAXCFG.DAT", "WX.PCC", "WX.PNG", "WX2.PCC", "WX2.PNG"}));
}

TEST_F(ReceivePng, WithoutTheOptionNoPngIsWritten) {
  startReception("F1", "WX", "N", "Y");
  deliverEach(2000, {line(1), ResetCodes});
  s.runProgram();
  EXPECT_TRUE(atMainMenu());
  EXPECT_EQ(s.files().names(), (std::vector<std::string>{"FAXCFG.DAT", "WX.PCC"}));
}

TEST_F(ReceivePng, AFailedPngLeavesThePictureFileWholeAndTheReceptionGoesOn) {
  s.run.receiver.choices.setPngBesidePictures(true);
  startReception("F1", "WX", "Y", "Y");
  Bytes a = line(20), b = line(21), c = line(22);
  deliverEach(2000, {a, b, ResetCodes});
  // After the error handler's pause of 2000 counts.
  deliverEach(8000, {c, ResetCodes});
  // The test of the name closes an empty file; then the picture file takes its header,
  // two lines and its close; the PNG's write fails.
  s.machine.faults.failAfter(memory::Device::FileWrites, 5, 1, failure::DiskFull);
  s.recorder().record({Cause::Write});
  s.runProgram();
  ASSERT_TRUE(inReception()) << s.stoppedWaiting();
  EXPECT_EQ(s.files().contents("WX.PCC"), header() + a + b);
  EXPECT_FALSE(s.files().exists("WX.PNG"));
  EXPECT_FALSE(s.files().exists("WX.PNG.tmp"));
  // Reported once by the error handler, then the next picture came and got its PNG.
  bool reported = false;
  for (const auto& shot : s.recorder().snapshots())
    if (shot.cause == Cause::Write && shot.text == numberText(74)) reported = true;
  EXPECT_TRUE(reported);
  EXPECT_EQ(s.files().contents("WX1.PCC"), header() + c);
  EXPECT_TRUE(pngOf("WX1.PNG", {c}));
}

}  // namespace
}  // namespace vivo::testing
