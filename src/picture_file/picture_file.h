#pragma once

// The .PCC picture file: its name, its layout and its header. A picture file is the
// settings block of the settings in force when the picture began (15 items, the same bytes
// as FAXCFG.DAT), then the picture lines one after the other with nothing between them:
// each the line marker and dotsPerLine graphics bytes, as received. This folder owns the
// format; the reception writes it (picture_writer.h), the saved-picture play, the PNG
// export, the viewer and the gallery read it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "settings/settings.h"

namespace vivo {

// The extension every picture file the program writes has, and the wildcard that lists them.
inline constexpr const char* PictureExtension = ".PCC";
inline constexpr const char* PictureWildcard = "*.PCC";

// Whether `name` ends in the picture extension, in capitals or in small letters.
bool hasPictureExtension(std::string_view name);

// The picture file of a base name typed at the reception's set-up: "WX" -> "WX.PCC", and
// with the number of an automatically logged picture "WX" and 3 -> "WX3.PCC".
std::string pictureFileName(const std::string& base, std::optional<int> number = std::nullopt);

// The PNG's name beside a picture file: SKY.PCC -> SKY.PNG, sky.pcc -> sky.png; a name
// without the picture extension gets .PNG added.
std::string pngNameFor(const std::string& pictureName);

// How the lines of a picture are laid out: each is the marker, then dotsPerLine graphics
// bytes (one byte a column of eight dots, bit 7 the top dot).
struct LineLayout {
  Bytes marker;
  std::size_t dotsPerLine = 0;
  std::size_t lineLength() const { return marker.size() + dotsPerLine; }
};

// The layout a picture file's header gives: the marker its settings build and the line
// geometry of its PRTYPE and GRAPHICS; nothing when they give no usable line (no
// geometry, or a line of no dots or of more than a million).
std::optional<LineLayout> layoutOfHeader(const Settings& header);

}  // namespace vivo
