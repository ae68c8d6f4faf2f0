#include "settings/settings.h"

#include "base/bytes.h"
#include "base/numbers.h"

namespace vivo {

namespace {
constexpr std::size_t ReadChunk = 4096;
}

bool ReadableData::fill() {
  if (ended_) return false;
  if (pos_ < buffer_.size()) return true;
  buffer_ = file_.read(ReadChunk);
  pos_ = 0;
  auto eof = buffer_.find('\x1a');
  if (eof != std::string::npos) {
    buffer_.resize(eof);
    ended_ = true;
  } else if (buffer_.size() < ReadChunk) {
    ended_ = true;
  }
  return pos_ < buffer_.size();
}

int ReadableData::get() {
  if (pos_ >= buffer_.size() && !fill()) return -1;
  if (pos_ >= buffer_.size()) return -1;
  return static_cast<unsigned char>(buffer_[pos_++]);
}

Bytes ReadableData::read(std::size_t count) {
  Bytes out;
  while (out.size() < count) {
    if (pos_ >= buffer_.size() && !fill()) break;
    if (pos_ >= buffer_.size()) break;
    std::size_t take = std::min(count - out.size(), buffer_.size() - pos_);
    out.append(buffer_, pos_, take);
    pos_ += take;
  }
  return out;
}

bool ReadableData::atEnd() {
  if (pos_ < buffer_.size()) return false;
  return !fill() || pos_ >= buffer_.size();
}

Bytes encodeSettingsBlock(const Settings& s) {
  Bytes out;
  for (float p : s.controllerParams) out += shortestDecimal(p) + "\r\n";
  auto quoted = [&out](const std::string& text) { out += "\"" + text + "\"\r\n"; };
  quoted(s.newlineCodes);
  quoted(s.resetCodes);
  for (const auto& code : s.graphicsCodes) quoted(code);
  quoted(s.comPort);
  quoted(s.printerPort);
  return out;
}

void writeSettingsBlock(OutputFile& file, const Settings& settings) {
  file.write(encodeSettingsBlock(settings));
}

namespace {

// A byte string holds at most MaxStringLength bytes, so no item of a settings block that
// this program wrote is longer; a longer one (a damaged or foreign file, a large file of
// zeros) is refused before it can fill the memory.
[[noreturn]] void itemTooLong() {
  throw DeviceFailure(failure::OutOfStringSpace, "a settings item longer than a byte string");
}

void appendBounded(std::string& text, int c) {
  if (text.size() >= MaxStringLength) itemTooLong();
  text.push_back(static_cast<char>(c));
}

// The next byte of a stretch that is skipped unread; `skipped` counts the stretch.
int skipBounded(ReadableData& data, std::size_t& skipped) {
  if (++skipped > MaxStringLength) itemTooLong();
  return data.get();
}

// Skips blanks and line ends before an item; the data ending there is a read past the end.
int startItem(ReadableData& data) {
  int c = data.get();
  std::size_t skipped = 0;
  while (c == ' ' || c == '\r' || c == '\n') c = skipBounded(data, skipped);
  if (c < 0) throw DeviceFailure(failure::ReadPastEnd, "settings end before their 15th item");
  return c;
}

void passLineEnd(ReadableData& data, int c) {
  std::size_t skipped = 0;
  while (c >= 0 && c != '\r' && c != '\n') c = skipBounded(data, skipped);
  if (c == '\r') {
    // The CR LF pair ends the line. A lone CR is taken as the end too, and the byte
    // behind it starts the next item.
    int next = data.get();
    if (next >= 0 && next != '\n') data.unget();
  }
}

float readNumber(ReadableData& data) {
  int c = startItem(data);
  std::string text;
  while (c >= 0 && c != '\r' && c != '\n' && c != ',') {
    appendBounded(text, c);
    c = data.get();
  }
  passLineEnd(data, c);
  return leadingNumber(text);
}

std::string readText(ReadableData& data) {
  int c = startItem(data);
  std::string text;
  if (c == '"') {
    c = data.get();
    while (c >= 0 && c != '"') {
      if (c != 0) appendBounded(text, c);
      c = data.get();
    }
    if (c == '"') c = data.get();
    passLineEnd(data, c);
    return text;
  }
  // An unquoted item (only in a damaged file) runs to the end of its line.
  while (c >= 0 && c != '\r' && c != '\n') {
    if (c != 0) appendBounded(text, c);
    c = data.get();
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  passLineEnd(data, c);
  return text;
}

}  // namespace

Settings readSettingsBlock(ReadableData& data) {
  Settings s;
  for (float& p : s.controllerParams) p = readNumber(data);
  s.newlineCodes = readText(data);
  s.resetCodes = readText(data);
  for (auto& code : s.graphicsCodes) code = readText(data);
  s.comPort = readText(data);
  s.printerPort = readText(data);
  return s;
}

}  // namespace vivo
