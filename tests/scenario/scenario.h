#pragma once

// Runs the whole program on the in-memory machine. A test scripts keys and controller
// bytes, runs, then checks the screen, the dots, the bytes sent and the files; with the
// machine's recorder switched on, also the screen at moments gone by the end of the run.
// When a check of the test has failed, the scenario prints the screen as text and writes
// the dot plane as a PNG image next to the test binary.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/memory/memory_machine.h"
#include "settings/settings.h"
#include "shell/program.h"
#include "shell/run_state.h"

namespace vivo {

// Settings in test messages: the file form, control bytes as <n>.
void PrintTo(const Settings& settings, std::ostream* os);

}  // namespace vivo

namespace vivo::testing {

using Cause = memory::Snapshot::Cause;

class Scenario {
 public:
  Scenario();
  ~Scenario();

  memory::MemoryMachine machine;
  RunState run{machine};

  // Presses keys by name, one after the other (see ScriptedKeyboard::press).
  Scenario& keys(std::initializer_list<std::string> names);
  // Types text and presses Enter.
  Scenario& typeLine(const std::string& text);

  // Runs the program from its start until it ends (F10) or the script runs out.
  // Returns true when it ended through F10.
  bool runProgram();
  // Runs from a shell entry point, with the run state as the test set it.
  bool runFrom(Next entry);
  const std::string& stoppedWaiting() const { return stoppedAt_; }

  const ScreenModel& screen() const { return machine.display_.model(); }
  std::string row(int r) const { return screen().rowText(r); }
  // Text of `length` characters at row, column (1-based).
  std::string textAt(int r, int column, std::size_t length) const;
  // The status bar text with its blocks removed from both ends.
  std::string statusText() const;
  memory::TempDirFiles& files() { return machine.files_; }
  memory::ScriptedSerial& serial() { return machine.serial_; }
  memory::CapturePrinter& printer() { return machine.printer_; }
  memory::RecordedSound& sound() { return machine.sound_; }
  memory::ScriptedKeyboard& keyboard() { return machine.keyboard_; }
  memory::VirtualClock& clock() { return machine.clock_; }
  memory::Recorder& recorder() { return machine.recorder; }

 private:
  std::string stoppedAt_;
};

// A bar: 80 full blocks with `text` laid over the middle, for comparisons.
std::string bar(const std::string& text);
// The text of a bar with its blocks removed from both ends.
std::string barContent(const std::string& bar);

// A whole 80-column row holding `text` from `column` on.
std::string lineAt(int column, const std::string& text);
std::string blankRow();

}  // namespace vivo::testing
