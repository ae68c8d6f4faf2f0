// The whole correction of a chart as the simulator sends it: slant, offset and noise
// at once, the remembered slant, and what the PNG's text says.

#include "correction/correction.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "correction/chart_support.h"

namespace vivo {
namespace {

using test::imageOf;

// Sends simulated weather charts through correctChart and holds the outcome against the chart that
// went in. A chart is drawn by weatherChart, bent by receivedAs, turned into a picture by imageOf
// and corrected, with a remembered slant or none. The tests then look at where the slant came
// from, how straight the frame and meridians stand, which dots survived, and the sentence
// correctionText makes of it. They share no state.
TEST(Correction, ChartsSentWithSlantOffsetAndNoiseComeOutStraightAndClean) {
  struct Case {
    double ppm;
    int offset;
    double noise;
    int number;
    int height;
  };
  // The lean grows with the height: 300 ppm of 640 dots over 800 rows is about 154 dots, and even
  // -7 ppm over 2400 rows is about 11.
  const Case cases[] = {{-48, 212, 0.005, 1, 800},  {300, 5, 0.005, 2, 800},
                        {-300, 400, 0.005, 3, 800}, {120, 0, 0.002, 4, 1600},
                        {0, 212, 0.005, 5, 800},    {-7, 620, 0.005, 6, 2400}};
  for (const Case& c : cases) {
    sim::Bitmap chart = sim::weatherChart(640, c.height, c.number);
    sim::Bitmap noisy = sim::receivedAs(chart, {c.ppm, c.offset, c.noise}, 9);
    // With no remembered slant given, the slant can come only from the measurement.
    CorrectedChart out = correctChart(imageOf(noisy), std::nullopt);
    const Correction& done = out.correction;
    // The geometry found on the noisy chart, applied to the chart without the noise.
    PictureImage clean = straighten(imageOf(sim::receivedAs(chart, {c.ppm, c.offset, 0}, 9)),
                                    done.slantPpm, done.offsetDots);
    // Straightness is taken without noise because straightnessOf trusts the first dark dot from
    // the left as the frame; a speckle in the margin would pass for it.
    test::Straightness s = test::straightnessOf(chart, clean);
    // The noise as it stands in the corrected chart, and what the filter left of it.
    test::Tally t =
        test::tally(clean, straighten(imageOf(noisy), done.slantPpm, done.offsetDots), out.image);
    // The division needs at least one speckle, which the noise in each case provides; 40 left of
    // 1,000 gives 0.96.
    double removed = 1 - static_cast<double>(t.specklesLeft) / static_cast<double>(t.speckles);
    std::printf(
        "%6.0f ppm, offset %3d, noise %.3f, chart %d: %s; meridians %.1f..%.1f, frame %d, "
        "%.2f%% of %ld speckles removed, %ld chart dots of %ld lost\n",
        c.ppm, c.offset, c.noise, c.number, correctionText(done).c_str(), s.lowest, s.highest,
        s.frameWorst, 100 * removed, t.speckles, t.chartDotsLost, t.chartDots);
    EXPECT_EQ(done.slantFrom, Correction::Slant::Measured);
    EXPECT_NEAR(done.slantPpm, c.ppm, 1.0);
    // Without samples the spread would be -1e9 minus 1e9 and pass the next check, so enough rows
    // must have been measured first.
    EXPECT_GT(s.samples, 100);
    EXPECT_LE(s.spread(), 1.0);
    EXPECT_LE(s.frameWorst, 2);
    EXPECT_GE(removed, 0.95);
    EXPECT_LE(t.chartDotsLost, t.chartDots / 1000);
  }
}

TEST(Correction, AStraightCleanChartComesBackDotForDot) {
  for (int number : {1, 2, 5}) {
    PictureImage chart = imageOf(sim::weatherChart(640, 800, number));
    CorrectedChart out = correctChart(chart, std::nullopt);
    EXPECT_EQ(out.image.height, chart.height);
    // Equal rows leave no room for a shift of one dot or a single dot taken for a speckle.
    EXPECT_TRUE(out.image.rows == chart.rows) << number;
    EXPECT_EQ(correctionText(out.correction), "slant 0 ppm, offset 0 dots, 0 speckles removed");
  }
}

TEST(Correction, AChartTooShortToMeasureTakesTheRememberedSlant) {
  sim::Bitmap chart = sim::weatherChart(640, 96, 1);
  PictureImage received = imageOf(sim::receivedAs(chart, {-48, 0, 0}, 1));
  CorrectedChart remembered = correctChart(received, -48.0);
  EXPECT_FALSE(remembered.correction.measured.confident);
  EXPECT_EQ(remembered.correction.slantFrom, Correction::Slant::Remembered);
  // The remembered value is passed on unchanged, so it is compared exactly, not within a tolerance
  // as a measured one is.
  EXPECT_EQ(remembered.correction.slantPpm, -48.0);
  // The first 43 characters end just before the speckle count, which is left open.
  EXPECT_EQ(correctionText(remembered.correction).substr(0, 43),
            "slant -48 ppm (remembered), offset 0 dots, ");
  test::Straightness straight = test::straightnessOf(chart, remembered.image);
  EXPECT_EQ(straight.frameWorst, 0);
  CorrectedChart unknown = correctChart(received, std::nullopt);
  EXPECT_EQ(unknown.correction.slantFrom, Correction::Slant::None);
  EXPECT_EQ(unknown.correction.slantPpm, 0);
  // Left leaning: 48 ppm of 640 dots is 3 dots over the 96 rows, 2 over the rows measured.
  EXPECT_GE(test::straightnessOf(chart, unknown.image).frameWorst, 2);
}

TEST(Correction, AnEmptyPictureIsLeftAsItIs) {
  PictureImage blank;
  blank.width = 640;
  blank.height = 800;
  blank.rows.assign(blank.stride() * 800, 0xff);
  // The remembered slant is still reported, but moving white dots over white paper changes
  // nothing, so the rows stay equal.
  CorrectedChart out = correctChart(blank, 12.0);
  EXPECT_EQ(out.correction.slantFrom, Correction::Slant::Remembered);
  EXPECT_TRUE(out.image.rows == blank.rows);
  PictureImage none;
  EXPECT_EQ(correctChart(none, std::nullopt).image.height, 0);
}

TEST(Correction, AMeasurementFarFromTheRememberedSlantIsAppliedAndSaidSo) {
  sim::Bitmap chart = sim::weatherChart(640, 800, 1);
  PictureImage received = imageOf(sim::receivedAs(chart, {120, 212, 0}, 1));
  CorrectedChart far = correctChart(received, -48.0);
  EXPECT_TRUE(far.correction.disagrees);
  EXPECT_NEAR(far.correction.slantPpm, 120, 1);
  EXPECT_EQ(correctionText(far.correction),
            "slant 120 ppm (-48 ppm remembered), offset 212 dots, 0 speckles removed");
  // 110 is 10 ppm from the measured 120 and counts as agreement, where -48, 168 ppm away, did not.
  // The measured slant is applied both times, and the text names the remembered one only when they
  // disagree.
  CorrectedChart near = correctChart(received, 110.0);
  EXPECT_FALSE(near.correction.disagrees);
  EXPECT_EQ(correctionText(near.correction), "slant 120 ppm, offset 212 dots, 0 speckles removed");
}

TEST(Correction, TheTextGroupsThousands) {
  Correction c;
  c.slantPpm = -48.4;
  c.offsetDots = 212;
  c.speckles = 1340;
  EXPECT_EQ(correctionText(c), "slant -48 ppm, offset 212 dots, 1,340 speckles removed");
  c.speckles = 1234567;
  // -0.3 rounds to zero and must lose its sign too; printf's %.0f would write -0.
  c.slantPpm = -0.3;
  EXPECT_EQ(correctionText(c), "slant 0 ppm, offset 212 dots, 1,234,567 speckles removed");
}

}  // namespace
}  // namespace vivo
