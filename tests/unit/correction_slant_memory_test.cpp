// The slant remembered for each controller, in FAXSLANT.DAT beside FAXCFG.DAT.

#include <gtest/gtest.h>

#include "correction/slant_memory.h"
#include "platform/memory/memory_machine.h"

namespace vivo {
namespace {

// Gives a correction that learn() accepts; tests then change slantFrom to see it refused.
Correction measured(double ppm) {
  Correction c;
  c.slantFrom = Correction::Slant::Measured;
  c.slantPpm = ppm;
  c.measured.confident = true;
  return c;
}

// The input mixes both line endings, an empty line and a last line without an ending.
TEST(SlantMemory, ReadsWhatItWritesAndPassesOverWhatItCannotRead) {
  SlantMemory m = SlantMemory::parse(
      "COM1 -48.2\r\nCOM2 12\n\nCOM3 lots\n 5\nCOM4 9999\nCOM5 1e400\nCOM6 7.5x\nCOM7 -0.04");
  EXPECT_EQ(m.slantFor("COM1"), -48.2);
  EXPECT_EQ(m.slantFor("COM2"), 12.0);
  // In order: a word for a number, a value out of range, one too large for a double, trailing
  // characters, and a line with no name.
  for (const char* name : {"COM3", "COM4", "COM5", "COM6", ""})
    EXPECT_FALSE(m.slantFor(name).has_value()) << name;
  // Slants are written to one decimal, and -0.04 becomes 0.0 without a minus sign.
  EXPECT_EQ(m.text(), "COM1 -48.2\nCOM2 12.0\nCOM7 0.0\n");
  // Reading the written text back must change nothing, so repeated saves do not drift.
  EXPECT_EQ(SlantMemory::parse(m.text()).text(), m.text());
}

TEST(SlantMemory, LearnsOnlyMeasuredSlants) {
  SlantMemory m;
  EXPECT_TRUE(m.learn("COM1", measured(-48.24)));
  EXPECT_EQ(m.slantFor("COM1"), -48.2);
  EXPECT_FALSE(m.learn("COM1", measured(-48.21)));  // the same to a tenth
  Correction remembered = measured(30);
  remembered.slantFrom = Correction::Slant::Remembered;
  // 30 differs from the stored -48.2, so it is the Remembered origin that gets it refused, not an
  // unchanged value.
  EXPECT_FALSE(m.learn("COM1", remembered));
  Correction none;
  EXPECT_FALSE(m.learn("COM2", none));
  EXPECT_FALSE(m.learn("COM 2", measured(3)));  // a name the file could not hold
  EXPECT_TRUE(m.learn("COM1", measured(120)));
  // The new slant replaces the old one under the same name, and the refused names left no line.
  EXPECT_EQ(m.text(), "COM1 120.0\n");
}

TEST(SlantMemory, LivesInAFileBesideTheSettings) {
  memory::MemoryMachine machine;
  // A missing file reads as an empty memory.
  EXPECT_FALSE(loadSlantMemory(machine.files()).slantFor("COM1").has_value());
  SlantMemory m;
  m.learn("COM1", measured(-48));
  saveSlantMemory(machine.files(), m);
  EXPECT_EQ(machine.files_.contents(SlantMemoryFileName), "COM1 -48.0\n");
  EXPECT_EQ(loadSlantMemory(machine.files()).slantFor("COM1"), -48.0);
  // A file too long to be a memory is not read.
  machine.files_.put(SlantMemoryFileName, Bytes(100000, '7'));
  EXPECT_EQ(loadSlantMemory(machine.files()).text(), "");
}

}  // namespace
}  // namespace vivo
