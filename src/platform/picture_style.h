#pragma once

// How a terminal shows the dots of a picture, and the user's choice of it (--graphics).

#include <optional>
#include <string_view>

namespace vivo {

enum class PictureStyle { Braille, Sixel, Kitty };

// The user's choice: one style, or nothing for the style the terminal's answers call for.
using StyleChoice = std::optional<PictureStyle>;

// The words --graphics takes, for messages.
inline constexpr const char* StyleChoiceWords = "auto, kitty, sixel or braille";

// Reads a --graphics value ("auto", "kitty", "sixel", "braille") into `choice`; false,
// with `choice` unchanged, for any other text.
inline bool readStyleChoice(std::string_view text, StyleChoice& choice) {
  if (text == "auto") {
    choice = std::nullopt;
  } else if (text == "kitty") {
    choice = PictureStyle::Kitty;
  } else if (text == "sixel") {
    choice = PictureStyle::Sixel;
  } else if (text == "braille") {
    choice = PictureStyle::Braille;
  } else {
    return false;
  }
  return true;
}

}  // namespace vivo
