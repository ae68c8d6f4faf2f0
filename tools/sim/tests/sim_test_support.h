#pragma once

// Helpers for the simulator's tests: the program's side of the line, without real time.

#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "link/controller_link.h"
#include "settings/line_geometry.h"
#include "shell/program.h"
#include "sim/controller.h"
#include "sim/pacer.h"

namespace vivo::sim::testing {

// A picture as the receive loop cuts it from the stream.
struct FramedPicture {
  std::vector<Bytes> lines;  // each the line marker and dotsPerLine bytes
  bool ended = false;        // the reset codes came after it
};

struct Framing {
  Bytes beforeFirstMarker;  // what the receive loop drops: prompts, answers, echo
  std::vector<FramedPicture> pictures;
};

// Frames a stream as the receive loop does, for a loop that keeps up (each line is cut
// as soon as it is complete): bytes before a line marker are dropped, a line is the
// marker and the following bytes up to lineLength, whatever they hold, and the reset
// codes, wherever they appear in the bytes not yet cut, end the picture and everything
// received with them.
inline Framing frameLikeTheProgram(std::string_view stream, const Bytes& marker,
                                   std::size_t dotsPerLine, const Bytes& reset) {
  Framing framing;
  framing.pictures.emplace_back();
  std::size_t lineLength = marker.size() + dotsPerLine;
  std::size_t pos = 0;
  bool first = true;
  while (pos < stream.size()) {
    std::string_view rest = stream.substr(pos);
    std::size_t m = findBytes(rest, marker);
    std::size_t r = findBytes(rest, reset);
    if (first && m != NotFound) framing.beforeFirstMarker = Bytes(rest.substr(0, m));
    if (first && m == NotFound) framing.beforeFirstMarker = Bytes(rest.substr(0, r));
    if (r != NotFound && (m == NotFound || r + reset.size() <= m + lineLength)) {
      framing.pictures.back().ended = true;
      framing.pictures.emplace_back();
      pos += r + reset.size();
      first = false;
      continue;
    }
    if (m == NotFound || m + lineLength > rest.size()) break;
    first = false;
    framing.pictures.back().lines.emplace_back(rest.substr(m, lineLength));
    pos += m + lineLength;
  }
  if (framing.pictures.back().lines.empty() && !framing.pictures.back().ended)
    framing.pictures.pop_back();
  return framing;
}

// The program's line geometry for a printer type and graphics mode.
inline std::size_t programDotsPerLine(float prtype, float graphics) {
  LineGeometry geometry;
  computeLineGeometry(prtype, graphics, geometry);
  return static_cast<std::size_t>(geometry.dotsPerLine);
}

// Everything the controller sends up to `until`, at the pace of `pacer`.
inline Bytes drain(Controller& controller, Pacer& pacer, Micros until) {
  return pacer.take(controller, until);
}

// A command line as the program sends it: the text and a carriage return.
inline Bytes line(std::string_view text) {
  return Bytes(text) + "\r";
}

inline constexpr std::string_view EnterCommandMode = "\x03\x03\x03";

// The program's receive set-up up to the operator's answers, for the given parameters.
inline Bytes setUpSequence(float prtype, float fspeed, float aspect, float graphics) {
  Bytes out = line("");
  out += EnterCommandMode;
  for (const char* text : {"FAX", "FULLDUP ON", "ECHO OFF", "WIDESHFT ON"}) out += line(text);
  out += line(numericCommand("PRTYPE", prtype));
  out += line(numericCommand("FSPEED", fspeed));
  out += line(numericCommand("ASPECT", aspect));
  out += line(numericCommand("GRAPHICS", graphics));
  for (const char* text : {"PRCON OFF", "PRFAX OFF", "PROUT OFF", "VHF OFF"}) out += line(text);
  return out;
}

inline constexpr Micros Second = 1000000;

}  // namespace vivo::sim::testing
