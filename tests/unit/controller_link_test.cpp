/*
 * Checks that numericCommand joins a word and a number so that a minus sign takes the place of the
 * blank, .5 has no leading zero and 1e7 turns to exponent form.
 */
#include "link/controller_link.h"

#include <gtest/gtest.h>

namespace vivo {
namespace {

TEST(ControllerLink, NumericCommandsCarryTheValueInShortestDecimalForm) {
  struct Case {
    const char* word;
    float value;
    const char* line;
  };
  for (const Case& c : {Case{"PRTYPE", 2, "PRTYPE 2"}, Case{"PRTYPE", 10, "PRTYPE 10"},
                        Case{"PRTYPE", 20, "PRTYPE 20"}, Case{"GRAPHICS", 0, "GRAPHICS 0"},
                        Case{"FSPEED", .5f, "FSPEED .5"}, Case{"ASPECT", -1, "ASPECT-1"},
                        Case{"ASPECT", -2.5f, "ASPECT-2.5"}, Case{"PRTYPE", 1e7f, "PRTYPE 1E+07"}})
    EXPECT_EQ(numericCommand(c.word, c.value), c.line);
}

}  // namespace
}  // namespace vivo
