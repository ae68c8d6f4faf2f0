/*
 * Plays the controller's side of the connection: receive takes the program's bytes, readyAt tells
 * when the next byte back is due, and takeByte hands it over. Bytes typed in command mode gather
 * into a line that execute runs; TRANS switches to transparent mode, where picture data flows. The
 * cursor holds the picture, line and start time due next, and item_ the bytes built for it. Queued
 * text goes out before picture bytes. readyAt builds the items, so it has to return a time before
 * each takeByte.
 */
#include "sim/controller.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace vivo::sim {

namespace {

constexpr char ControlC = '\x03';
constexpr std::size_t LongestCommandLine = 127;

std::string upper(std::string_view text) {
  std::string out;
  for (char c : text) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return out;
}

std::string trim(std::string_view text) {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(begin, end - begin + 1));
}

// Pointers to members let one loop in execute serve the whole table, so another on/off command
// takes a row here and a flag in the state.
struct FlagCommand {
  const char* word;
  bool ControllerState::*member;
};

constexpr FlagCommand FlagCommands[] = {
    {"ECHO", &ControllerState::echo},         {"FULLDUP", &ControllerState::fulldup},
    {"WIDESHFT", &ControllerState::wideshft}, {"PRCON", &ControllerState::prcon},
    {"PRFAX", &ControllerState::prfax},       {"PROUT", &ControllerState::prout},
    {"VHF", &ControllerState::vhf},           {"LEFTRITE", &ControllerState::leftrite},
    {"FAXNEG", &ControllerState::faxneg},
};

struct NumberCommand {
  const char* word;
  float ControllerState::*member;
  int lowest;
  int highest;
};

// Both limits are included. GRAPHICS also serves as the index into the graphics codes in
// lineMarker, so its highest value must stay within that array.
constexpr NumberCommand NumberCommands[] = {
    {"PRTYPE", &ControllerState::prtype, 0, 51},   {"FSPEED", &ControllerState::fspeed, 0, 255},
    {"ASPECT", &ControllerState::aspect, 0, 255},  {"GRAPHICS", &ControllerState::graphics, 0, 6},
    {"JUSTIFY", &ControllerState::justify, 0, 25},
};

// A whole number written with digits only.
std::optional<int> wholeNumber(const std::string& text) {
  // Six digits at most keep std::stoi from overflowing. A sign or a point is refused too, so
  // "FSPEED-1" is answered with "?bad".
  if (text.empty() || text.size() > 6) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoi(text);
}

}  // namespace

