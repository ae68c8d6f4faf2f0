#pragma once

namespace vivo {

// The length of a picture line: the printer's dot density in the chosen graphics mode
// times the printable width of its paper.
struct LineGeometry {
  float lineWidth = 0;    // 8 or 13 inches
  float dotDensity = 0;   // dots per inch; kept when a lookup fails
  float dotsPerLine = 0;  // graphics bytes in one picture line
};

// The density table entry at 1-based list position `position` (1..84), or nothing
// beyond the table.
int densityTableEntry(int position);

// Derives the geometry from PRTYPE and GRAPHICS. Returns false when the printer type
// belongs to no group, or the mode is unusable with it (a zero entry), or GRAPHICS is not
// a whole number from 0 to 6; the caller then reports it. `geometry.dotDensity` keeps its
// old value when no group is found, and becomes 0 for an unusable mode.
bool computeLineGeometry(float prtype, float graphics, LineGeometry& geometry);

}  // namespace vivo
