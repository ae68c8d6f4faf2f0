/*
 * Checks the settings block both ways: the encoder's bytes against literal ones, and the reader
 * against blocks that are encoded, written by hand, cut short or filled without end. Most tests go
 * through read(), which wraps bytes in a ByteInput and a ReadableData; tests that look at the
 * input afterwards build these themselves. A block is fifteen items, four bare numbers and then
 * eleven quoted texts. A refused block shows as a DeviceFailure, whose code is compared.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "base/byte_input.h"
#include "settings/settings.h"

namespace vivo {
namespace {

Settings read(const Bytes& bytes) {
  ByteInput file(bytes);
  ReadableData data(file);
  return readSettingsBlock(data);
}

// Takes ints so that bytes above 127 can be listed as they are: 128 becomes the byte 0x80. A 0 is
// kept as a byte, where a string literal would end.
Bytes hex(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(SettingsBlock, DefaultRecordIsThe58ByteFile) {
  // Four number lines of 3 bytes, nine empty texts of 4 and two texts "1" of 5 make 12 + 36 + 10 =
  // 58.
  Bytes expected = hex({0x32, 0x0D, 0x0A, 0x32, 0x0D, 0x0A, 0x32, 0x0D, 0x0A, 0x34, 0x0D, 0x0A});
  for (int i = 0; i < 9; ++i) expected += hex({0x22, 0x22, 0x0D, 0x0A});
  expected += hex({0x22, 0x31, 0x22, 0x0D, 0x0A, 0x22, 0x31, 0x22, 0x0D, 0x0A});
  ASSERT_EQ(expected.size(), 58u);
  EXPECT_EQ(encodeSettingsBlock(Settings{}), expected);
  EXPECT_EQ(read(expected), Settings{});
}

TEST(SettingsBlock, ControlBytesStandRawBetweenTheQuotes) {
  Settings s;
  s.graphicsCodes[4] = hex({27, 42, 4, 128, 2});
  Bytes encoded = encodeSettingsBlock(s);
  EXPECT_NE(encoded.find(hex({0x22, 0x1B, 0x2A, 0x04, 0x80, 0x02, 0x22, 0x0D, 0x0A})), Bytes::npos);
}

TEST(SettingsBlock, RoundTripsEveryItem) {
  Settings s;
  // 1234567 is below 2^24, so a float holds it exactly; a writer that kept six digits would fail
  // here.
  s.controllerParams = {3.5f, -1, 0.5f, 1234567};
  s.newlineCodes = "\r\n";
  s.resetCodes = hex({27, 64});
  // Commas, line ends and outer blanks inside the quotes would come back changed if the reader
  // split or trimmed quoted items.
  s.graphicsCodes = {"a,b", "\r\n,\r\n", "", hex({128, 255, 13}), "x", "\n", " lead and trail "};
  s.comPort = "2";
  s.printerPort = "2";
  Settings back = read(encodeSettingsBlock(s));
  EXPECT_EQ(back, s);
  // Saving what was read gives the same bytes again.
  EXPECT_EQ(encodeSettingsBlock(back), encodeSettingsBlock(s));
}

TEST(SettingsBlock, ReadsNumberFormsAndSkipsBlanks) {
  Bytes file = "  2\r\n-1\r\n.5\r\n 4.5 \r\n";
  for (int i = 0; i < 9; ++i) file += "\"\"\r\n";
  file += "\"1\"\r\n\"2\"\r\n";
  Settings s = read(file);
  EXPECT_EQ(s.controllerParams[0], 2);
  EXPECT_EQ(s.controllerParams[1], -1);
  EXPECT_EQ(s.controllerParams[2], 0.5f);
  EXPECT_EQ(s.controllerParams[3], 4.5f);
  EXPECT_EQ(s.printerPort, "2");
}

TEST(SettingsBlock, AByteZeroInAQuotedItemIsDropped) {
  Settings s;
  s.newlineCodes = hex({27, 0, 64});
  EXPECT_EQ(read(encodeSettingsBlock(s)).newlineCodes, hex({27, 64}));
}

TEST(SettingsBlock, AByte26EndsTheDataAsTheEndOfTheFileWould) {
  Settings s;
  s.resetCodes = hex({27, 26, 64});
  // The data ends inside item 6; items 7 to 15 cannot be read.
  try {
    read(encodeSettingsBlock(s));
    FAIL() << "expected a read past the end";
  } catch (const DeviceFailure& f) {
    EXPECT_EQ(f.code, failure::ReadPastEnd);
  }
}

TEST(SettingsBlock, AFileThatEndsBeforeItsFifteenthItemIsAReadPastTheEnd) {
  Bytes full = encodeSettingsBlock(Settings{});
  // The cuts leave nothing, the first number alone, and fourteen whole items: the last line, "1"
  // in quotes with its line end, is 5 bytes.
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, full.size() - 5}) {
    try {
      read(full.substr(0, cut));
      ADD_FAILURE() << "cut at " << cut << " was read";
    } catch (const DeviceFailure& f) {
      EXPECT_EQ(f.code, failure::ReadPastEnd) << cut;
    }
  }
  // The last line end is not needed, and anything after the 15th item is ignored.
  EXPECT_EQ(read(full.substr(0, full.size() - 2)), Settings{});
  EXPECT_EQ(read(full + "garbage\r\n"), Settings{});
}

// An input file of `size` bytes that are all `fill`, as a large sparse file reads, which
// counts how much of it was read.
class FilledFile : public InputFile {
 public:
  FilledFile(std::uint64_t size, char fill, Bytes head = {})
      : size_(size), fill_(fill), head_(std::move(head)) {}
  Bytes read(std::size_t count) override {
    // Cannot wrap below zero, since pos_ grows by no more than what was left.
    std::uint64_t left = size_ - pos_;
    Bytes out(static_cast<std::size_t>(std::min<std::uint64_t>(count, left)), fill_);
    for (std::size_t i = 0; i < out.size() && pos_ + i < head_.size(); ++i)
      out[i] = head_[static_cast<std::size_t>(pos_ + i)];
    pos_ += out.size();
    return out;
  }
  bool atEnd() override { return pos_ >= size_; }
  void close() override {}
  std::uint64_t readSoFar() const { return pos_; }

 private:
  std::uint64_t size_;
  std::uint64_t pos_ = 0;
  char fill_;
  Bytes head_;
};

TEST(SettingsBlock, AnItemLongerThanAByteStringIsRefusedWithoutReadingOn) {
  constexpr std::uint64_t Gigabyte = 1ull << 30;
  struct Case {
    const char* name;
    char fill;
    Bytes head;
  } cases[] = {
      {"zeros (a sparse file)", '\0', ""},
      {"blanks", ' ', ""},
      {"line ends", '\n', ""},
      {"digits", '7', ""},
      {"an open quote", 'x', "2\r\n2\r\n2\r\n4\r\n\""},
      {"a line after a quoted item", 'x', "2\r\n2\r\n2\r\n4\r\n\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilledFile file(Gigabyte, c.fill, c.head);
    ReadableData data(file);
    try {
      readSettingsBlock(data);
      ADD_FAILURE() << "read";
    } catch (const DeviceFailure& f) {
      EXPECT_EQ(f.code, failure::OutOfStringSpace);
    }
    // The count includes whatever ReadableData fetched ahead, so the bound is loose, yet tiny
    // against the gigabyte on offer.
    EXPECT_LT(file.readSoFar(), 64u * 1024);
  }
  // Numbers of 10,000 digits, and texts that a number reader might take for infinity or
  // not-a-number, read as the largest number and as 0.
  Bytes big = std::string(10000, '9');
  // substr(12) drops the four default number lines of 3 bytes each, so the numbers given here take
  // their place before the eleven texts.
  Settings s =
      read(big + "\r\n-" + big + "\r\nNaN\r\nINF\r\n" + encodeSettingsBlock(Settings{}).substr(12));
  EXPECT_EQ(s.controllerParams[0], FLT_MAX);
  EXPECT_EQ(s.controllerParams[1], -FLT_MAX);
  EXPECT_EQ(s.controllerParams[2], 0.0f);
  EXPECT_EQ(s.controllerParams[3], 0.0f);
}

TEST(SettingsBlock, TheBodyIsReadOnFromTheByteAfterTheHeader) {
  Bytes body = hex({27, 42, 4, 128, 2, 0xFF, 0x00, 13, 10});
  Bytes bytes = encodeSettingsBlock(Settings{}) + body + hex({26}) + "after the end";
  ByteInput file(bytes);
  ReadableData data(file);
  readSettingsBlock(data);
  // Asks for more than the 9 bytes of the body, so it is the byte 26 that stops the read. The zero
  // byte must come through here, unlike in a quoted item.
  EXPECT_EQ(data.read(1000), body);
  EXPECT_TRUE(data.atEnd());
}

}  // namespace
}  // namespace vivo
