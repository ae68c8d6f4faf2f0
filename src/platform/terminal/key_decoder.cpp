#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <array>

#include "platform/terminal/cp437.h"

namespace vivo {

namespace {

using Kind = DecodeStep::Kind;

constexpr int Shift = 1, Alt = 2, Ctrl = 4;

std::string extended(int scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

DecodeStep key(std::string bytes, std::size_t length) {
  DecodeStep s;
  s.kind = Kind::Key;
  s.key = std::move(bytes);
  s.length = length;
  return s;
}

DecodeStep ignored(std::size_t length) {
  DecodeStep s;
  s.kind = Kind::Ignored;
  s.length = length;
  return s;
}

DecodeStep needMore() {
  DecodeStep s;
  s.kind = Kind::NeedMore;
  return s;
}

// The modifier bits of an xterm modifier parameter (2 = Shift, 3 = Alt, 5 = Ctrl ...).
int modifierBits(int parameter) {
  return parameter > 1 ? (parameter - 1) & 7 : 0;
}

// F1..F12 with modifiers, in the PC's scan codes. Alt is taken before Ctrl and Ctrl
// before Shift when several are held.
int functionKey(int n, int mods) {
  if (n <= 10) {
    if (mods & Alt) return 104 + n - 1;
    if (mods & Ctrl) return 94 + n - 1;
    if (mods & Shift) return 84 + n - 1;
    return 59 + n - 1;
  }
  int base = n == 11 ? 133 : 134;
  if (mods & Alt) return base + 6;
  if (mods & Ctrl) return base + 4;
  if (mods & Shift) return base + 2;
  return base;
}

enum Nav { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del };

int navigationKey(Nav k, int mods) {
  // Plain, Ctrl and Alt scan codes; Shift gives the plain key, as on the PC.
  static constexpr std::array<std::array<int, 3>, 10> codes = {{{72, 141, 152},
                                                                {80, 145, 160},
                                                                {75, 115, 155},
                                                                {77, 116, 157},
                                                                {71, 119, 151},
                                                                {79, 117, 159},
                                                                {73, 132, 153},
                                                                {81, 118, 161},
                                                                {82, 146, 162},
                                                                {83, 147, 163}}};
  const auto& row = codes[static_cast<std::size_t>(k)];
  if (mods & Alt) return row[2];
  if (mods & Ctrl) return row[1];
  return row[0];
}

// The PC scan code of Alt with a letter.
int altLetter(char c) {
  static constexpr std::string_view rows("QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM", 35);
  char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return 16 + static_cast<int>(rows.find(upper));
}

bool isLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

struct Sequence {
  bool complete = false;
  std::size_t length = 0;
  char prefix = 0;  // '?', '>' ... before the parameters
  std::vector<int> params;
  char final = 0;
};

int param(const Sequence& s, std::size_t i, int fallback) {
  return i < s.params.size() && s.params[i] >= 0 ? s.params[i] : fallback;
}

// Reads a control sequence starting after "ESC [" or "ESC O" at `start`.
Sequence readSequence(std::string_view in, std::size_t start) {
  Sequence s;
  std::size_t i = start;
  if (i < in.size() && (in[i] == '?' || in[i] == '>' || in[i] == '<' || in[i] == '='))
    s.prefix = in[i++];
  int value = -1;
  bool any = false;
  for (; i < in.size(); ++i) {
    auto c = static_cast<unsigned char>(in[i]);
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 100000) value = 100000;
      any = true;
    } else if (c == ';' || c == ':') {
      s.params.push_back(value);
      value = -1;
      any = true;
    } else if (c == '$' && s.prefix == 0) {
      // rxvt ends shifted keys with '$', which elsewhere only stands before a final byte.
      s.final = '$';
      break;
    } else if (c >= 0x20 && c <= 0x2F) {
      // An intermediate byte; the sequence goes on to its final byte.
    } else if (c >= 0x40 && c <= 0x7E) {
      s.final = static_cast<char>(c);
      break;
    } else {
      // Not part of a control sequence: the sequence is broken off here.
      s.complete = true;
      s.length = i;
      s.final = 0;
      return s;
    }
  }
  if (any) s.params.push_back(value);
  if (s.final == 0) {
    s.length = in.size();
    return s;  // incomplete
  }
  s.complete = true;
  s.length = i + 1;
  return s;
}

// The keys that CSI and SS3 sequences both end with a letter for: the arrows, Home, End
// and F1 to F4, with their modifiers. 0 for any other final letter.
int cursorOrFunctionScan(char final, int mods) {
  switch (final) {
    case 'A':
      return navigationKey(Up, mods);
    case 'B':
      return navigationKey(Down, mods);
    case 'C':
      return navigationKey(Right, mods);
    case 'D':
      return navigationKey(Left, mods);
    case 'H':
      return navigationKey(Home, mods);
    case 'F':
      return navigationKey(End, mods);
    case 'P':
      return functionKey(1, mods);
    case 'Q':
      return functionKey(2, mods);
    case 'R':
      return functionKey(3, mods);
    case 'S':
      return functionKey(4, mods);
    default:
      return 0;
  }
}

DecodeStep csiKey(const Sequence& s) {
  const std::size_t n = s.length;
  if (s.prefix == '?' && s.final == 'c') {
    DecodeStep r;
    r.kind = Kind::Reply;
    r.length = n;
    r.reply = {TerminalReply::Kind::DeviceAttributes, s.params};
    return r;
  }
  if (s.prefix == '?' && s.final == 'y') {
    // "CSI ? mode ; state $ y", the answer to "CSI ? mode $ p".
    DecodeStep r;
    r.kind = Kind::Reply;
    r.length = n;
    r.reply = {TerminalReply::Kind::ModeReport, {param(s, 0, 0), param(s, 1, 0)}};
    return r;
  }
  if (s.prefix != 0) return ignored(n);
  if (s.final == 't') {
    int what = param(s, 0, 0);
    if (what == 6 || what == 4) {
      DecodeStep r;
      r.kind = Kind::Reply;
      r.length = n;
      r.reply = {what == 6 ? TerminalReply::Kind::CellPixels : TerminalReply::Kind::WindowPixels,
                 {param(s, 1, 0), param(s, 2, 0)}};
      return r;
    }
    return ignored(n);
  }
  int first = param(s, 0, 1);
  int mods = modifierBits(param(s, 1, 1));
  if (int scan = cursorOrFunctionScan(s.final, mods)) return key(extended(scan), n);
  switch (s.final) {
    case 'Z':
      return key(extended(15), n);
    case 'a':
      return key(extended(navigationKey(Up, Shift)), n);
    case 'b':
      return key(extended(navigationKey(Down, Shift)), n);
    case 'c':
      return key(extended(navigationKey(Right, Shift)), n);
    case 'd':
      return key(extended(navigationKey(Left, Shift)), n);
    case '~':
    case '^':
    case '$':
    case '@':
      break;
    default:
      return ignored(n);
  }
  // rxvt marks Ctrl with '^', Shift with '$' and both with '@' in place of '~'.
  if (s.final == '^') mods |= Ctrl;
  if (s.final == '$') mods |= Shift;
  if (s.final == '@') mods |= Ctrl | Shift;
  switch (first) {
    case 1:
    case 7:
      return key(extended(navigationKey(Home, mods)), n);
    case 2:
      return key(extended(navigationKey(Ins, mods)), n);
    case 3:
      return key(extended(navigationKey(Del, mods)), n);
    case 4:
    case 8:
      return key(extended(navigationKey(End, mods)), n);
    case 5:
      return key(extended(navigationKey(PgUp, mods)), n);
    case 6:
      return key(extended(navigationKey(PgDn, mods)), n);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return key(extended(functionKey(first - 10, mods)), n);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return key(extended(functionKey(first - 11, mods)), n);
    case 23:
      return key(extended(functionKey(11, mods)), n);
    case 24:
      return key(extended(functionKey(12, mods)), n);
    // rxvt and the Linux console send Shift+F3..F10 as the keys F13..F20.
    case 25:
    case 26:
      return key(extended(functionKey(first - 22, mods | Shift)), n);
    case 28:
    case 29:
      return key(extended(functionKey(first - 23, mods | Shift)), n);
    case 31:
    case 32:
    case 33:
    case 34:
      return key(extended(functionKey(first - 24, mods | Shift)), n);
    default:
      return ignored(n);
  }
}

DecodeStep ss3Key(const Sequence& s) {
  const std::size_t n = s.length;
  int mods = modifierBits(param(s, 0, 1));
  if (int scan = cursorOrFunctionScan(s.final, mods)) return key(extended(scan), n);
  switch (s.final) {
    // rxvt: Ctrl with the arrows.
    case 'a':
      return key(extended(navigationKey(Up, Ctrl)), n);
    case 'b':
      return key(extended(navigationKey(Down, Ctrl)), n);
    case 'c':
      return key(extended(navigationKey(Right, Ctrl)), n);
    case 'd':
      return key(extended(navigationKey(Left, Ctrl)), n);
    // The numeric keypad in application mode.
    case 'M':
      return key("\r", n);
    default:
      if (s.final >= 'j' && s.final <= 'y')
        return key(std::string(1, "*+,-./0123456789"[s.final - 'j']), n);
      return ignored(n);
  }
}

// An application string (ESC _ G ... ESC backslash): the kitty graphics protocol's answer,
// "ESC _ G i=ID;OK ESC \\" or an error text in place of OK.
DecodeStep stringSequence(std::string_view in, bool final) {
  std::size_t end = in.find("\x1b\\", 2);
  if (in.size() == 2) return needMore();
  if (end == std::string_view::npos) return final ? ignored(in.size()) : needMore();
  std::size_t length = end + 2;
  std::string_view body = in.substr(2, end - 2);
  std::size_t semicolon = body.find(';');
  std::string_view keys =
      body.substr(1, semicolon == std::string_view::npos ? body.npos : semicolon - 1);
  std::string_view message = semicolon == std::string_view::npos ? "" : body.substr(semicolon + 1);
  int id = 0;
  std::size_t at = keys.find("i=");
  if (at != std::string_view::npos && (at == 0 || keys[at - 1] == ',')) {
    for (std::size_t i = at + 2; i < keys.size() && keys[i] >= '0' && keys[i] <= '9'; ++i)
      id = std::min(id * 10 + (keys[i] - '0'), 100000000);
  }
  DecodeStep r;
  r.kind = Kind::Reply;
  r.length = length;
  r.reply = {TerminalReply::Kind::KittyGraphics, {id, message == "OK" ? 1 : 0}};
  return r;
}

DecodeStep escapeStep(std::string_view in, bool final) {
  if (in.size() == 1) return final ? key("\x1b", 1) : needMore();
  char second = in[1];
  // Only the graphics answer is taken as a string sequence, so that Alt with a key that
  // happens to start one is not held back.
  if (second == '_' && (in.size() == 2 || in[2] == 'G')) {
    if (in.size() == 2 && final) return key("\x1b", 1);
    if (in.size() > 2 || !final) return stringSequence(in, final);
  }
  if (second == '[' || second == 'O') {
    if (second == '[' && in.size() >= 3 && in[2] == '[') {
      // The Linux console's F1..F5: ESC [ [ A .. E.
      if (in.size() == 3) return final ? ignored(3) : needMore();
      char c = in[3];
      if (c >= 'A' && c <= 'E') return key(extended(functionKey(c - 'A' + 1, 0)), 4);
      return ignored(4);
    }
    Sequence s = readSequence(in, 2);
    if (!s.complete) {
      if (!final) return needMore();
      // Alt with '[' or 'O' typed alone is not a key of the PC; an unfinished sequence
      // is dropped whole.
      return in.size() == 2 ? key("\x1b", 1) : ignored(in.size());
    }
    if (s.final == 0) return ignored(s.length);
    return second == '[' ? csiKey(s) : ss3Key(s);
  }
  if (second == '\x1b') {
    // Alt with a key that itself sends a sequence (rxvt, screen): Alt with a function
    // key is a key of its own; with other keys Alt is dropped.
    DecodeStep inner = escapeStep(in.substr(1), final);
    if (inner.kind == Kind::NeedMore) return inner;
    if (inner.kind == Kind::Key && inner.key.size() == 2) {
      int scan = static_cast<unsigned char>(inner.key[1]);
      if (scan >= 59 && scan <= 68) scan += 104 - 59;
      if (scan == 133 || scan == 134) scan += 6;
      return key(extended(scan), inner.length + 1);
    }
    if (inner.kind == Kind::Reply || (inner.kind == Kind::Ignored && inner.length > 1)) {
      inner.length += 1;
      return inner;
    }
    return key("\x1b", 1);
  }
  auto c = static_cast<unsigned char>(second);
  if (c >= '1' && c <= '9') return key(extended(59 + c - '1'), 2);
  if (c == '0') return key(extended(68), 2);
  if (isLetter(c)) return key(extended(altLetter(static_cast<char>(c))), 2);
  return key("\x1b", 1);
}

DecodeStep utf8Step(std::string_view in, bool final) {
  auto lead = static_cast<unsigned char>(in[0]);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4) return ignored(1);
  if (in.size() < length) {
    for (std::size_t i = 1; i < in.size(); ++i)
      if ((static_cast<unsigned char>(in[i]) & 0xC0) != 0x80) return ignored(i);
    return final ? ignored(in.size()) : needMore();
  }
  char32_t c = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    auto b = static_cast<unsigned char>(in[i]);
    if ((b & 0xC0) != 0x80) return ignored(i);
    c = (c << 6) | (b & 0x3F);
  }
  if (auto code = unicodeToCp437(c)) return key(std::string(1, static_cast<char>(*code)), length);
  return ignored(length);
}

}  // namespace

