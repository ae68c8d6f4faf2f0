#pragma once

#include <string>

#include "platform/screen_model.h"

namespace vivo::memory {

// Writes the visible dot plane (640 or 320 dots wide, 200 high) as a black-and-white PNG
// image, colour 3 white. Returns false when the file cannot be written.
bool writeDotPlanePng(const ScreenModel& model, const std::string& path);

// The screen as text, one line a row, code page 437 blocks shown as '#', for failure
// reports.
std::string screenAsText(const ScreenModel& model);

}  // namespace vivo::memory
