#pragma once

// Scenarios of the saved-picture display (F5) and print (F3): picture files written by
// the test, the whole program run on the in-memory machine, every status bar and every
// text written recorded.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "scenario/scenario.h"
#include "settings/settings.h"

namespace vivo::testing::saved_pictures {

// The picture window as the band rule draws it: bands at dot rows 0, 8, ..., 184, then
// every band at 182 followed by a scroll of 8 dot rows. Kept apart from the program's
// plotter so that the screen can be checked against it.
class ReferenceWindow {
 public:
  static constexpr int Width = 640;
  static constexpr int Height = 192;
  // Draws the graphics bytes of one line: a 0 bit lights its dot; bytes past the last
  // column pile into it.
  void draw(std::string_view bytes);
  bool dot(int x, int y) const {
    return rows_[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
  }
  int scrolls() const { return scrolls_; }

 private:
  std::array<std::array<bool, Width>, Height> rows_{};
  int bandTop_ = 0;
  int scrolls_ = 0;
};

// Whether the picture window of `screen` (dot rows 0..191) shows exactly `expected`.
::testing::AssertionResult windowMatches(const ScreenModel& screen,
                                         const ReferenceWindow& expected);

// The printer settings of the pictures of these tests: PRTYPE 2 and GRAPHICS 4 (640
// graphics bytes a line), a 9-byte line marker, reset codes ESC @.
Settings standardSettings();
constexpr std::size_t StandardDots = 640;
constexpr std::size_t StandardLineLength = 649;

// The line marker of standardSettings(): its newline codes, then its graphics code 4.
Bytes standardMarker();
// Line `index` of a picture: `marker`, then `dots` graphics bytes of a pattern that
// varies from line to line and never holds byte 26 or 27 (so neither a marker nor the
// reset codes ESC @ turn up in the data).
Bytes pictureLine(const Bytes& marker, std::size_t dots, int index);
// Lines first..first+count-1.
Bytes pictureBody(const Bytes& marker, std::size_t dots, int count, int first = 0);

// How many lines a play loop has played when a key waits for poll n + 1. Each pass polls
// once before it looks for a line and once more before it plays one; line i is complete
// in pass ceil(i * lineLength / chunk), so its second poll is poll number pass + i.
int linesBeforePoll(int n, std::size_t chunk, std::size_t lineLength, int lines);

// The whole program on the in-memory machine, recording every status bar and every text
// written.
class PictureScenario {
 public:
  PictureScenario();

  Scenario s;
  RunState& run = s.run;

  // FAXCFG.DAT with `settings`: what applySettings makes the active values.
  void putSettingsFile(const Settings& settings);
  // A picture file: the header of `settings`, then `body`.
  Bytes putPicture(const std::string& name, const Settings& settings, const Bytes& body);

  // Presses keys long after everything before them: the play loops never let the clock
  // run, so these keys come only to the waits that follow a loop, not to its polls.
  void keysLater(std::initializer_list<std::string> names);
  static constexpr std::int64_t Later = 1'000'000'000;

  // Runs from the start; true when the program ended with F10.
  bool runProgram() { return s.runProgram(); }
  // Runs from a shell entry point with the run state as the test set it.
  bool runFrom(Next entry) { return s.runFrom(entry); }
  const std::string& stoppedWaiting() const { return s.stoppedWaiting(); }

  // The status bars in the order drawn, blocks removed from both ends.
  std::vector<std::string> bars() const;
  // Whether `message` was shown on the status bar at some time.
  bool showed(const std::string& message) const;
  // How many times `message` was shown.
  int timesShown(const std::string& message) const;
  // The status bars from the first showing of `from` on.
  std::vector<std::string> barsFrom(const std::string& from) const;
  // Whether `text` was written to the screen at some time (in one write).
  bool wrote(const std::string& text) const;
  // Whether a tone of `hertz` for `ticks` was sounded, and how often.
  int tones(int hertz, int ticks) const;
  // How many pauses of `ms` milliseconds were made.
  int pauses(int ms) const;
};

// The messages of the prompt and the two activities.
const std::string DisplayPrompt =
    " ENTER THE FILE NAME YOU WISH TO DISPLAY OR ENTER `*' FOR DIRECTORY ";
const std::string PrintPrompt =
    " ENTER THE FILE NAME YOU WISH TO PRINT OR ENTER `*' FOR DIRECTORY ";
const std::string MainMenuPrompt = " ENTER THE FUNCTION OF YOUR CHOICE ";
const std::string Displaying = " DISPLAYING PICTURE .. HIT ANY KEY FOR MAIN MENU ";
const std::string HitAnyKeyToContinue = " HIT ANY KEY TO CONTINUE ";
const std::string HitAnyKeyForMainMenu = " HIT ANY KEY FOR MAIN MENU ";
const std::string DisplayResetEnd = " PICTURE COMPLETE .. HIT ANY KEY FOR MENU ";
const std::string Printing = " PRINTING PICTURE .  HIT ANY KEY TO STOP ";
const std::string PrintEnd = " PICTURE COMPLETE ..  HIT ANY KEY TO CONTINUE ";
const std::string PrintResetEnd = " PICTURE COMPLETE .. HIT ANY KEY TO CONTINUE ";
const std::string NeedsExtension = " I MUST HAVE THE EXTENSION ` .PCC ' ON THE FILE ";
const std::string NotFoundMessage = " ERROR FILE NAME NOT FOUND ";

}  // namespace vivo::testing::saved_pictures
