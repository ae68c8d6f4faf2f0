#pragma once

namespace vivo {

// Where an activity continues when it ends. Activities never return into a menu: the
// shell's trampoline runs the entry point they name.
enum class Next { StartUp, ApplySettings, MainMenu, Quit };

}  // namespace vivo
