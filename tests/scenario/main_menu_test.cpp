#include <gtest/gtest.h>

#include "scenario/scenario.h"

namespace vivo::testing {
namespace {

TEST(MainMenu, StartsOnDefaultsWithoutWritingAFile) {
  Scenario s;
  s.keys({"F10"});
  ASSERT_TRUE(s.runProgram());
  EXPECT_FALSE(s.files().exists("FAXCFG.DAT"));
  EXPECT_EQ(s.run.comOpenString, "COM1:1200,N,8,1,CS0,DS0,CD0");
  EXPECT_EQ(s.run.printerDeviceName, "LPT1:");
  EXPECT_EQ(s.run.dotsPerLine(), 640u);
  EXPECT_EQ(s.textAt(15, 20, 17), " HAVE A GOOD DAY!");
}

}  // namespace
}  // namespace vivo::testing
