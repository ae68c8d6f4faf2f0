#pragma once

// Pictures as sixel images (DEC's graphics, xterm -ti vt340, foot, mlterm, WezTerm): two
// colours, one image for each group of changed picture rows, covering its cells.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/picture_encoder.h"

namespace vivo {

// A sixel image of dot rows [firstDotRow, endDotRow) of the plane, `width` x `height`
// pixels, two colours (0 black, 1 white), scaled with the same rule as braille.
std::string sixelImage(const ScreenModel& model, int firstDotRow, int endDotRow, int width,
                       int height);
// The whole of `dots` as one sixel image of width x height pixels, scaled with the rule of
// the screen's pictures.
std::string sixelImage(const PackedDots& dots, int width, int height);
// The same, cut into sixel images of `stripHeight` pixel rows (the last one shorter), to be
// shown one below the other: terminals refuse images beyond a size of their own.
std::vector<std::string> sixelStrips(const PackedDots& dots, int width, int height,
                                     int stripHeight);

class SixelEncoder final : public PictureEncoder {
 public:
  PictureStyle style() const override { return PictureStyle::Sixel; }
  void composeRow(const ScreenModel& model, const ScreenLayout& layout, int row,
                  CellRows target) const override;
  void emitImages(PictureFrame& frame) override;
  int mostAreaWidth() const override { return 1000; }
  // Draws the area from its top cell row, painting only the rows after its unchanged
  // ones: the pixels above are left as they are, so that a growing overview costs the
  // rows a line changes, not the six-pixel bands or cell rows around them.
  void emitArea(PictureArea& area) override;

 private:
  // How many text rows an image of the screen that starts on a text row covers at least.
  static int rowGroup(const TerminalGeometry& geometry);

  std::vector<std::uint8_t> white_;  // the pixels of the image being made, kept for the next
};

}  // namespace vivo
