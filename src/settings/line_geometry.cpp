#include "settings/line_geometry.h"

#include <array>
#include <cmath>

namespace vivo {

namespace {

// Seven entries a printer-type group, graphics modes 0 to 6.
constexpr std::array<int, 84> DensityTable = {
    60,  120, 120, 240, 80, 72, 90,   // group 1: PRTYPE 3 and below
    60,  120, 120, 240, 80, 72, 90,   // group 8: 4 to 7
    60,  120, 144, 200, 80, 72, 100,  // group 15: 8, 9
    136, 120, 144, 160, 80, 72, 96,   // group 22: 12 to 19
    60,  60,  60,  60,  60, 72, 100,  // group 29: 20, 21
    60,  120, 144, 240, 60, 72, 0,    // group 36: 24 to 27
    60,  120, 0,   0,   0,  0,  0,    // group 43: 28, 29
    60,  120, 120, 240, 80, 72, 90,   // group 50: 32 to 35
    60,  60,  60,  60,  60, 60, 60,   // group 57: 36
    60,  120, 120, 120, 60, 72, 144,  // group 64: 40 to 43
    72,  144, 144, 72,  72, 72, 72,   // group 71: 44 to 47
    80,  160, 80,  80,  80, 80, 80,   // group 78: 48 to 51
};

struct GroupTest {
  float above;  // strict lower bound; -inf for none
  float below;  // strict upper bound; +inf for none
  int group;    // 0 for none
};

constexpr float Inf = INFINITY;

// The tests run in this order and the last that holds decides, so a fraction between
// two whole numbers takes the group of the later test.
constexpr std::array<GroupTest, 17> GroupTests = {{
    {-Inf, 4, 1},
    {3, 8, 8},
    {7, 10, 15},
    {9, 12, 0},
    {11, 20, 22},
    {19, 22, 29},
    {21, 24, 0},
    {23, 28, 36},
    {27, 30, 43},
    {29, 32, 0},
    {31, 36, 50},
    {35, 37, 57},
    {36, 40, 0},
    {39, 44, 64},
    {43, 48, 71},
    {47, 52, 78},
    {51, Inf, 0},
}};

}  // namespace

int densityTableEntry(int position) {
  if (position < 1 || position > static_cast<int>(DensityTable.size())) return 0;
  return DensityTable[static_cast<std::size_t>(position - 1)];
}

bool computeLineGeometry(float prtype, float graphics, LineGeometry& geometry) {
  float half = prtype / 2;
  geometry.lineWidth = (half == std::floor(half)) ? 8.0f : 13.0f;

  int group = 0;
  for (const GroupTest& test : GroupTests)
    if (prtype > test.above && prtype < test.below) group = test.group;

  bool usable = true;
  if (group == 0) {
    usable = false;
  } else if (!(graphics >= 0 && graphics <= 6 && graphics == std::floor(graphics))) {
    // A mode that is not a whole number 0 to 6 has no entry of its own in the group:
    // counting on from the group's first entry would read another printer type's
    // densities. It is reported like an unusable mode.
    geometry.dotDensity = 0;
    usable = false;
  } else {
    geometry.dotDensity = static_cast<float>(densityTableEntry(group + static_cast<int>(graphics)));
    if (geometry.dotDensity == 0) usable = false;
  }
  geometry.dotsPerLine = geometry.dotDensity * geometry.lineWidth;
  return usable;
}

}  // namespace vivo
