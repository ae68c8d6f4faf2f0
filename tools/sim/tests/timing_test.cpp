// Pacing of the line and the station's time: waiting for the next picture or locking on
// to the one in progress, the gaps, a spell in command mode, RCVE, the number of
// pictures and lost bytes. Time is passed in; nothing here waits.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "sim/controller.h"
#include "sim/pacer.h"
#include "sim/printer_codes.h"
#include "sim_test_support.h"

namespace vivo::sim {
namespace {

using namespace testing;

// The default geometry: CR LF ESC * 4 128 2 and 640 bytes a line.
const Bytes Marker = "\r\n\x1b*\x04\x80\x02";
constexpr std::size_t LineLength = 7 + 640;
const Bytes Reset = "\x1b@";

// A receiving controller, fed bytes at given times, whose output is read a byte at a
// time so that the moment of every byte is known.
class Station : public ::testing::Test {
 protected:
  void start(ControllerConfig config, int lines = 10, bool lock = false) {
    config.awake = true;
    bytesPerSecond = config.bytesPerSecond;
    controller = std::make_unique<Controller>(config, PictureBook({pictureSpec("test")}, lines));
    pacer = std::make_unique<Pacer>(config.bytesPerSecond);
    controller->receive(line("ECHO OFF"), 0);
    take(Second);  // the answer is out long before the picture
    controller->receive(line("FAX") + (lock ? line("LOCK") : "") + line("TRANS"), Second);
    transAt = Second;
  }
  // Takes everything up to `until`, noting when each byte went.
  Bytes take(Micros until) {
    Bytes out;
    for (;;) {
      Micros next = pacer->next(*controller);
      if (next == Never || next > until) break;
      Bytes b = pacer->take(*controller, next);
      for (char c : b) {
        out.push_back(c);
        sentAt.push_back(next);
        sent.push_back(c);
      }
    }
    return out;
  }
  // When the first byte of `needle` went, searching from position `from` of all sent.
  Micros timeOf(std::string_view needle, std::size_t from = 0) const {
    std::size_t p = sent.find(needle, from);
    return p == Bytes::npos ? Never : sentAt[p];
  }
  // When line `k` of a picture begins, counted from the picture's start.
  Micros lineStart(int k) const {
    return static_cast<Micros>(
        std::ceil(k * static_cast<double>(LineLength) * 1e6 / bytesPerSecond));
  }

