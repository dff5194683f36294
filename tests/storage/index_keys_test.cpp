// Index keys: packed-decimal numeric keys, comparators, Julian day numbers,
// soundex, and the pooled circular list.
#include "storage/index_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "storage/bytes.h"
#include "storage/dates.h"
#include "storage/engine_errors.h"
#include "storage_test_support.h"

namespace zl::storage {
namespace {

using IndexKeysTest = test::EngineTest;

// The key of a numeric text.
std::vector<uint8_t> TextKey(const std::string& text, int decimals) {
  std::vector<uint8_t> key(kNumericKeyLength);
  StrToNumericKey(key.data(), text.data(), static_cast<int>(text.size()), decimals);
  return key;
}

std::vector<uint8_t> DoubleKey(double value, int decimals) {
  std::vector<uint8_t> key(kNumericKeyLength);
  DoubleToNumericKey(key.data(), decimals, value);
  return key;
}

TEST_F(IndexKeysTest, NumericKeyBytes) {
  const std::vector<uint8_t> k123 = TextKey("123", 0);
  // Byte 0 is 0x34 plus the decimal exponent: 123 gives 0x37, 0.05 gives 0x33 and zero gives 0x34.
  // Byte 1 carries 0x80 for a negative value, and the digits follow packed two per byte, so 1, 2,
  // 3 become 0x12 0x30.
  EXPECT_EQ(k123, (std::vector<uint8_t>{0x37, (10 << 2) | 1, 0x12, 0x30, 0, 0, 0, 0, 0, 0, 0, 0}));
  const std::vector<uint8_t> small = TextKey("-0.05", 2);
  EXPECT_EQ(small,
            (std::vector<uint8_t>{0x33, 0x80 | (1 << 2) | 1, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  const std::vector<uint8_t> zero{0x34, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const char* text : {"0", "  ", "-0"}) EXPECT_EQ(TextKey(text, 0), zero) << text;
  // More than 20 digits keep their first 20.
  const std::vector<uint8_t> long22 = TextKey("1234567890123456789912", 0);
  // The exponent still counts all 22 integer digits while only 20 are stored; the last byte holds
  // digits 19 and 20, which are 9 and 9.
  EXPECT_EQ(long22[0], 0x34 + 22);
  EXPECT_EQ((long22[1] >> 2) & 0x1F, 20);
  EXPECT_EQ(long22[11], 0x99);
}

TEST_F(IndexKeysTest, NumericKeysSortByValue) {
  // Values, keyed from the double (as an expression yields it) and from the
  // fixed-point text of a DBF field; a blank field keys as 0.
  const double values[] = {0,     -0.0, 123,   -0.05,  0.005, 1e19, 1e21,  1e20,
                           -1e21, -123, 99.99, -99.99, 0.5,   1e-3, -1e19, 12345678.9};
  std::vector<std::pair<double, std::vector<uint8_t>>> keys;
  for (double value : values) {
    // Every value is keyed both from the double and from its %.3f text, and both keys must sort
    // against every other key as the values do.
    keys.emplace_back(value, DoubleKey(value, 3));
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    keys.emplace_back(value, TextKey(text, 3));
  }
  keys.emplace_back(0, TextKey("        ", 3));
  for (const auto& a : keys)
    for (const auto& b : keys) {
      const int expected = a.first < b.first ? -1 : (a.first > b.first ? 1 : 0);
      const int c = CompareNumericKeys(a.second.data(), b.second.data(), 12);
      // Only the sign counts, and the descending comparator must give the opposite sign for every
      // pair, with 0 and -0.0 equal.
      EXPECT_EQ((c > 0) - (c < 0), expected) << a.first << " vs " << b.first;
      const int d = CompareNumericKeysDescending(a.second.data(), b.second.data(), 12);
      EXPECT_EQ((d > 0) - (d < 0), -expected);
    }
}

TEST_F(IndexKeysTest, ByteAndDoubleComparators) {
  const uint8_t a[] = {1, 2, 0xFF}, b[] = {1, 2, 0x01};
  // The result is the difference of the first unequal bytes, 0xFF - 0x01 = 0xFE; over the first 2
  // bytes, which are equal, it is 0.
  EXPECT_EQ(CompareBytes(a, b, 3), 0xFE);
  EXPECT_EQ(CompareBytes(a, b, 2), 0);
  EXPECT_EQ(CompareBytesDescending(a, b, 3), -0xFE);
  uint8_t x[8], y[8];
  PutLEDouble(x, 2451545);
  PutLEDouble(y, kBlankJulian);
  // A real day sorts before the blank date, so x against y gives -1.
  EXPECT_EQ(CompareDoubles(x, y, 8), -1);
  EXPECT_EQ(CompareDoubles(y, x, 8), 1);
  EXPECT_EQ(CompareDoubles(x, x, 8), 0);
  EXPECT_EQ(CompareDoublesDescending(x, y, 8), 1);
  // The blank date's bytes.
  EXPECT_EQ(std::vector<uint8_t>(y, y + 8),
            (std::vector<uint8_t>{0x7D, 0xC3, 0x94, 0x25, 0xAD, 0x49, 0xB2, 0x54}));
}

TEST_F(IndexKeysTest, DtosAndJulianCases) {
  // 2000-02-29 is 59 days after 2000-01-01, which is 2451545 (31 days of January plus 28).
  EXPECT_EQ(DtosToJulian("20000229"), 2451604);
  EXPECT_EQ(DtosToJulian("20000101"), 2451545);
  EXPECT_EQ(DtosToJulian("99991231"), kJulianMax);
  for (const char* invalid : {"19000229", "        ", "00000000", "20001301", "2000ab01"})
    EXPECT_EQ(DtosToJulian(invalid), kBlankJulian) << invalid;
  EXPECT_EQ(JulianToDtos(kBlankJulian), "        ");
  EXPECT_EQ(JulianToDtos(kJulianMax), "99991231");
  // kJulianBase is day 0 and has no date; year 1 has 365 days, so kJulianBase + 366 is 0002-01-01.
  EXPECT_EQ(JulianToDtos(kJulianBase), "        ");
  EXPECT_EQ(JulianToDtos(kJulianBase + 1), "00010101");
  EXPECT_EQ(JulianToDtos(kJulianBase + 365), "00011231");
  EXPECT_EQ(JulianToDtos(kJulianBase + 366), "00020101");
  // 31 + 29 + 1 = 61 in the leap year 2000; an impossible date or a negative year gives -1.
  EXPECT_EQ(DayOfYear(2000, 3, 1), 61);
  EXPECT_EQ(DayOfYear(1900, 2, 29), -1);
  EXPECT_EQ(DayOfYear(-1, 1, 1), -1);
  EXPECT_EQ(DaysBeforeYear(1), 0);
  EXPECT_EQ(DaysBeforeYear(2), 365);
}

TEST_F(IndexKeysTest, DateTextsInEveryFormat) {
  const double leapDay = 2451604;
  const struct {
    uint8_t format;
    bool century;
    const char* text;
    const char* blank;
  } cases[] = {
      {0, false, "02/29/00", "  /  /  "},    {0, true, "02/29/2000", "  /  /    "},
      {1, true, "2000.02.29", "    .  .  "}, {2, false, "29/02/00", "  /  /  "},
      {3, true, "29-02-2000", "  -  -    "}, {4, false, "29.02.00", "  .  .  "},
      {8, true, "29.02.2000", "  .  .    "},
  };
  for (const auto& c : cases) {
    SetDateFormat(c.format);
    // Century is set after SetDateFormat, yet the case with format 0 and century gets a four-digit
    // year, so JulianToDateText reads Century when it is called.
    Engine().Century = c.century;
    EXPECT_EQ(JulianToDateText(leapDay), c.text) << int{c.format};
    EXPECT_EQ(JulianToDateText(kBlankJulian), c.blank);
    // Day 0 (the day before 0001-01-01) has no date.
    EXPECT_EQ(JulianToDateText(kJulianBase), c.blank);
    EXPECT_EQ(DateTextToJulian(c.text), leapDay) << c.text;
    EXPECT_EQ(DateTextToDtos(c.text), "20000229");
    EXPECT_EQ(DateTextToJulian(c.blank), kBlankJulian);
    EXPECT_EQ(DateTextToDtos(c.blank), "        ");
  }
}

TEST_F(IndexKeysTest, JulianRoutinesAgreeWithChrono) {
  using namespace std::chrono;
  // The offset maps sys_days (days since 1970-01-01) onto day numbers, fixed by 2000-01-01 being
  // 2451545.
  const double offset = 2451545 - sys_days(year(2000) / January / 1).time_since_epoch().count();
  for (sys_days day = sys_days(year(1901) / January / 1);
       day <= sys_days(year(2099) / December / 31); day += days(1)) {
    const year_month_day ymd(day);
    const int y = int(ymd.year()), m = int(unsigned(ymd.month())), d = int(unsigned(ymd.day()));
    const double julian = YmdToJulian(y, m, d);
    ASSERT_EQ(julian, day.time_since_epoch().count() + offset) << y << "-" << m << "-" << d;
    TDateParts back;
    ASSERT_TRUE(JulianToYmd(julian, back));
    ASSERT_EQ(back.year, y);
    ASSERT_EQ(back.month, m);
    ASSERT_EQ(back.day, d);
    // c_encoding gives 0 for Sunday, so JulianDayOfWeek counts 1 for Sunday through 7 for
    // Saturday.
    ASSERT_EQ(JulianDayOfWeek(julian), int(weekday(day).c_encoding()) + 1);
  }
}

TEST_F(IndexKeysTest, SoundexCodes) {
  EXPECT_EQ(SoundexCode("Robert"), "R163");
  EXPECT_EQ(SoundexCode("Rupert"), "R163");
  EXPECT_EQ(SoundexCode(""), "0000");
  // The first character is kept even when it is a digit, the vowel is skipped, b and c give 1 and
  // 2, and a 0 pads the code to four characters.
  EXPECT_EQ(SoundexCode("1abc"), "1120");
  EXPECT_EQ(SoundexCode("Lee"), "L000");
  EXPECT_EQ(SoundexCode("pfister"), "P236");  // the first letter's code counts as previous
}

TEST_F(IndexKeysTest, TextAndByteHelpers) {
  uint8_t block[] = {1, 2, 3, 4, 5};
  // The first 2 bytes move behind the next 3, and a first count of 0 changes nothing.
  RotateBlock(block, 2, 3);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 5), (std::vector<uint8_t>{3, 4, 5, 1, 2}));
  RotateBlock(block, 0, 5);
  EXPECT_EQ(block[0], 3);
  EXPECT_EQ(PadZeroNumber(42, 5), "00042");
  // PadZeroNumber never cuts a wider number.
  EXPECT_EQ(PadZeroNumber(123456, 3), "123456");
  // PCharToStr stops at a NUL or at the length limit, whichever comes first.
  EXPECT_EQ(PCharToStr("abc\0def", 10), "abc");
  EXPECT_EQ(PCharToStr("abcdef", 2), "ab");
  // UpperAscii leaves bytes above 127 as they are.
  EXPECT_EQ(UpperAscii("ab\xE9z"), "AB\xE9Z");
  char buf[8];
  StrToPChar(buf, "xy");
  EXPECT_EQ(StrLenP(buf), 2);
}

TEST_F(IndexKeysTest, CircularListIsAStackWalkedFromTheOldest) {
  TPoolList list;
  uint8_t* first = PoolAlloc(list, 4);
  uint8_t* second = PoolAlloc(list, 6);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::count(first, first + 4, 0), 4);
  EXPECT_EQ(list.newest->size, 16);
  // A null start gives the oldest node, and stepping from the newest gives null, so a walk covers
  // each node once.
  TPoolNode* oldest = ListNext(list, nullptr);
  EXPECT_EQ(oldest->payload.get(), first);
  EXPECT_EQ(ListNext(list, oldest)->payload.get(), second);
  EXPECT_EQ(ListNext(list, list.newest), nullptr);
  // ListRemove takes the newest node, as a stack does.
  EXPECT_EQ(ListRemove(list)->payload.get(), second);
  EXPECT_EQ(list.newest->payload.get(), first);

  Engine().FreeMemory = 14;
  // PoolAlloc checks Engine().FreeMemory; at 14, the 4-byte request gets nullptr and the list is
  // left unchanged.
  EXPECT_EQ(PoolAlloc(list, 4), nullptr);
  EXPECT_EQ(list.newest->payload.get(), first);
  EXPECT_NE(ListRemove(list), nullptr);
  // After its last node is removed, the list yields nullptr.
  EXPECT_EQ(ListRemove(list), nullptr);
}

}  // namespace
}  // namespace zl::storage