std::string printable(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto u = static_cast<unsigned char>(c);
    // The backslash is escaped as well, so a "\x0D" in the result can only stand for the byte 13.
    if (u < 32 || u > 126 || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// mode_ and rng_ are set from config_, which therefore has to be declared before them.
Controller::Controller(ControllerConfig config, PictureBook pictures)
    : config_(std::move(config)),
      pictures_(std::move(pictures)),
      mode_(config_.awake ? Mode::Command : Mode::Asleep),
      rng_(config_.seed) {}

void Controller::receive(std::string_view bytes, Micros now) {
  lastTime_ = now;
  for (char c : bytes) handleByte(c, now);
}

void Controller::handleByte(char c, Micros now) {
  if (mode_ == Mode::Asleep) {
    // Asleep, the controller listens for the "*" it sets its speed by; nothing else.
    if (c == '*') {
      if (onCommand) onCommand(now, "*");
      mode_ = Mode::Command;
      queue(SignOn, now);
      prompt(now);
    }
    return;
  }
  if (c == ControlC) {
    // The count carries over from one receive call to the next, and another byte in between starts
    // it again. These bytes are neither echoed nor put into the command line.
    if (++controlCs_ == 3) {
      controlCs_ = 0;
      enterCommandMode(now);
    }
    return;
  }
  controlCs_ = 0;
  // In transparent mode the program's bytes would go out on the air; the simulator has
  // no transmitter, so they are dropped.
  if (mode_ != Mode::Command) return;
  switch (c) {
    case '\r': {
      // The echoed line end leaves the output at a line start, so the answer adds no second one.
      // With echo off, newLine supplies it.
      if (state_.echo) queue("\r\n", now);
      std::string line = commandLine_;
      commandLine_.clear();
      execute(line, now);
      return;
    }
    // Ignored so that a line ended by CR LF runs once.
    case '\n':
      return;
    case '\b':
    case '\x7f':
      if (!commandLine_.empty()) {
        commandLine_.pop_back();
        if (state_.echo) queue("\b \b", now);
      }
      return;
    default:
      // Further bytes are dropped without an echo; the return still runs the first 127.
      if (commandLine_.size() >= LongestCommandLine) return;
      commandLine_.push_back(c);
      if (state_.echo && static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127)
        queue(std::string_view(&c, 1), now);
  }
}

// state_.receiving is left as it is, so that a later TRANS goes on with the same transmission
// instead of starting another.
void Controller::enterCommandMode(Micros now) {
  if (onCommand) onCommand(now, "^C^C^C");
  if (mode_ == Mode::Transparent) stopSending();
  mode_ = Mode::Command;
  commandLine_.clear();
  prompt(now);
}

void Controller::execute(const std::string& raw, Micros now) {
  if (onCommand) onCommand(now, printable(raw));
  std::string line = trim(raw);
  if (line.empty()) {
    prompt(now);
    return;
  }
  // The command word is the letters at the start; what follows is its argument, so that
  // "FSPEED-1" reads as FSPEED with -1.
  std::size_t letters = 0;
  while (letters < line.size() && std::isalpha(static_cast<unsigned char>(line[letters])))
    ++letters;
  // A line that starts with no letter takes everything up to the first blank as its word. Without
  // a blank, find gives npos, which makes the word the whole line and the argument empty.
  if (letters == 0) letters = line.find(' ');
  std::string word = upper(line.substr(0, letters));
  std::string argument = letters >= line.size() ? "" : trim(line.substr(letters));

  // No prompt follows, since the output now belongs to the picture data; three control-Cs lead
  // back. A reception under way has moved on with the clock, so its overdue items are skipped.
  if (word == "TRANS") {
    mode_ = Mode::Transparent;
    if (state_.faxMode) {
      if (state_.receiving)
        skipItemsBefore(now);
      else
        startReception(now);
    }
    return;
  }
  if (word == "FAX" || word == "LOCK" || word == "RCVE") {
    if (!argument.empty()) {
      answer("?bad", now);
    } else if (word == "FAX") {
      // Fax mode again: the controller waits for a new picture.
      state_.faxMode = true;
      // With this cleared, the next TRANS starts a reception rather than resuming one.
      state_.receiving = false;
      state_.lock = false;
      itemBuilt_ = false;
    } else if (word == "LOCK") {
      // Only a wish: startReception acts on it and clears it. While a reception is being resumed
      // it stays pending.
      state_.lock = true;
    } else {
      // RCVE stops the picture and the fax reception with it.
      state_.faxMode = false;
      state_.receiving = false;
      state_.lock = false;
      itemBuilt_ = false;
    }
    prompt(now);
    return;
  }
  for (const FlagCommand& flag : FlagCommands) {
    if (word != flag.word) continue;
    bool& value = state_.*flag.member;
    std::string setting = upper(argument);
    if (setting.empty()) {
      answer(word + (value ? " ON" : " OFF"), now);
    } else if (setting == "ON" || setting == "OFF") {
      // Answered before the change, because the reply gives the old value.
      answer(word + " was " + (value ? "ON" : "OFF"), now);
      value = setting == "ON";
    } else {
      answer("?bad", now);
    }
    prompt(now);
    return;
  }
  for (const NumberCommand& number : NumberCommands) {
    if (word != number.word) continue;
    float& value = state_.*number.member;
    std::string shown = std::to_string(static_cast<int>(value));
    if (argument.empty()) {
      answer(word + " " + shown, now);
    } else {
      std::optional<int> given = wholeNumber(argument);
      bool usable = given && *given >= number.lowest && *given <= number.highest;
      // A printer type of no group cannot print at all.
      if (usable && word == "PRTYPE") usable = dotsPerLineFor(static_cast<float>(*given), 0) > 0;
      if (usable) {
        answer(word + " was " + shown, now);
        value = static_cast<float>(*given);
      } else {
        answer("?bad", now);
      }
    }
    prompt(now);
    return;
  }
  answer("?What?", now);
  prompt(now);
}

void Controller::queue(std::string_view text, Micros now) {
  if (text.empty()) return;
  if (textPos_ >= text_.size()) {
    text_.clear();
    textPos_ = 0;
    // Set only when nothing is waiting: text added to unsent text goes out under the earlier time.
    textSince_ = now;
  }
  text_ += text;
  // Lets newLine avoid blank lines. takeByte clears it after a picture byte, so a prompt after
  // picture data starts on a line of its own.
  atLineStart_ = text.back() == '\n';
}

void Controller::newLine(Micros now) {
  if (!atLineStart_) queue("\r\n", now);
}

void Controller::prompt(Micros now) {
  newLine(now);
  queue("cmd:", now);
}

void Controller::answer(const std::string& text, Micros now) {
  newLine(now);
  queue(text + "\r\n", now);
}

void Controller::note(Micros now, const std::string& text) {
  if (onNote) onNote(now, text);
}

int Controller::dotsPerLine() const {
  return dotsPerLineFor(state_.prtype, static_cast<int>(state_.graphics));
}

// The codes before each line's graphics bytes. Codes from the configuration win over those for the
// printer type.
Bytes Controller::lineMarker() const {
  PrinterCodes codes = config_.codes ? *config_.codes : epsonCodes(state_.prtype);
  return codes.newline + codes.graphics[static_cast<std::size_t>(state_.graphics)];
}

Bytes Controller::resetCodes() const {
  return config_.codes ? config_.codes->reset : epsonCodes(state_.prtype).reset;
}

double Controller::lineMicros() const {
  return static_cast<double>(lineMarker().size() + static_cast<std::size_t>(dotsPerLine())) * 1e6 /
         config_.bytesPerSecond;
}

double Controller::resetMicros() const {
  return static_cast<double>(resetCodes().size()) * 1e6 / config_.bytesPerSecond;
}

// The station's stop signal takes a line's time to be recognised, and never less than a
// quarter of a second: the last line is well on its way before the reset codes follow.
double Controller::stopDelayMicros() const {
  return std::max(lineMicros(), 250000.0);
}

// Points the cursor at the first line of a picture, or marks it done once the limit is reached; a
// limit of 0 or less means none. The callers raise nextStation_ only on success. At least one line
// is assumed, so a picture never starts at its reset codes.
bool Controller::beginStation(int station, double start) {
  if (config_.pictureLimit > 0 && station >= config_.pictureLimit) {
    cursor_.done = true;
    return false;
  }
  cursor_.station = station;
  cursor_.line = 0;
  cursor_.lines = std::max(pictures_.lines(station, std::max(dotsPerLine(), 1)), 1);
  cursor_.start = start;
  cursor_.done = false;
  return true;
}

void Controller::startReception(Micros now) {
  // A program that starts fax data without codes to frame it receives nothing usable; the
  // usual cause is a program without a settings file, whose printer codes are empty.
  if (dotsPerLine() <= 0 || lineMarker().empty() || resetCodes().empty())
    note(now, "TRANS, but PRTYPE " + std::to_string(static_cast<int>(state_.prtype)) +
                  " with GRAPHICS " + std::to_string(static_cast<int>(state_.graphics)) +
                  " and these printer codes frames no picture lines: write matching settings "
                  "first with 'vivograph-sim --write-settings FAXCFG.DAT' in the folder where "
                  "vivograph runs (or set the codes in its F6 menu)");
  state_.receiving = true;
  itemBuilt_ = false;
  unusableNoted_ = false;
  double gap = config_.gapSeconds * 1e6;
  if (!state_.lock) {
    // Waiting for the next picture: the station begins one after the gap.
    if (beginStation(nextStation_, static_cast<double>(now) + gap)) ++nextStation_;
    return;
  }
  // Locking on to the picture in progress: sending starts at once, in its middle.
  state_.lock = false;
  if (!beginStation(nextStation_, static_cast<double>(now))) return;
  ++nextStation_;
  int join = config_.lockLine < 0 ? cursor_.lines / 2 : config_.lockLine;
  cursor_.line = std::clamp(join, 0, cursor_.lines - 1);
}

void Controller::stopSending() {
  // Notes a line only if some but not all of its bytes went out. The rest is discarded while the
  // cursor stays on that line, which skipItemsBefore passes over once its start time is past.
  if (itemBuilt_ && itemPos_ > 0 && itemPos_ < item_.size() && cursor_.line < cursor_.lines)
    note(lastTime_, "line " + std::to_string(cursor_.line) + " of " +
                        pictures_.describe(cursor_.station) + " cut short");
  itemBuilt_ = false;
}

void Controller::skipItemsBefore(Micros now) {
  // Cleared first so that advance does not count skipped lines as sent. With items due at 1.0, 1.5
  // and 2.0 s and now at 1.6 s, two are missed and sending resumes with the third.
  itemBuilt_ = false;
  int missed = 0;
  while (!cursor_.done && cursor_.start < static_cast<double>(now)) {
    advance();
    ++missed;
  }
  stats_.itemsUnsent += missed;
  if (missed > 0)
    note(now, std::to_string(missed) + " lines or codes went by unsent; going on with line " +
                  std::to_string(cursor_.line) + " of " + pictures_.describe(cursor_.station));
}

void Controller::skipTo(Micros now) {
  lastTime_ = now;
  // Text still waiting is lost as well as the overdue picture items.
  text_.clear();
  textPos_ = 0;
  if (mode_ == Mode::Transparent && state_.receiving) skipItemsBefore(now);
}

// Moves the cursor one item on. A line number equal to the line count stands for the reset codes:
// for 3 lines, the third call reaches them and adds the stop delay, and the fourth begins the next
// picture. Times build on the planned start, not on when bytes were taken, so a slow reader does
// not shift the schedule.
void Controller::advance() {
  // Has to be read before itemBuilt_ is cleared.
  bool sentWhole = itemBuilt_ && itemPos_ >= item_.size();
  itemBuilt_ = false;
  if (cursor_.line < cursor_.lines) {
    if (sentWhole) ++stats_.linesSent;
    cursor_.start += lineMicros();
    if (++cursor_.line == cursor_.lines) cursor_.start += stopDelayMicros();
    return;
  }
  if (sentWhole) {
    ++stats_.picturesEnded;
    note(static_cast<Micros>(cursor_.start), pictures_.describe(cursor_.station) + " ended");
  }
  double next = cursor_.start + resetMicros() + config_.gapSeconds * 1e6;
  if (beginStation(nextStation_, next)) {
    ++nextStation_;
  } else {
    note(static_cast<Micros>(next), "the station has sent its last picture");
  }
}

bool Controller::loseByte() {
  if (config_.lostByteRate <= 0) return false;
  // The top 53 bits scaled by 2^-53 give a number from 0 up to but not including 1, so a rate of 1
  // loses each byte.
  double draw = static_cast<double>(rng_() >> 11) * 0x1.0p-53;
  return draw < config_.lostByteRate;
}

bool Controller::buildItem() {
  int width = dotsPerLine();
  if (width <= 0) {
    if (!unusableNoted_)
      note(lastTime_, "PRTYPE " + std::to_string(static_cast<int>(state_.prtype)) +
                          " cannot print graphics mode " +
                          std::to_string(static_cast<int>(state_.graphics)) + ": nothing is sent");
    unusableNoted_ = true;
    return false;
  }
  unusableNoted_ = false;
  Bytes bytes;
  if (cursor_.line < cursor_.lines) {
    Bytes data = pictures_.picture(cursor_.station, width).lineBytes(cursor_.line);
    // Exactly one byte a dot column, whatever the picture returned; this also keeps the size above
    // 0 for the remainder below.
    data.resize(static_cast<std::size_t>(width), '\0');
    auto shift =
        static_cast<std::size_t>(std::lround(static_cast<double>(state_.justify) * width / 50.0)) %
        data.size();
    std::rotate(data.begin(), data.end() - static_cast<std::ptrdiff_t>(shift), data.end());
    // Mirrors after the shift, so the shift is mirrored too. The marker is put in front afterwards
    // and is neither reversed nor inverted.
    if (state_.leftrite) std::reverse(data.begin(), data.end());
    if (state_.faxneg)
      for (char& b : data) b = static_cast<char>(~static_cast<unsigned char>(b));
    bytes = lineMarker() + data;
  } else {
    bytes = resetCodes();
  }
  item_.clear();
  // Marker and reset codes can lose bytes like the data. An item that loses them all is empty;
  // readyAt then moves past it, and it counts as sent.
  for (char b : bytes) {
    if (loseByte())
      ++stats_.pictureBytesLost;
    else
      item_.push_back(b);
  }
  itemPos_ = 0;
  itemBuilt_ = true;
  return true;
}

Micros Controller::readyAt() {
  if (config_.silent) return Never;
  if (textPos_ < text_.size()) return textSince_;
  if (mode_ != Mode::Transparent || !state_.receiving) return Never;
  for (;;) {
    if (cursor_.done) return Never;
    if (!itemBuilt_ && !buildItem()) return Never;
    // The due time is that of the whole item, the same for each of its bytes, and may already be
    // past. Rounding up keeps it from falling before the start.
    if (itemPos_ < item_.size()) return static_cast<Micros>(std::ceil(cursor_.start));
    advance();
  }
}

// Needs a time from readyAt first: without waiting text, it reads item_ at itemPos_ unchecked.
char Controller::takeByte(Micros at) {
  lastTime_ = at;
  ++stats_.bytesSent;
  if (textPos_ < text_.size()) {
    char c = text_[textPos_++];
    if (textPos_ == text_.size()) {
      text_.clear();
      textPos_ = 0;
    }
    return c;
  }
  // A picture counts as begun at its first byte taken, so one skipped completely is never counted
  // or noted.
  if (cursor_.station != lastBegun_) {
    lastBegun_ = cursor_.station;
    ++stats_.picturesBegun;
    note(at, pictures_.describe(cursor_.station) + " begins at line " +
                 std::to_string(cursor_.line) + " of " + std::to_string(cursor_.lines));
  }
  atLineStart_ = false;
  return item_[itemPos_++];
}

}  // namespace vivo::sim
