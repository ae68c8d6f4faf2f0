#pragma once

// Pictures as images of the kitty graphics protocol (kitty, WezTerm, Konsole, ghostty): one
// image a text row of the picture window, each under its own id, lying above the text with
// the cells of the text left transparent.

#include <string>
#include <vector>

#include "platform/terminal/picture_encoder.h"

namespace vivo {

// One kitty graphics protocol image of dot rows [firstDotRow, endDotRow), `width` x
// `height` pixels, sent as PNG (f=100) and shown at the cursor under image `imageId` and
// placement 1, above the text, the cursor left where it stands. It is sampled as sixel
// does when it shrinks the dots; where it enlarges them, a pixel shows the dot it lies in.
// The pixels of the cells flagged in `clearCells` (one flag a cell of the image's width)
// are transparent, so that text written there stays readable: the PNG is then of two bits
// a pixel with a palette of a transparent entry, black and white, else 1-bit gray. Throws
// std::runtime_error when deflate fails.
std::string kittyImage(const ScreenModel& model, int firstDotRow, int endDotRow, int width,
                       int height, int imageId, const std::vector<bool>& clearCells = {});

// The whole of `dots` as kitty images (1-bit PNG) without ids, which the terminal keeps as
// its own (in its history too), cut into strips of `stripHeight` pixel rows, the cursor
// left where each one starts.
std::vector<std::string> kittyStrips(const PackedDots& dots, int width, int height,
                                     int stripHeight);

// A piece of an overview's cell row that an image of the row already shows in part: the
// dots `white` (one byte a dot, 1 white, `width` x `height`) as a 1-bit PNG at the cursor,
// `yOffset` pixels down in its cell, under `imageId` and placement 1, at z index `layer`
// (at least 1), so that it lies above the row's image and the pieces of lower layers
// wherever they overlap: a later piece paints the row the earlier one cut short at the
// picture's end. Throws std::runtime_error when deflate fails.
std::string kittyOverviewPiece(const std::vector<std::uint8_t>& white, int width, int height,
                               int imageId, int yOffset, int layer);

// Deletes every image shown on the screen and frees its data (kitty graphics protocol).
inline constexpr const char* KittyDeleteImages = "\x1b_Ga=d,d=A,q=2\x1b\\";

class KittyEncoder final : public PictureEncoder {
 public:
  // The ids of the images the picture window uses, one a text row.
  static constexpr int FirstImageId = 0x56470001;

  PictureStyle style() const override { return PictureStyle::Kitty; }
  void composeRow(const ScreenModel& model, const ScreenLayout& layout, int row,
                  CellRows target) const override;
  void emitImages(PictureFrame& frame) override;
  bool drawsAroundCursor() const override { return true; }
  const char* eraseImages() const override { return KittyDeleteImages; }
  void emitArea(PictureArea& area) override;
  void eraseAreaImage(int imageId, std::string& out) override;
  void screenCleared() override;
  void windowScrolled(int rows) override;

 private:
  // The image id shown in each text row of the picture window.
  std::vector<int> ids_;
};

}  // namespace vivo
