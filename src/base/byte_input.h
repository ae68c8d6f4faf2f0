#pragma once

#include <algorithm>
#include <string_view>

#include "platform/platform.h"

namespace vivo {

// Bytes already in memory, read as a file would be: the settings reader and the picture
// readers take an InputFile. The bytes must outlive the reader.
class ByteInput : public InputFile {
 public:
  explicit ByteInput(std::string_view bytes) : bytes_(bytes) {}
  Bytes read(std::size_t count) override {
    std::size_t n = std::min(count, bytes_.size() - pos_);
    Bytes out(bytes_.substr(pos_, n));
    pos_ += n;
    return out;
  }
  bool atEnd() override { return pos_ >= bytes_.size(); }
  void close() override {}

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace vivo
