#pragma once

#include <string_view>

#include "sim/bitmap.h"

namespace vivo::sim {

// A 5 x 7 dot font of capital letters, digits and common signs, drawn in code so that
// the built-in pictures need no font file. Small letters are drawn as capitals; a sign
// the font lacks is drawn as a question mark.
inline constexpr int GlyphWidth = 5;
inline constexpr int GlyphHeight = 7;
// Each character takes its glyph and one blank column.
inline constexpr int GlyphAdvance = GlyphWidth + 1;

// Draws `text` with its top left corner at (x, y), each font dot `scaleX` by `scaleY`
// picture dots.
void drawText(Bitmap& bitmap, int x, int y, std::string_view text, int scaleX, int scaleY);
// The width in dots of `text` drawn at `scaleX`, without the blank after the last glyph.
int textWidth(std::string_view text, int scaleX);

}  // namespace vivo::sim
