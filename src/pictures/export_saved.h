#pragma once

// Saved pictures as PNG images: main menu F4, and the PNG written beside every picture
// file a reception closes when the launcher asks for it.

#include <string>

#include "base/bytes.h"
#include "failures/error_trap.h"
#include "failures/failure_locations.h"
#include "platform/platform.h"

namespace vivo {

// Writes the PNG of the closed picture file `pictureName` beside it, with the active
// reset codes `resetCodes`. A failure is reported once through the error trap and the
// reception goes on; the picture file itself is only read. A picture without a whole line
// gets no PNG.
void writePngBeside(Files& files, ErrorTrap& trap, const Bytes& resetCodes,
                    const std::string& pictureName);

}  // namespace vivo
