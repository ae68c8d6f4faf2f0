#pragma once

// Turns the bytes a terminal sends into the PC's key bytes: one byte for an ordinary key
// (Enter 13, Esc 27, Backspace 8), or 0 and the PC scan code for an extended key. The
// escape sequences of xterm and its kin, tmux and screen, rxvt and the Linux console are
// understood. Esc followed at once by a digit gives F1..F9 (1..9) and F10 (0), for
// terminals that keep function keys for themselves; Esc followed at once by a letter is
// Alt with that letter. A lone Esc is Esc once no further byte has come for a short time.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vivo {

// An answer of the terminal to a query, read from the same stream as the keys.
// For KittyGraphics, params holds the image id and 1 when the answer was OK, else 0; for
// ModeReport (DECRPM), the mode and its state (0 unknown to the terminal, 1 set, 2 reset,
// 3 always set, 4 always reset).
struct TerminalReply {
  enum class Kind { DeviceAttributes, CellPixels, WindowPixels, KittyGraphics, ModeReport } kind;
  std::vector<int> params;
};

// One step of decoding at the start of `input`.
struct DecodeStep {
  enum class Kind {
    Key,       // `key` holds the PC key bytes
    Reply,     // `reply` holds a terminal's answer
    Ignored,   // bytes that are no key (an unknown sequence, a character the PC lacks)
    NeedMore,  // the input is the beginning of a longer sequence
  } kind = Kind::Ignored;
  std::size_t length = 0;  // bytes consumed (0 for NeedMore)
  std::string key;
  TerminalReply reply{TerminalReply::Kind::DeviceAttributes, {}};
};

// Decodes the first key of `input` (not empty). With `final`, nothing more will come to
// complete a sequence: a lone Esc is Esc, and an unfinished sequence is decided.
DecodeStep decodeStep(std::string_view input, bool final);

// Decodes a whole byte string as if it were typed with nothing more to follow: every key
// in order (for tests and tools).
std::vector<std::string> decodeAll(std::string_view input);

// The decoder state between reads of the terminal.
class KeyDecoder {
 public:
  static constexpr int DefaultEscapeTimeoutMs = 400;
  explicit KeyDecoder(int escapeTimeoutMs = DefaultEscapeTimeoutMs)
      : escapeTimeoutMs_(escapeTimeoutMs) {}

  void feed(std::string_view bytes, std::int64_t nowMs);
  // The next complete key, or "" when none is complete yet.
  std::string next(std::int64_t nowMs);
  bool hasKey(std::int64_t nowMs);
  // When bytes that might begin a sequence will be decided on their own, if any wait.
  std::optional<std::int64_t> deadline() const;
  std::vector<TerminalReply> takeReplies();
  // Takes a lone Esc that waits to be decided, for a caller that wants nothing but Esc
  // and need not wait to see whether a longer key follows. True when there was one.
  bool takeLoneEscape();

 private:
  void decode(std::int64_t nowMs);
  int escapeTimeoutMs_;
  std::string pending_;
  std::int64_t pendingSince_ = 0;
  std::deque<std::string> keys_;
  std::vector<TerminalReply> replies_;
};

}  // namespace vivo
