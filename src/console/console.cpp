/*
 * Draws the bars, reads function keys and typed lines, and gives the error notice, all through the
 * Console passed in; nothing is kept here between calls. Bars are placed with locate, then written
 * without a line end. The readers tell extended keys from ordinary ones by length: two bytes or
 * more against one.
 */
#include "console/console.h"

#include "base/numbers.h"

namespace vivo {

std::string barText(std::string_view text) {
  std::string bar(80, '\xdb');
  auto length = static_cast<long>(text.size());
  // The result is a 1-based column: 5 characters give 37.5, which rounds to 38, and 7 give 36.5,
  // which rounds to 36.
  long start = roundHalfEven(static_cast<double>(80 - length) / 2.0);
  for (long i = 0; i < length; ++i) {
    long column = start + i;
    if (column >= 1 && column <= 80)
      bar[static_cast<std::size_t>(column - 1)] = text[static_cast<std::size_t>(i)];
  }
  return bar;
}

void titleBar(Console& console, std::string_view text) {
  console.display().locate(1, 1);
  console.display().write(barText(text), false);
}

void statusBar(Console& console, std::string_view text) {
  if (!console.statusBarShown()) return;
  console.display().locate(25, 1);
  console.display().write(barText(text), false);
}

int readFunctionKey(Console& console, int lowest, int highest) {
  for (;;) {
    Bytes key = console.keyboard().waitKey();
    if (key.size() < 2) continue;
    // F1 arrives with last byte 59 and gives 1; F10, with 68, gives 10.
    int n = static_cast<unsigned char>(key.back()) - 58;
    if (n < lowest || n > highest) continue;
    return n;
  }
}

// No range is checked here, so other extended keys give numbers too: cursor up, with last byte 72,
// comes back as 14.
std::optional<int> pollFunctionKey(Console& console) {
  Bytes key = console.keyboard().poll();
  if (key.size() < 2) return std::nullopt;
  return static_cast<unsigned char>(key.back()) - 58;
}

void tone(Console& console, int hertz, int ticks) {
  console.sound().tone(hertz, ticks);
}
void errorTone(Console& console) {
  tone(console, 100, 10);
}
void beep(Console& console) {
  console.sound().bell();
}
void pauseMs(Console& console, int ms) {
  console.clock().pauseMs(ms);
}

void writeAt(Console& console, int row, int column, std::string_view text, bool lineEnd) {
  console.display().locate(row, column);
  console.display().write(text, lineEnd);
}

std::string readLine(Console& console, bool questionMark) {
  Display& d = console.display();
  if (questionMark) d.write("? ", false);
  // Where each typed character stands, so Backspace can put the cursor back even when
  // the entry has wrapped onto the next row.
  std::vector<std::pair<int, int>> positions;
  std::string text;
  auto erase = [&] {
    auto [row, column] = positions.back();
    positions.pop_back();
    text.pop_back();
    d.locate(row, column);
    d.write(" ", false);
    d.locate(row, column);
  };
  constexpr std::size_t MaxEntry = 255;
  for (;;) {
    Bytes key = console.keyboard().waitKey();
    if (key.size() != 1) continue;
    auto c = static_cast<unsigned char>(key[0]);
    if (c == 13) break;
    if (c == 8) {
      if (!text.empty()) erase();
      continue;
    }
    if (c == 27) {
      while (!text.empty()) erase();
      continue;
    }
    // Tested after Enter, Backspace and Esc, so a full entry can still be ended or corrected.
    if (c < 32 || c == 127 || text.size() >= MaxEntry) continue;
    const ScreenModel& m = d.model();
    int row = m.cursorRow();
    int column = m.cursorColumn();
    // After a character in the last column the cursor stands one past it; the next character is
    // then recorded at column 1 of the row below.
    if (column > m.columns()) {
      row = std::min(row + 1, ScreenModel::Rows);
      column = 1;
    }
    d.write(std::string(1, static_cast<char>(c)), false);
    // After a wrap at the bottom the screen scrolled, so read the position back.
    int writtenRow = d.model().cursorRow();
    positions.emplace_back(writtenRow == row ? row : writtenRow, column);
    text.push_back(static_cast<char>(c));
  }
  d.write("", true);
  return text;
}

// Returns only after the pause. On a 320-dot picture screen the message is not drawn, but the tone
// and pause still come.
void refusalNotice(Console& console, std::string_view message) {
  statusBar(console, message);
  errorTone(console);
  pauseMs(console, 2000);
}

}  // namespace vivo
