/*
 * Checks how printer codes are shown, cut to a width and typed in, which codes bring a warning,
 * and which numbers name a port. The tests are tables run through free functions that share no
 * state, so each row stands alone. Code entry rounds fractions while port numbers must be exact,
 * so the two rules are tested apart.
 */
#include <gtest/gtest.h>

#include "printer/code_editors.h"
#include "settings/port_entry.h"

namespace vivo {
namespace {

TEST(CodeDisplayForm, EachCodeIsItsNumberTextAndAComma) {
  const std::pair<Bytes, const char*> cases[] = {
      {"", ""},
      {"\x1b@", " 27 , 64 ,"},
      {Bytes(1, '\0'), " 0 ,"},
      {"\xff\x01", " 255 , 1 ,"},
      {"\r\n", " 13 , 10 ,"},
  };
  for (const auto& [codes, text] : cases) EXPECT_EQ(codeDisplayForm(codes), text);
}

TEST(CodeDisplayForm, ALongListKeepsItsLastCodesInItsWidth) {
  const Bytes twelve(12, '\xff');  // " 255 ," twelve times: 72 columns
  EXPECT_EQ(codeDisplayForm(twelve).size(), 72u);
  // Whole when it fits, to the last column.
  EXPECT_EQ(fittedCodeDisplay(twelve, 72), codeDisplayForm(twelve));
  // Otherwise "..." and as many whole codes from the end as fit: 3 + 9 * 6 = 57 <= 61.
  std::string cut = fittedCodeDisplay(twelve, 61);
  EXPECT_EQ(cut, "..." + codeDisplayForm(Bytes(9, '\xff')));
  // Each 255 takes 6 columns after the 3 dots: width 14 holds one code, since two need 3 + 12 =
  // 15, and width 8 leaves the dots alone.
  const std::pair<std::size_t, std::size_t> widths[] = {{8, 0}, {9, 1}, {14, 1}, {15, 2}, {37, 5}};
  for (const auto& [width, codes] : widths) {
    std::string text = fittedCodeDisplay(twelve, width);
    EXPECT_LE(text.size(), width);
    EXPECT_EQ(text, "..." + codeDisplayForm(Bytes(codes, '\xff'))) << width;
  }
  // Mixed widths: the codes nearest the end are the ones kept.
  EXPECT_EQ(fittedCodeDisplay("\x01\x02\x03\x04\xc8", 13), "... 4 , 200 ,");
}

struct EntryCase {
  const char* typed;
  CodeEntry::Kind kind;
  int value;
};

TEST(CodeEntry, BlanksAreDroppedTheRangeIsCheckedAndHalvesGoToEven) {
  using K = CodeEntry::Kind;
  const EntryCase cases[] = {
      {"", K::Empty, 0},           {"   ", K::Empty, 0},       {"27", K::Accepted, 27},
      {"  27  ", K::Accepted, 27}, {"255", K::Accepted, 255},  {"0", K::Accepted, 0},
      {"64.5", K::Accepted, 64},   {"65.5", K::Accepted, 66},  {"0.5", K::Accepted, 0},
      {"254.6", K::Accepted, 255}, {"255.4", K::Refused, 0},   {"255.5", K::Refused, 0},
      {"256", K::Refused, 0},      {"-1", K::Refused, 0},      {"-0.4", K::Refused, 0},
      {"1e2", K::Accepted, 100},   {"12abc", K::Accepted, 12}, {"abc", K::Accepted, 0},
      {"27,64", K::Accepted, 27},  {"1e9", K::Refused, 0},
  };
  for (const auto& c : cases) {
    CodeEntry e = parseCodeEntry(c.typed);
    EXPECT_EQ(e.kind, c.kind) << "'" << c.typed << "'";
    // The value is compared for accepted entries only; the 0 in the other rows is a filler.
    if (c.kind == K::Accepted) {
      EXPECT_EQ(e.value, c.value) << "'" << c.typed << "'";
    }
  }
}

TEST(CodeEntry, OnlyTheCodesTheSettingsFileCannotHoldAreWarnedAbout) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (int code = 0; code <= 255; ++code) {
    bool lost = code == 0 || code == 26 || code == 34;
    EXPECT_EQ(codeLostInSettingsFile(static_cast<std::uint8_t>(code)), lost) << code;
    // Every warning fits on the status bar.
    if (lost) {
      EXPECT_LE(lostCodeWarning(static_cast<std::uint8_t>(code)).size(), 78u);
    }
  }
}

TEST(PortText, OnlyTheWholeNumbersOneAndTwoArePorts) {
  // A null text marks a value that must give no port; 1.5 and 1.0001 are not rounded to a
  // neighbour.
  const std::pair<float, const char*> cases[] = {
      {1, "1"},        {2, "2"},        {0, nullptr},   {3, nullptr},       {-1, nullptr},
      {1.5f, nullptr}, {2.5f, nullptr}, {.5f, nullptr}, {1.0001f, nullptr}, {-2, nullptr}};
  for (const auto& [value, text] : cases) {
    auto port = portText(value);
    if (text) {
      ASSERT_TRUE(port.has_value()) << value;
      EXPECT_EQ(*port, text);
    } else {
      EXPECT_FALSE(port.has_value()) << value;
    }
  }
}

}  // namespace
}  // namespace vivo
