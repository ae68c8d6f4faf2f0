#pragma once

// Pictures as braille characters (U+2800..U+28FF): eight dots a cell, in any terminal that
// has the glyphs. The picture grows with the terminal, up to one braille dot a screen dot.

#include <string>

#include "platform/terminal/picture_encoder.h"

namespace vivo {

// The braille character for one terminal cell of a picture drawn over `areaColumns` x
// `areaRows` cells. A braille dot is raised (white paper) only when every dot of the plane
// it stands for is white, so a thin dark line survives any scaling down.
char32_t brailleCell(const ScreenModel& model, int cellColumn, int cellRow, int areaColumns,
                     int areaRows);

// The whole of `dots` as `cellRows` lines of `columns` braille characters in UTF-8, each
// line ended by a line feed, scaled with the same rule.
std::string brailleText(const PackedDots& dots, int columns, int cellRows);

class BrailleEncoder final : public PictureEncoder {
 public:
  PictureStyle style() const override { return PictureStyle::Braille; }
  ScreenLayout layout(ScreenMode mode, const TerminalGeometry& geometry) const override;
  void composeRow(const ScreenModel& model, const ScreenLayout& layout, int row,
                  CellRows target) const override;
  void cellDots(const TerminalGeometry& geometry, int& across, int& down,
                double& aspect) const override;
  void emitArea(PictureArea& area) override;
  bool drawsWithCharacters() const override { return true; }
};

}  // namespace vivo
