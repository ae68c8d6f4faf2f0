#pragma once

// What a received picture is, as the schedule names it: the caption that goes into the
// window title, the PNG's text and the sidecar file beside the picture (WX1.PCC ->
// WX1.json).

#include <optional>
#include <string>

#include "schedule/schedule_match.h"

namespace vivo {

struct PictureRecord {
  std::string pictureFile;         // "WX1.PCC"
  std::optional<Occurrence> slot;  // nothing: the picture matches no slot
  std::optional<Hertz> frequency;  // the assigned frequency the radio was tuned to
  UtcSeconds start = 0;            // the first line
  UtcSeconds end = 0;              // the last line
  long lines = 0;
  bool complete = false;  // ended by the reset codes, not cut short
  std::string caption() const { return slot ? vivo::caption(*slot) : Unscheduled; }
};

// WX1.PCC -> WX1.json (the extension's letter case is kept for the name before it).
std::string sidecarNameFor(const std::string& pictureFile);

// The sidecar: one JSON object with the caption, the station and slot, the frequency,
// the area and its bounds, the UTC start and end, the lines, whether the picture is
// complete, and the picture file.
std::string sidecarJson(const PictureRecord& record);

// A JSON string in quotes, with what JSON must escape escaped.
std::string jsonString(const std::string& text);

}  // namespace vivo