  std::unique_ptr<Controller> controller;
  std::unique_ptr<Pacer> pacer;
  double bytesPerSecond = 0;
  Micros transAt = 0;
  Bytes sent;
  std::vector<Micros> sentAt;
};

TEST(Pacer, KeepsToItsDeadlinesHoweverIrregularlyItIsCalled) {
  ControllerConfig config;
  config.awake = true;
  config.gapSeconds = 0;
  config.bytesPerSecond = 120;
  Controller controller(config, PictureBook({pictureSpec("test")}, 1000));
  Pacer pacer(120);
  controller.receive(line("ECHO OFF") + line("FAX") + line("TRANS"), 0);
  // "\r\ncmd:\r\ncmd:" goes first, then the picture, without a pause: one burst.
  std::mt19937 jitter(3);
  std::size_t total = 0;
  Micros now = 0;
  for (;;) {
    Micros step = 1000 + static_cast<Micros>(jitter() % 50000);
    if (now + step > 1000 * Second) break;
    now += step;
    total += pacer.take(controller, now).size();
    // Byte k of the burst goes at k / 120 seconds: the count never runs ahead or behind.
    // (Within one byte: each deadline is rounded to the microsecond.)
    auto due = static_cast<double>(now * 120 / Second + 1);
    ASSERT_NEAR(static_cast<double>(total), due, 1.0) << "at " << now;
  }
  total += pacer.take(controller, 1000 * Second).size();
  EXPECT_EQ(total, 120001u);
}

TEST(Pacer, StartsAfreshAfterAnIdleSpellWithoutCatchingUp) {
  ControllerConfig config;
  config.awake = true;
  Controller controller(config, PictureBook({}, 1));
  Pacer pacer(120);
  controller.receive("FAX\r", 0);
  EXPECT_EQ(pacer.take(controller, 10 * Second), "FAX\r\ncmd:");
  controller.receive("X", 60 * Second);
  EXPECT_EQ(pacer.next(controller), 60 * Second);
  EXPECT_EQ(pacer.take(controller, 60 * Second), "X");
  controller.receive("YZ", 60 * Second + 1000);
  // Y waits for the end of X's byte time: 8333 microseconds after it.
  EXPECT_EQ(pacer.next(controller), 60 * Second + 8333);
  EXPECT_EQ(pacer.take(controller, 60 * Second + 8333), "Y");
  EXPECT_EQ(pacer.take(controller, 60 * Second + 16666), "");
  EXPECT_EQ(pacer.take(controller, 60 * Second + 16667), "Z");
}

TEST_F(Station, WithoutLockWaitsTheGapAndSendsTheNextPictureFromItsFirstLine) {
  ControllerConfig config;
  config.bytesPerSecond = 3000;
  config.gapSeconds = 4;
  config.pictureLimit = 1;
  start(config, 10);
  take(1000 * Second);
  // TRANS answers nothing; the controller waits for the station's next picture.
  EXPECT_EQ(timeOf(Marker), transAt + 4 * Second);
  Framing framing = frameLikeTheProgram(sent, Marker, 640, Reset);
  ASSERT_EQ(framing.pictures.size(), 1u);
  EXPECT_EQ(framing.pictures[0].lines.size(), 10u);
  EXPECT_EQ(framing.pictures[0].lines[0], Marker + testChart(640, 80).lineBytes(0));
}

TEST_F(Station, WithLockStartsAtOnceInTheMiddleOfThePictureInProgress) {
  ControllerConfig config;
  config.bytesPerSecond = 3000;
  config.pictureLimit = 1;
  start(config, 10, true);
  take(1000 * Second);
  // At once, behind the prompts that FAX and LOCK answer: 12 bytes, 4 milliseconds.
  EXPECT_EQ(timeOf(Marker), transAt + 4000);
  Framing framing = frameLikeTheProgram(sent, Marker, 640, Reset);
  ASSERT_EQ(framing.pictures.size(), 1u);
  ASSERT_EQ(framing.pictures[0].lines.size(), 5u);
  EXPECT_EQ(framing.pictures[0].lines[0], Marker + testChart(640, 80).lineBytes(5));
  EXPECT_TRUE(framing.pictures[0].ended);
}

TEST_F(Station, ALockLineCanBeChosenAndFaxForgetsAnEarlierLock) {
  ControllerConfig config;
  config.bytesPerSecond = 3000;
  config.lockLine = 8;
  config.pictureLimit = 2;
  config.awake = true;
  Controller c(config, PictureBook({pictureSpec("test")}, 10));
  Pacer p(3000);
  c.receive(line("ECHO OFF") + line("LOCK") + line("FAX") + line("TRANS"), 0);
  p.take(c, Second);
  // No lock: the picture begins after the gap, at line 0.
  EXPECT_EQ(c.stationLine(), 0);
  c.receive(Bytes(EnterCommandMode) + line("FAX") + line("LOCK") + line("TRANS"), 2 * Second);
  Bytes stream = p.take(c, 1000 * Second);
  Framing framing = frameLikeTheProgram(stream, Marker, 640, Reset);
  ASSERT_EQ(framing.pictures.size(), 1u);
  ASSERT_EQ(framing.pictures[0].lines.size(), 2u);
  EXPECT_EQ(framing.pictures[0].lines[0], Marker + testChart(640, 80).lineBytes(8));
}

TEST_F(Station, TheResetCodesFollowALineTimeAfterTheLastLineAndTheGapAfterThem) {
  ControllerConfig config;
  config.bytesPerSecond = 1200;
  config.gapSeconds = 3;
  config.pictureLimit = 2;
  start(config, 4);
  take(1000 * Second);
  Micros firstLine = timeOf(Marker);
  // Four lines of 647 bytes, then the stop signal's line time.
  Micros reset = timeOf(Reset);
  EXPECT_NEAR(static_cast<double>(reset - firstLine), 5.0 * LineLength / 1200 * 1e6, 2000);
  Micros secondPicture = timeOf(Marker, sent.find(Reset));
  EXPECT_NEAR(static_cast<double>(secondPicture - reset), 2.0 / 1200 * 1e6 + 3e6, 2000);
  Framing framing = frameLikeTheProgram(sent, Marker, 640, Reset);
  ASSERT_EQ(framing.pictures.size(), 2u);
  EXPECT_TRUE(framing.pictures[1].ended);
  // The station has sent its two pictures: nothing more comes.
  EXPECT_EQ(controller->readyAt(), Never);
  EXPECT_EQ(controller->stats().picturesEnded, 2);
  EXPECT_EQ(controller->stats().linesSent, 8);
}

TEST_F(Station, InCommandModeStopsAtOnceAndResumesWithTheLineTheStationIsOnAfterTrans) {
  ControllerConfig config;
  config.bytesPerSecond = 3000;
  config.gapSeconds = 1;
  config.pictureLimit = 1;
  start(config, 40);
  Micros pictureStart = transAt + Second;
  Micros lineMicros = lineStart(1);
  // Into line 6, then the three Ctrl-C: the rest of line 6 is never sent.
  Micros stop = pictureStart + 6 * lineMicros + lineMicros / 2;
  take(stop);
  controller->receive(EnterCommandMode, stop);
  std::size_t before = sent.size();
  take(stop + 3 * Second);
  EXPECT_EQ(sent.substr(before), "\r\ncmd:");
  // FAXNEG and TRANS ten and a bit lines' time later: sending goes on with the first line
  // that begins after TRANS, negative.
  // TRANS comes at 16.83 line times into the picture; line 17 is the next to begin.
  Micros resume = stop + 10 * lineMicros + lineMicros / 3;
  controller->receive(line("FAXNEG ON") + line("TRANS"), resume);
  take(1000 * Second);
  int expectedLine = 17;
  EXPECT_EQ(timeOf(Marker, before), pictureStart + lineStart(expectedLine));

  Framing framing = frameLikeTheProgram(sent, Marker, 640, Reset);
  ASSERT_EQ(framing.pictures.size(), 1u);
  const std::vector<Bytes>& lines = framing.pictures[0].lines;
  Bitmap chart = testChart(640, 320);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(lines[static_cast<std::size_t>(i)], Marker + chart.lineBytes(i));
  // The cut line swallows what follows it up to its length, the start of line 17
  // included, as in the program; then the negative lines from 18 on are whole.
  Bytes negative = chart.lineBytes(40 - 1);
  for (char& b : negative) b = static_cast<char>(~static_cast<unsigned char>(b));
  EXPECT_EQ(lines.back(), Marker + negative);
  EXPECT_EQ(lines.size(), 6u + 1u + (40u - static_cast<std::size_t>(expectedLine)) - 1u);
}

TEST_F(Station, RcveStopsThePictureUntilTheNextFax) {
  ControllerConfig config;
  config.bytesPerSecond = 3000;
  config.gapSeconds = 0;
  config.pictureLimit = 3;
  start(config, 40);
  take(transAt + 2 * Second);
  controller->receive(Bytes(EnterCommandMode) + line("RCVE"), transAt + 2 * Second);
  take(transAt + 3 * Second);
  controller->receive(line("TRANS"), transAt + 3 * Second);
  EXPECT_EQ(controller->readyAt(), Never);
  controller->receive(Bytes(EnterCommandMode) + line("FAX") + line("TRANS"), transAt + 4 * Second);
  std::size_t before = sent.size();
  take(1000 * Second);
  Framing framing = frameLikeTheProgram(sent.substr(before), Marker, 640, Reset);
  ASSERT_FALSE(framing.pictures.empty());
  // A new reception waits for a new picture and gets it whole.
  EXPECT_EQ(framing.pictures[0].lines.size(), 40u);
}

TEST_F(Station, NobodyListeningLosesTheAnswersAndTheLinesThatWentByMeanwhile) {
  ControllerConfig config;
  config.bytesPerSecond = 3000;
  config.gapSeconds = 0;
  config.pictureLimit = 1;
  start(config, 40);
  // Away in line 2 until well into line 7: line 8 is the next one the program gets.
  Micros away = transAt + lineStart(2) + 100;
  take(away);
  controller->skipTo(transAt + lineStart(7) + 100);
  pacer->restart();
  std::size_t before = sent.size();
  take(1000 * Second);
  EXPECT_EQ(timeOf(Marker, before), transAt + lineStart(8));
  Framing framing = frameLikeTheProgram(sent.substr(before), Marker, 640, Reset);
  ASSERT_EQ(framing.pictures.size(), 1u);
  EXPECT_EQ(framing.pictures[0].lines.size(), 32u);
}

TEST(LostBytes, AreDrawnFromTheSeedAtTheRateAsked) {
  auto run = [](std::uint64_t seed) {
    ControllerConfig config;
    config.awake = true;
    config.bytesPerSecond = 10000;
    config.gapSeconds = 0;
    config.pictureLimit = 1;
    config.lostByteRate = 0.01;
    config.seed = seed;
    Controller c(config, PictureBook({pictureSpec("weather")}, 100));
    Pacer p(10000);
    c.receive(line("ECHO OFF") + line("FAX") + line("TRANS"), 0);
    Bytes stream = p.take(c, 1000 * Second);
    return std::make_pair(stream, c.stats());
  };
  auto [a, statsA] = run(7);
  auto [b, statsB] = run(7);
  auto [other, statsOther] = run(8);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
  // 100 lines of 647 bytes and the reset codes, one in a hundred lost.
  const double pictureBytes = 100.0 * LineLength + 2;
  EXPECT_NEAR(static_cast<double>(statsA.pictureBytesLost), pictureBytes / 100,
              pictureBytes / 100 * 0.2);
  EXPECT_EQ(a.size() + static_cast<std::size_t>(statsA.pictureBytesLost),
            static_cast<std::size_t>(pictureBytes) +
                Bytes("ECHO OFF\r\nECHO was ON\r\ncmd:\r\ncmd:").size());
  // The program still cuts lines from what arrives, whole or damaged; a damaged line
  // takes the start of the next one with it.
  Framing framing = frameLikeTheProgram(a, Marker, 640, Reset);
  ASSERT_FALSE(framing.pictures.empty());
  std::size_t cut = 0;
  for (const FramedPicture& p : framing.pictures) cut += p.lines.size();
  EXPECT_GT(cut, 30u);
  EXPECT_LT(cut, 100u);
}

}  // namespace
}  // namespace vivo::sim