DecodeStep decodeStep(std::string_view in, bool final) {
  auto c = static_cast<unsigned char>(in[0]);
  if (c == 0x1B) return escapeStep(in, final);
  if (c == 0x7F || c == 0x08) return key("\b", 1);
  if (c == '\r' || c == '\n') return key("\r", 1);
  if (c == 0) return ignored(1);
  if (c < 0x80) return key(std::string(1, static_cast<char>(c)), 1);
  return utf8Step(in, final);
}

std::vector<std::string> decodeAll(std::string_view input) {
  std::vector<std::string> keys;
  while (!input.empty()) {
    DecodeStep s = decodeStep(input, true);
    if (s.kind == Kind::Key) keys.push_back(s.key);
    input.remove_prefix(s.length);
  }
  return keys;
}

void KeyDecoder::feed(std::string_view bytes, std::int64_t nowMs) {
  if (bytes.empty()) return;
  if (pending_.empty()) pendingSince_ = nowMs;
  pending_.append(bytes);
  decode(nowMs);
}

void KeyDecoder::decode(std::int64_t nowMs) {
  bool final = !pending_.empty() && nowMs - pendingSince_ >= escapeTimeoutMs_;
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    DecodeStep s = decodeStep(std::string_view(pending_).substr(pos), final);
    if (s.kind == Kind::NeedMore) break;
    if (s.kind == Kind::Key) keys_.push_back(std::move(s.key));
    if (s.kind == Kind::Reply) replies_.push_back(std::move(s.reply));
    pos += s.length;
  }
  pending_.erase(0, pos);
  // What is left began in the bytes that just came (everything before it was decoded when
  // it came), so its time-out runs from now, not from the first byte of the read before.
  if (pos > 0 && !pending_.empty()) pendingSince_ = nowMs;
  // A sequence cannot be longer than this (a terminal's answer to a graphics query
  // included); anything longer is noise.
  if (pending_.size() > 1024) pending_.clear();
}

std::string KeyDecoder::next(std::int64_t nowMs) {
  if (keys_.empty()) decode(nowMs);
  if (keys_.empty()) return {};
  std::string k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

bool KeyDecoder::hasKey(std::int64_t nowMs) {
  if (keys_.empty()) decode(nowMs);
  return !keys_.empty();
}

bool KeyDecoder::takeLoneEscape() {
  if (pending_ != "\x1b") return false;
  pending_.clear();
  return true;
}

std::optional<std::int64_t> KeyDecoder::deadline() const {
  if (pending_.empty()) return std::nullopt;
  return pendingSince_ + escapeTimeoutMs_;
}

std::vector<TerminalReply> KeyDecoder::takeReplies() {
  std::vector<TerminalReply> r;
  r.swap(replies_);
  return r;
}

}  // namespace vivo
