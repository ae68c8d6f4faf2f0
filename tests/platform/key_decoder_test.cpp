/*
 * Feeds the key decoder the bytes that various terminals send and checks that PC key codes come
 * out, one key for each call of next(). Tables of cases run through one parameterized test, both
 * in one piece and byte by byte; separate tests pass in a made-up clock to check how long an
 * unfinished sequence is held. Bytes and times go in through feed(), and an empty string from
 * next() means that no key is ready yet. Terminal replies mixed into the input must not show up as
 * keys and are fetched with takeReplies().
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/terminal_probe.h"

namespace vivo {
namespace {

// An extended key is two bytes, a zero and then the scan code, so it is never mistaken for the
// empty string that means no key. The braces build the string from characters; a C string literal
// would end at the zero. The cast is needed for codes such as 133, which do not fit a signed char.
std::string ext(int scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

// One table row: the bytes a terminal sends and the keys expected from them, in order. An empty
// list means that the bytes must give no key at all.
struct KeyCase {
  const char* terminal;
  const char* name;
  std::string bytes;
  std::vector<std::string> keys;
};

// GoogleTest finds this by its name and the argument's type and uses it to show the parameter, so
// a failure names the terminal and key.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.terminal << " " << c.name;
}

class KeySequences : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeySequences, DecodeToThePcKeyBytes) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(decodeAll(c.bytes), c.keys);
  // Fed byte by byte, as a slow link may deliver them, the keys come out the same.
  KeyDecoder decoder;
  // Draining after each byte proves that a prefix is not given out too early: Esc [ 1 5 ~ must
  // return nothing four times and then F5. The clock stands at 0 throughout, so no time-out can
  // help.
  std::vector<std::string> keys;
  for (char b : c.bytes) {
    decoder.feed(std::string(1, b), 0);
    for (std::string k = decoder.next(0); !k.empty(); k = decoder.next(0)) keys.push_back(k);
  }
  // The jump to 10000 lets the time-out pass, which releases keys still held back, such as a lone
  // Esc at the end of the input.
  for (std::string k = decoder.next(10000); !k.empty(); k = decoder.next(10000)) keys.push_back(k);
  EXPECT_EQ(keys, c.keys);
}

// Kept apart from the text that follows because a hex escape takes in every hex digit after it:
// written in one literal, Esc and the letter a would become a single number. Being a std::string,
// it also lets + join the pieces.
const std::string Esc = "\x1b";

// The number after the semicolon is the modifier: 2 for Shift, 3 for Alt, 5 for Ctrl. F1 to F10
// are runs of ten codes starting at 59 plain, 84 with Shift, 94 with Ctrl and 104 with Alt, so Esc
// [21;5~ is Ctrl+F10, 94 + 9 = 103. F11 and F12 lie outside these runs. Alt with a letter gives
// the code of the key's place on the keyboard, whatever the letter's case, and Shift+Up is the
// same as Up.
INSTANTIATE_TEST_SUITE_P(
    Xterm, KeySequences,
    ::testing::Values(
        KeyCase{"xterm", "F1", Esc + "OP", {ext(59)}},
        KeyCase{"xterm", "F2", Esc + "OQ", {ext(60)}},
        KeyCase{"xterm", "F3", Esc + "OR", {ext(61)}},
        KeyCase{"xterm", "F4", Esc + "OS", {ext(62)}},
        KeyCase{"xterm", "F5", Esc + "[15~", {ext(63)}},
        KeyCase{"xterm", "F6", Esc + "[17~", {ext(64)}},
        KeyCase{"xterm", "F7", Esc + "[18~", {ext(65)}},
        KeyCase{"xterm", "F8", Esc + "[19~", {ext(66)}},
        KeyCase{"xterm", "F9", Esc + "[20~", {ext(67)}},
        KeyCase{"xterm", "F10", Esc + "[21~", {ext(68)}},
        KeyCase{"xterm", "F11", Esc + "[23~", {ext(133)}},
        KeyCase{"xterm", "F12", Esc + "[24~", {ext(134)}},
        KeyCase{"xterm", "Shift+F1", Esc + "[1;2P", {ext(84)}},
        KeyCase{"xterm", "Shift+F5", Esc + "[15;2~", {ext(88)}},
        KeyCase{"xterm", "Shift+F10", Esc + "[21;2~", {ext(93)}},
        KeyCase{"xterm", "Ctrl+F1", Esc + "[1;5P", {ext(94)}},
        KeyCase{"xterm", "Ctrl+F10", Esc + "[21;5~", {ext(103)}},
        KeyCase{"xterm", "Alt+F1", Esc + "[1;3P", {ext(104)}},
        KeyCase{"xterm", "Alt+F4", Esc + "[1;3S", {ext(107)}},
        KeyCase{"xterm", "Alt+F10", Esc + "[21;3~", {ext(113)}},
        KeyCase{"xterm", "Shift+F11", Esc + "[23;2~", {ext(135)}},
        KeyCase{"xterm", "Up", Esc + "[A", {ext(72)}},
        KeyCase{"xterm", "Down", Esc + "[B", {ext(80)}},
        KeyCase{"xterm", "Right", Esc + "[C", {ext(77)}},
        KeyCase{"xterm", "Left", Esc + "[D", {ext(75)}},
        KeyCase{"xterm", "Home", Esc + "[H", {ext(71)}},
        KeyCase{"xterm", "End", Esc + "[F", {ext(79)}},
        KeyCase{"xterm", "Up (cursor keys mode)", Esc + "OA", {ext(72)}},
        KeyCase{"xterm", "Home (cursor keys mode)", Esc + "OH", {ext(71)}},
        KeyCase{"xterm", "PgUp", Esc + "[5~", {ext(73)}},
        KeyCase{"xterm", "PgDn", Esc + "[6~", {ext(81)}},
        KeyCase{"xterm", "Ins", Esc + "[2~", {ext(82)}},
        KeyCase{"xterm", "Del", Esc + "[3~", {ext(83)}},
        KeyCase{"xterm", "Ctrl+Left", Esc + "[1;5D", {ext(115)}},
        KeyCase{"xterm", "Shift+Up", Esc + "[1;2A", {ext(72)}},
        KeyCase{"xterm", "Alt+Q", Esc + "q", {ext(16)}},
        KeyCase{"xterm", "Alt+P", Esc + "p", {ext(25)}},
        KeyCase{"xterm", "Alt+A", Esc + "a", {ext(30)}},
        KeyCase{"xterm", "Alt+L", Esc + "L", {ext(38)}},
        KeyCase{"xterm", "Alt+Z", Esc + "z", {ext(44)}},
        KeyCase{"xterm", "Alt+M", Esc + "m", {ext(50)}},
        KeyCase{"xterm", "Shift+Tab", Esc + "[Z", {ext(15)}},
        KeyCase{"xterm", "keypad Enter", Esc + "OM", {"\r"}},
        KeyCase{"xterm", "two keys in one read", Esc + "[A" + Esc + "[21~", {ext(72), ext(68)}}));

// Home and End come here as numbers 1 and 4 instead of the letters H and F. An extra Esc in front
// means Alt. Focus reports vanish whole, and of a bracketed paste only the marks vanish: the
// pasted text arrives as ordinary keys.
INSTANTIATE_TEST_SUITE_P(
    TmuxAndScreen, KeySequences,
    ::testing::Values(
        KeyCase{"tmux", "F1", Esc + "OP", {ext(59)}},
        KeyCase{"tmux", "F10", Esc + "[21~", {ext(68)}},
        KeyCase{"tmux", "Home", Esc + "[1~", {ext(71)}},
        KeyCase{"tmux", "End", Esc + "[4~", {ext(79)}},
        KeyCase{"tmux", "Shift+F2", Esc + "[1;2Q", {ext(85)}},
        KeyCase{"tmux", "Ctrl+F5", Esc + "[15;5~", {ext(98)}},
        KeyCase{"screen", "Alt+F1 (Esc prefix)", Esc + Esc + "OP", {ext(104)}},
        KeyCase{"tmux", "focus in and out are no keys", Esc + "[I" + Esc + "[O", {}},
        KeyCase{"tmux", "bracketed paste marks", Esc + "[200~ab" + Esc + "[201~", {"a", "b"}}));

// Here the last character carries the modifier: ^ for Ctrl and $ for Shift in place of ~. Shift
// with F3, F5 and F10 has numbers of its own, so 25 means Shift+F3, 84 + 2 = 86. Alt is again a
// doubled Esc, but Alt+Up falls back to plain Up.
INSTANTIATE_TEST_SUITE_P(
    Rxvt, KeySequences,
    ::testing::Values(KeyCase{"rxvt", "F1", Esc + "[11~", {ext(59)}},
                      KeyCase{"rxvt", "F4", Esc + "[14~", {ext(62)}},
                      KeyCase{"rxvt", "F5", Esc + "[15~", {ext(63)}},
                      KeyCase{"rxvt", "Home", Esc + "[7~", {ext(71)}},
                      KeyCase{"rxvt", "End", Esc + "[8~", {ext(79)}},
                      KeyCase{"rxvt", "Shift+F3", Esc + "[25~", {ext(86)}},
                      KeyCase{"rxvt", "Shift+F5", Esc + "[28~", {ext(88)}},
                      KeyCase{"rxvt", "Shift+F10", Esc + "[34~", {ext(93)}},
                      KeyCase{"rxvt", "Ctrl+F1", Esc + "[11^", {ext(94)}},
                      KeyCase{"rxvt", "Ctrl+F10", Esc + "[21^", {ext(103)}},
                      KeyCase{"rxvt", "Alt+F1", Esc + Esc + "[11~", {ext(104)}},
                      KeyCase{"rxvt", "Alt+F10", Esc + Esc + "[21~", {ext(113)}},
                      KeyCase{"rxvt", "Shift+F11", Esc + "[23$", {ext(135)}},
                      KeyCase{"rxvt", "Shift+Up", Esc + "[a", {ext(72)}},
                      KeyCase{"rxvt", "Ctrl+Up", Esc + "Oa", {ext(141)}},
                      KeyCase{"rxvt", "Alt+Up drops Alt", Esc + Esc + "[A", {ext(72)}}));

// The console's F1 to F5 have a second bracket, which must not be taken for the end of the
// sequence; otherwise the letter after it would come out as a typed key.
INSTANTIATE_TEST_SUITE_P(LinuxConsole, KeySequences,
                         ::testing::Values(KeyCase{"linux", "F1", Esc + "[[A", {ext(59)}},
                                           KeyCase{"linux", "F3", Esc + "[[C", {ext(61)}},
                                           KeyCase{"linux", "F5", Esc + "[[E", {ext(63)}},
                                           KeyCase{"linux", "F6", Esc + "[17~", {ext(64)}},
                                           KeyCase{"linux", "F10", Esc + "[21~", {ext(68)}},
                                           KeyCase{"linux", "Shift+F4", Esc + "[26~", {ext(87)}},
                                           KeyCase{"linux", "Home", Esc + "[1~", {ext(71)}},
                                           KeyCase{"linux", "Del", Esc + "[3~", {ext(83)}},
                                           KeyCase{"linux", "Up", Esc + "[A", {ext(72)}}));

// Return and line feed both become a return, and DEL and BS both a backspace. UTF-8 is put
// together first and then turned into one code page 437 byte, so C3 A9 gives 82; a character
// without a counterpart disappears. An unknown sequence is swallowed up to its final letter, which
// leaves the q after it intact. Esc before a blank forms no combination, so both keys come out.
INSTANTIATE_TEST_SUITE_P(
    OrdinaryKeys, KeySequences,
    ::testing::Values(
        KeyCase{"any", "letters and digits", "aZ9 ", {"a", "Z", "9", " "}},
        KeyCase{"any", "Enter", "\r", {"\r"}}, KeyCase{"any", "Enter as line feed", "\n", {"\r"}},
        KeyCase{"any", "Backspace as DEL", "\x7f", {"\b"}},
        KeyCase{"any", "Backspace as BS", "\b", {"\b"}}, KeyCase{"any", "Tab", "\t", {"\t"}},
        KeyCase{"any", "Ctrl+A", "\x01", {"\x01"}}, KeyCase{"any", "lone Esc", Esc, {"\x1b"}},
        KeyCase{"any", "two Esc", Esc + Esc, {"\x1b", "\x1b"}},
        KeyCase{"any", "Esc then a blank", Esc + " ", {"\x1b", " "}},
        KeyCase{"any", "e acute is code page 437 130", "\xc3\xa9", {"\x82"}},
        KeyCase{"any", "pound sign", "\xc2\xa3", {"\x9c"}},
        KeyCase{"any",
                "a character the PC lacks",
                "\xe2\x82\xac"
                "x",
                {"x"}},
        KeyCase{"any", "unknown sequence dropped", Esc + "[99z" + "q", {"q"}}));

// The digit counts up from F1, so 5 gives 58 + 5 = 63, and 0 stands for F10.
INSTANTIATE_TEST_SUITE_P(EscapeDigits, KeySequences,
                         ::testing::Values(KeyCase{"any", "Esc 1 is F1", Esc + "1", {ext(59)}},
                                           KeyCase{"any", "Esc 5 is F5", Esc + "5", {ext(63)}},
                                           KeyCase{"any", "Esc 9 is F9", Esc + "9", {ext(67)}},
                                           KeyCase{"any", "Esc 0 is F10", Esc + "0", {ext(68)}}));

// Esc may begin a sequence, so it is held until 1000 + 400 = 1400: nothing at 1399, the key at
// exactly 1400. Afterwards nothing is pending and deadline() is empty, so a caller has nothing to
// wait for.
TEST(KeyDecoderTiming, LoneEscapeIsEscapeAfterTheTimeOut) {
  KeyDecoder d(400);
  d.feed("\x1b", 1000);
  EXPECT_EQ(d.next(1000), "");
  EXPECT_EQ(d.next(1399), "");
  ASSERT_TRUE(d.deadline().has_value());
  EXPECT_EQ(*d.deadline(), 1400);
  EXPECT_EQ(d.next(1400), "\x1b");
  EXPECT_FALSE(d.deadline().has_value());
  // A digit after the time-out is a digit.
  d.feed("1", 1500);
  EXPECT_EQ(d.next(1500), "1");
}

// Asking at 100 must leave the waiting Esc in place, or the 0 at 150 would come out as a plain
// digit.
TEST(KeyDecoderTiming, DigitSoonAfterEscapeIsAFunctionKey) {
  KeyDecoder d(400);
  d.feed("\x1b", 0);
  EXPECT_EQ(d.next(100), "");
  d.feed("0", 150);
  EXPECT_EQ(d.next(150), ext(68));
}

// The key ends at the ~ in the third read; the x behind it stays in the decoder for the next call.
TEST(KeyDecoderTiming, SequenceSplitOverReadsIsOneKey) {
  KeyDecoder d(400);
  d.feed("\x1b[", 0);
  d.feed("1", 20);
  EXPECT_EQ(d.next(30), "");
  d.feed("5~x", 40);
  EXPECT_EQ(d.next(40), ext(63));
  EXPECT_EQ(d.next(40), "x");
}

// A read that ends one key and begins the next: the new key gets its whole time-out,
// counted from that read, however long the first one waited.
TEST(KeyDecoderTiming, TheStartOfTheNextKeyWaitsFromTheReadItCameIn) {
  KeyDecoder d(400);
  d.feed("\x1b[", 0);
  d.feed("15~\x1b[1", 380);
  EXPECT_EQ(d.next(380), ext(63));
  ASSERT_TRUE(d.deadline().has_value());
  // That is 380 + 400. Counted from the first Esc it would be 400, and the call at 500 would throw
  // away a sequence that is still arriving.
  EXPECT_EQ(*d.deadline(), 780);
  EXPECT_EQ(d.next(500), "");
  d.feed("5~", 520);
  EXPECT_EQ(d.next(520), ext(63));
  EXPECT_EQ(d.next(520), "");
}

// Unlike a lone Esc, a sequence cut short gives no key: neither the Esc nor the 1 and the
// semicolon may reach the program as typing.
TEST(KeyDecoderTiming, UnfinishedSequenceIsDroppedAfterTheTimeOut) {
  KeyDecoder d(400);
  d.feed("\x1b[1;", 0);
  EXPECT_EQ(d.next(500), "");
  EXPECT_FALSE(d.deadline().has_value());
  d.feed("a", 600);
  EXPECT_EQ(d.next(600), "a");
}

// Both size reports end in t, and their first number tells them apart: 6 for the cell and 4 for
// the window. That number picks the kind and is left out of params, so 6;20;10 gives 20 and 10.
// The letters a and b must survive right beside the replies.
TEST(TerminalReplies, AreTakenOutOfTheKeyStream) {
  KeyDecoder d;
  d.feed("a\x1b[?62;4;22cb\x1b[6;20;10t\x1b[4;500;800t", 0);
  EXPECT_EQ(d.next(0), "a");
  EXPECT_EQ(d.next(0), "b");
  EXPECT_EQ(d.next(0), "");
  auto replies = d.takeReplies();
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].kind, TerminalReply::Kind::DeviceAttributes);
  EXPECT_EQ(replies[0].params, (std::vector<int>{62, 4, 22}));
  EXPECT_EQ(replies[1].kind, TerminalReply::Kind::CellPixels);
  EXPECT_EQ(replies[1].params, (std::vector<int>{20, 10}));
  EXPECT_EQ(replies[2].kind, TerminalReply::Kind::WindowPixels);
  EXPECT_EQ(replies[2].params, (std::vector<int>{500, 800}));
}

// The answer to "is mode 69 known" (left and right margins) tells whether the picture
// window may scroll in the screen's columns alone.
TEST(TerminalReplies, ModeReportsTellWhetherTheTerminalHasLeftAndRightMargins) {
  // The params are the mode's number and its status. Status 1, 2 or 3 on mode 69 means that
  // margins can be used, 0 and 4 that they cannot; the last row shows that a good status on
  // another mode does not count.
  struct Case {
    const char* reply;
    std::vector<int> params;
    bool margins;
  };
  const Case cases[] = {{"\x1b[?69;2$y", {69, 2}, true},  // xterm: known, off
                        {"\x1b[?69;1$y", {69, 1}, true},  {"\x1b[?69;3$y", {69, 3}, true},
                        {"\x1b[?69;0$y", {69, 0}, false},  // not known
                        {"\x1b[?69;4$y", {69, 4}, false},  // never on
                        {"\x1b[?25;1$y", {25, 1}, false}};
  for (const Case& c : cases) {
    // Skips the Esc, which would otherwise go raw into the failure message.
    SCOPED_TRACE(c.reply + 1);
    KeyDecoder d;
    d.feed(std::string("a") + c.reply + "b", 0);
    EXPECT_EQ(d.next(0), "a");
    EXPECT_EQ(d.next(0), "b");
    auto replies = d.takeReplies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].kind, TerminalReply::Kind::ModeReport);
    EXPECT_EQ(replies[0].params, c.params);
    TerminalAnswers answers;
    TerminalGeometry g;
    takeTerminalReply(replies[0], answers, g);
    EXPECT_EQ(answers.leftRightMargins, c.margins);
  }
}

// The params of a graphics answer are the image id and then 1 for OK or 0 for any other message,
// so i=4 with ENOENT gives 4 and 0.
TEST(TerminalReplies, KittyGraphicsAnswersComeWholeAcrossReads) {
  KeyDecoder d;
  // The answer split over two reads, then an error answer with a long message.
  d.feed("x\x1b_Gi=31", 0);
  // The finished key comes out at once, although the answer behind it is still incomplete.
  EXPECT_EQ(d.next(0), "x");
  d.feed(";OK\x1b\\y\x1b_Gi=4,p=1;ENOENT:" + std::string(200, 'e') + "\x1b\\", 10);
  EXPECT_EQ(d.next(10), "y");
  EXPECT_EQ(d.next(10), "");
  auto replies = d.takeReplies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].kind, TerminalReply::Kind::KittyGraphics);
  EXPECT_EQ(replies[0].params, (std::vector<int>{31, 1}));
  EXPECT_EQ(replies[1].params, (std::vector<int>{4, 0}));
  // Alt with '_' is still a key when no answer follows it.
  d.feed("\x1b_", 100);
  // Fed at 100, these two bytes could still begin a graphics answer, so they are held for the full
  // time-out and then come out as two separate keys.
  EXPECT_EQ(d.next(100 + KeyDecoder::DefaultEscapeTimeoutMs), "\x1b");
  EXPECT_EQ(d.next(100 + KeyDecoder::DefaultEscapeTimeoutMs), "_");
}

}  // namespace
}  // namespace vivo
