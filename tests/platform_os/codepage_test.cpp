// Code pages, case, letters, UTF-8 and MulDiv.
#include "platform/os/codepage.h"

#include <iconv.h>

#include "test_support.h"

namespace zl::os {
namespace {

// Converts one byte with the C library's converter; empty when the target
// code page lacks the character.
std::string Iconv(const char* to, const char* from, char c) {
  // A failed iconv_open returns "error", which is never one byte long, so the checks below fail
  // instead of passing unnoticed.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "error";
  char in[1] = {c};
  char out[8];
  char* pin = in;
  char* pout = out;
  size_t in_left = 1, out_left = sizeof out;
  // One input byte and an eight-byte buffer; size_t(-1) means the target page has no such
  // character, which gives the empty string.
  size_t rc = iconv(cd, &pin, &in_left, &pout, &out_left);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return {};
  return std::string(out, sizeof out - out_left);
}

TEST(CodePageTest, AnsiOemMatchesTheSystemTablesAndRoundTrips) {
  int kept = 0;
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    SCOPED_TRACE(b);
    std::string oem = Iconv("CP850", "CP1252", c);
    // These listed bytes are cleared, so they count as having no OEM form whatever the converter
    // returns.
    if (b >= 0x80 && (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)) oem.clear();
    // Only one-byte results count as kept and must round-trip through OemToAnsiChar; every other
    // byte must map to '?'.
    if (oem.size() == 1) {
      EXPECT_EQ(AnsiToOemChar(c), oem[0]);
      EXPECT_EQ(OemToAnsiChar(AnsiToOemChar(c)), c);
      ++kept;
    } else {
      EXPECT_EQ(AnsiToOemChar(c), '?');
    }
    std::string ansi = Iconv("CP1252", "CP850", c);
    EXPECT_EQ(OemToAnsiChar(c), ansi.size() == 1 ? ansi[0] : '?');
  }
  // Everything below 0x80, the Latin-1 half and the florin sign.
  EXPECT_EQ(kept, 128 + 96 + 1);
  std::string text = "Caf\xE9 \x80 \xC0";
  AnsiToOemBuffer(text.data(), text.size());
  // The middle byte has no OEM form, so it becomes '?' and stays '?' on the way back.
  EXPECT_EQ(text, "Caf\x82 ? \xB7");
  EXPECT_EQ(OemToAnsi(text), "Caf\xE9 ? \xC0");
  EXPECT_EQ(AnsiToOem("\xE9"), "\x82");
}

TEST(CodePageTest, CaseAndLetters) {
  EXPECT_EQ(UpperCase("\xE0\xE9"), "\xC0\xC9");  // àé -> ÀÉ
  EXPECT_EQ(LowerCase("ABC\xC0\xDE"), "abc\xE0\xFE");
  // Pairs of upper and lower case outside A-Z and the Latin-1 block.
  const std::pair<char, char> pairs[] = {
      {'\x8A', '\x9A'}, {'\x8C', '\x9C'}, {'\x8E', '\x9E'}, {'\x9F', '\xFF'}, {'\xD8', '\xF8'}};
  // Each pair must convert both ways.
  for (auto [upper, lower] : pairs) {
    EXPECT_EQ(CharUpper(lower), upper);
    EXPECT_EQ(CharLower(upper), lower);
  }
  // Characters without another case keep their form.
  for (char c : {'\xDF', '\xB5', '\xD7', '\xF7', '1', '\x83'}) {
    EXPECT_EQ(CharUpper(c), c);
    EXPECT_EQ(CharLower(c), c);
  }
  for (char c : {'a', 'Z', '\xC0', '\xFF', '\x8A', '\x83', '\xAA', '\xB5', '\xDF'})
    EXPECT_TRUE(IsCharAlpha(c)) << int(static_cast<unsigned char>(c));
  for (char c : {'1', ' ', '\xD7', '\xF7', '\x80', '\xA9', '\xBF'})
    EXPECT_FALSE(IsCharAlpha(c)) << int(static_cast<unsigned char>(c));
  // The buffer forms change the bytes in place over the given length.
  std::string buf = "\xE7\x61";
  UpperCaseBuffer(buf.data(), buf.size());
  EXPECT_EQ(buf, "\xC7\x41");
  LowerCaseBuffer(buf.data(), buf.size());
  EXPECT_EQ(buf, "\xE7\x61");
}

TEST(CodePageTest, Utf8RoundTripAndUnmappable) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // All 256 bytes survive the round trip through UTF-8.
  std::string utf8 = AnsiToUtf8(all);
  EXPECT_EQ(Utf8ToAnsi(utf8), all);
  EXPECT_EQ(AnsiToUtf8("\x80\xE9"), "\xE2\x82\xAC\xC3\xA9");  // € é
  // Characters 1252 lacks, malformed bytes, overlong forms, surrogates.
  EXPECT_EQ(Utf8ToAnsi("a\xE2\x94\x80z"), "a?z");  // box drawing
  // A cut-off lead byte gives one '?', an overlong form one '?' per byte, an encoded surrogate
  // three, but a whole four-byte character outside 1252 only one.
  EXPECT_EQ(Utf8ToAnsi("\xC3"), "?");
  EXPECT_EQ(Utf8ToAnsi("\xC0\xAF"), "??");
  EXPECT_EQ(Utf8ToAnsi("\xED\xA0\x80"), "???");
  EXPECT_EQ(Utf8ToAnsi("\xF0\x9F\x98\x80!"), "?!");
  EXPECT_EQ(AnsiToUnicode('\x9F'), U'\u0178');
}

TEST(CodePageTest, MulDiv) {
  // MulDiv keeps the product exact beyond 32 bits (100000*100000/1000 gives 10000000) and rounds
  // halves away from zero, 3.5 to 4 and -3.5 to -4; a zero divisor or a result beyond int32 gives
  // -1.
  struct Case {
    int32_t a, b, c, expected;
  } cases[] = {
      {10, 100, 200, 5},
      {7, 1, 2, 4},  // 3.5 rounds up
      {-7, 1, 2, -4},
      {7, -1, 2, -4},
      {-7, -1, 2, 4},
      {5, 100, 3, 167},
      {1, 1, 0, -1},
      {INT32_MAX, 2, 1, -1},
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
      {100000, 100000, 1000, 10000000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

}  // namespace
}  // namespace zl::os
