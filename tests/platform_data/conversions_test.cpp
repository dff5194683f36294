// Number and date conversions under different format settings, and with the
// C library's locale set to one with ',' decimals (the results must not
// change).
#include "platform/data/conversions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>

#include "comma_locale.h"
#include "platform/data/exceptions.h"
#include "platform/data/format_settings.h"

namespace zl::data {
namespace {

// The dot settings the fixture installs for the whole test. With the day-month-year format, 2
// January 2003 prints as "02/01/2003".
TFormatSettings DotSettings() {
  TFormatSettings s;
  s.DecimalSeparator = '.';
  s.ThousandSeparator = ',';
  s.DateSeparator = '/';
  s.ShortDateFormat = "dd/MM/yyyy";
  return s;
}

// The mirror of DotSettings: ',' for decimals and '.' for thousands and dates. Tests pass it
// explicitly and compare the result with WithComma of the dot text.
TFormatSettings CommaSettings() {
  TFormatSettings s;
  s.DecimalSeparator = ',';
  s.ThousandSeparator = '.';
  s.DateSeparator = '.';
  s.ShortDateFormat = "dd.MM.yyyy";
  return s;
}

// The text with every '.' replaced by ','.
std::string WithComma(std::string text) {
  // Every '.' is replaced, not only decimal points. For example, "1.5e-3" becomes "1,5e-3", and
  // "INF" is left as it is.
  for (char& c : text) {
    if (c == '.') c = ',';
  }
  return text;
}

// Every test runs twice: under the "C" locale and under one with ','
// decimals.
class ConversionsTest : public ::testing::TestWithParam<bool> {
 protected:
  // With the parameter true, an empty locale name skips the test rather than failing it. The
  // snprintf check proves that "%.1f" of 1.5 now prints "1,5", so the run really happens under ','
  // decimals.
  void SetUp() override {
    if (GetParam()) {
      const std::string name = test::CommaDecimalLocale();
      if (name.empty()) GTEST_SKIP() << "no locale with ',' decimals can be set up";
      c_locale_ = std::make_unique<test::ScopedCLocale>(name);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%.1f", 1.5);
      ASSERT_STREQ(buf, "1,5") << "the C locale did not take effect";
    }
  }

  // Null in the plain run. In the comma run it holds the scoped locale for the whole test.
  std::unique_ptr<test::ScopedCLocale> c_locale_;
  // Calls made without a settings argument rely on these dot settings. For example,
  // StrToFloat("1,5") must throw, and DateToStr must give day/month/year with '/'.
  FormatSettingsGuard guard_{DotSettings()};
};

// The parameter false runs under the "C" locale and true under ',' decimals. The lambda names the
// two runs Plain and CommaDecimals.
INSTANTIATE_TEST_SUITE_P(CLocale, ConversionsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CommaDecimals" : "Plain"; });

// Fifteen significant digits are kept, so 1/3 gives fifteen threes and 1234567890123456 rounds to
// 1.23456789012346E15. Exponent form starts at 1e15 and below 1e-4: 0.0001 stays fixed, while
// 0.00001 becomes "1E-5". Negative zero prints as "0".
TEST_P(ConversionsTest, FloatToStrGivesShortestFifteenDigitText) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-1.5, "-1.5"},
      {12.5, "12.5"},
      {100.0, "100"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456789012345.0, "123456789012345"},
      {1e14, "100000000000000"},
      {1e15, "1E15"},
      {1234567890123456.0, "1.23456789012346E15"},
      {1e20, "1E20"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1E-5"},
      {-2.5e-7, "-2.5E-7"},
      {DBL_MAX, "1.79769313486232E308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      {37623.5, "37623.5"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::nan(""), "NAN"},
  };
  // Each value is checked twice, once with the process-wide dot settings and once with
  // CommaSettings.
  for (const auto& c : cases) {
    EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
    EXPECT_EQ(FloatToStr(c.value, CommaSettings()), WithComma(c.text)) << c.value;
  }
}

// Texts are written with '.', and the comma pass converts them. Blanks around the number are
// accepted but blanks inside it are not. Underflow such as "1e-400" reads as 0, while overflow
// "1e400" fails. Hex and "INF" are refused.
TEST_P(ConversionsTest, StrToFloatReadsTheSettingsSeparatorOnly) {
  const struct {
    const char* text;  // written with '.'; the ',' run uses WithComma
    bool ok;
    double value;
  } cases[] = {
      {"12.5", true, 12.5},   {"  12.5 ", true, 12.5},  {"+3", true, 3},
      {"-0.25", true, -0.25}, {".5", true, 0.5},        {"5.", true, 5},
      {"1E3", true, 1000},    {"1.5e-3", true, 0.0015}, {"-2.5E+2", true, -250},
      {"1e-400", true, 0},    {"0.000", true, 0},       {"1e400", false, 0},
      {"", false, 0},         {"  ", false, 0},         {"abc", false, 0},
      {"1.2.3", false, 0},    {"1e", false, 0},         {"--1", false, 0},
      {"1 000", false, 0},    {"e5", false, 0},         {".", false, 0},
      {"12abc", false, 0},    {"0x10", false, 0},       {"INF", false, 0},
  };
  for (const auto& c : cases) {
    for (bool comma : {false, true}) {
      const std::string text = comma ? WithComma(c.text) : c.text;
      const TFormatSettings settings = comma ? CommaSettings() : DotSettings();
      // The -1 preset makes a successful Try visibly overwrite the value.
      double value = -1;
      ASSERT_EQ(TryStrToFloat(text, value, settings), c.ok) << text;
      if (c.ok) {
        EXPECT_EQ(value, c.value) << text;
        EXPECT_EQ(StrToFloat(text, settings), c.value) << text;
      } else {
        EXPECT_THROW(StrToFloat(text, settings), EConvertError) << text;
      }
    }
  }
  // The other separator is not a decimal separator, nor a thousands one.
  EXPECT_THROW(StrToFloat("1,5"), EConvertError);
  EXPECT_THROW(StrToFloat("1.5", CommaSettings()), EConvertError);
  // A '.' used as a thousands separator is refused even under CommaSettings.
  EXPECT_THROW(StrToFloat("1.234,5", CommaSettings()), EConvertError);
  // The error message quotes the input text exactly as given.
  try {
    StrToFloat("1,5");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1,5' n'est pas une valeur en virgule flottante correcte");
  }
}

// The relative tolerance of 1e-14 allows for the fifteen-digit rounding. For example, 2/3 returns
// as 0.666666666666667. The comma texts must parse back to the very same double as the dot texts.
TEST_P(ConversionsTest, FloatTextsRoundTrip) {
  const double values[] = {0.5,         -1234.5678, 1e-10,    3.14159265358979,
                           1e300,       -7e-300,    42.0,     999999999999999.0,
                           0.000123456, 1.5e15,     65535.25, 2.0 / 3};
  for (double v : values) {
    // 15 significant digits: exact for values that have no more.
    const double back = StrToFloat(FloatToStr(v));
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
    EXPECT_EQ(StrToFloat(FloatToStr(v, CommaSettings()), CommaSettings()), back) << v;
  }
  // -1234.5678 has only 8 significant digits, so it must come back exactly.
  EXPECT_EQ(StrToFloat(FloatToStr(-1234.5678)), -1234.5678);
}

// The range is that of 32-bit integers: 2147483647 passes and 2147483648 fails. Leading zeros are
// accepted, while "1.0" and a doubled sign are not.
TEST_P(ConversionsTest, IntegersParseWithRangeChecks) {
  const struct {
    const char* text;
    bool ok;
    std::int64_t value;
  } cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {" -42 ", true, -42},
      {"+7", true, 7},
      {"007", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483648LL},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"12a", false, 0},
      {"1.0", false, 0},
      {"1 2", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"+-1", false, 0},
  };
  for (const auto& c : cases) {
    // The -1 preset makes a successful TryStrToInt visibly overwrite the value.
    std::int32_t value = -1;
    ASSERT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(StrToInt(c.text), c.value);
    } else {
      EXPECT_THROW(StrToInt(c.text), EConvertError) << c.text;
      // On any failure StrToIntDef returns the default, here -9, instead of throwing.
      EXPECT_EQ(StrToIntDef(c.text, -9), -9);
    }
  }
  // StrToInt64 accepts the full 64-bit range, and one past INT64_MAX throws.
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
  // INT64_MIN has no positive counterpart in int64, yet it still prints in full.
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  try {
    StrToInt("12a");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'12a' n'est pas une valeur enti\xE8re correcte");
  }
}

// Day 1 January 1900 is 2 and 1 March 1900 is 61, because 1900 has no 29 February (the loop below
// refuses that date).
TEST_P(ConversionsTest, DayNumbersCountFrom30December1899) {
  const struct {
    int y, m, d;
    double day;
  } cases[] = {
      {1899, 12, 30, 0},       {1899, 12, 31, 1},     {1900, 1, 1, 2},    {1900, 3, 1, 61},
      {2003, 1, 2, 37623},     {2000, 2, 29, 36585},  {1899, 12, 29, -1}, {1, 1, 1, -693593},
      {9999, 12, 31, 2958465}, {2024, 12, 31, 45657},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.day) << c.y << "-" << c.m << "-" << c.d;
    int y = 0, m = 0, d = 0;
    // Adding 18:00 away from zero checks that only the day number decides the date. For example,
    // -1.75 still decodes to 29 December 1899.
    DecodeDate(c.day < 0 ? c.day - 0.75 : c.day + 0.75, y, m, d);
    EXPECT_EQ(std::make_tuple(y, m, d), std::make_tuple(c.y, c.m, c.d)) << c.day;
  }
  // 1900 and 2003 are not leap years, April has 30 days, months run from 1 to 12 and days start at
  // 1. Years must lie from 1 to 9999.
  for (auto [y, m, d] : {std::tuple{1900, 2, 29},
                         {2003, 2, 29},
                         {2003, 4, 31},
                         {2003, 13, 1},
                         {2003, 0, 1},
                         {2003, 1, 0},
                         {0, 1, 1},
                         {10000, 1, 1}}) {
    TDateTime v = 0;
    // TryEncodeDate reports false where EncodeDate throws.
    EXPECT_FALSE(TryEncodeDate(y, m, d, v)) << y << "-" << m << "-" << d;
    EXPECT_THROW(EncodeDate(y, m, d), EConvertError);
  }

  int h = 0, n = 0, s = 0, ms = 0;
  // 0.75 of a day is 18 hours.
  DecodeTime(0.75, h, n, s, ms);
  EXPECT_EQ(std::make_tuple(h, n, s, ms), std::make_tuple(18, 0, 0, 0));
  DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
  EXPECT_EQ(std::make_tuple(h, n, s, ms), std::make_tuple(23, 59, 59, 999));
  // Before day 0 the fraction still counts forward from midnight.
  int y = 0, m = 0, d = 0;
  // -1.25 is day -1 (29 December) plus 0.25 counted forward from midnight, which is 06:00.
  DecodeDate(-1.25, y, m, d);
  DecodeTime(-1.25, h, n, s, ms);
  EXPECT_EQ(std::make_tuple(y, m, d, h), std::make_tuple(1899, 12, 29, 6));
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  // Values that are no date (the index's blank date 1e100, NaN) are refused.
  for (double bad : {1e100, -1e100, 2958466.0, -693594.0, std::nan("")}) {
    EXPECT_THROW(DecodeDate(bad, y, m, d), EConvertError) << bad;
    EXPECT_THROW(DateTimeToStr(bad), EConvertError) << bad;
  }
}

TEST_P(ConversionsTest, DateTextsFollowShortDateFormat) {
  // The lambda builds dot settings with another short date format and separator.
  auto settings = [](const char* format, char separator) {
    TFormatSettings s = DotSettings();
    s.ShortDateFormat = format;
    s.DateSeparator = separator;
    return s;
  };
  const TDateTime day = EncodeDate(2003, 1, 2);
  const struct {
    TFormatSettings settings;
    const char* text;
    TDateOrder order;
  } cases[] = {
      {settings("dd/MM/yyyy", '/'), "02/01/2003", TDateOrder::doDMY},
      {settings("dd/MM/yyyy", '.'), "02.01.2003", TDateOrder::doDMY},
      {settings("dd.MM.yyyy", '.'), "02.01.2003", TDateOrder::doDMY},
      {settings("M/d/yyyy", '/'), "1/2/2003", TDateOrder::doMDY},
      {settings("MM/dd/yy", '-'), "01-02-03", TDateOrder::doMDY},
      {settings("yyyy/MM/dd", '-'), "2003-01-02", TDateOrder::doYMD},
      {settings("d/M/yy", '/'), "2/1/03", TDateOrder::doDMY},
  };
  for (const auto& c : cases) {
    // DateOrder follows the order of d, M and y in ShortDateFormat. The separator written in the
    // format is replaced by DateSeparator, so "dd/MM/yyyy" with '.' prints "02.01.2003". Single
    // letters drop the leading zero, and "yy" keeps two digits.
    EXPECT_EQ(c.settings.DateOrder(), c.order) << c.settings.ShortDateFormat;
    EXPECT_EQ(DateToStr(day, c.settings), c.text) << c.settings.ShortDateFormat;
    EXPECT_EQ(StrToDate(c.text, c.settings), day) << c.text;
    EXPECT_EQ(DateTimeToStr(day, c.settings), c.text);
  }
  // The process-wide settings are the default ones.
  EXPECT_EQ(DateToStr(day), "02/01/2003");
  // Blanks around each part of the date are accepted.
  EXPECT_EQ(StrToDate(" 2 / 1 / 2003 "), day);
}

TEST_P(ConversionsTest, StrToDateRejectsWhatIsNotADate) {
  // Under the '/' settings "1.2.2003" has the wrong separator. Trailing text or a time part makes
  // StrToDate fail.
  for (const char* text : {"31/02/2003", "1/2/3/4", "abc", "", "1/", "/1/2", "2/1/2003x",
                           "1.2.2003", "0/1/2003", "1/1/10000", "1/2/2003 12:00"}) {
    TDateTime v = 0;
    EXPECT_FALSE(TryStrToDate(text, v)) << text;
    EXPECT_THROW(StrToDate(text), EConvertError) << text;
  }
  try {
    StrToDate("31/02/2003");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'31/02/2003' n'est pas une date correcte");
  }
}

TEST_P(ConversionsTest, ShortYearsFallInTheCenturyWindow) {
  int year = 0, m = 0, d = 0;
  // Date() gives today, and its year anchors the two-digit window.
  DecodeDate(Date(), year, m, d);
  auto year_of = [](const char* text) {
    int y = 0, mm = 0, dd = 0;
    DecodeDate(StrToDate(text), y, mm, dd);
    return y;
  };
  // Window 50: from 50 years ago to 49 years ahead.
  const int low = year - 50;
  EXPECT_EQ(year_of(("1/1/" + std::to_string(low % 100)).c_str()), low);
  EXPECT_EQ(year_of(("1/1/" + std::to_string((low + 99) % 100)).c_str()), low + 99);
  EXPECT_EQ(year_of("1/1/0099"), 99);  // four digits are taken as written
  // Day and month alone: the current year.
  EXPECT_EQ(StrToDate("15/3"), EncodeDate(year, 3, 15));
}

// The time part stays in the value, so the round trip must keep 18:05:09.
TEST_P(ConversionsTest, DateTimeTextsRoundTrip) {
  const TDateTime when = EncodeDate(2003, 1, 2) + EncodeTime(18, 5, 9, 0);
  EXPECT_EQ(DateTimeToStr(when), "02/01/2003 18:05:09");
  EXPECT_EQ(StrToDateTime("02/01/2003 18:05:09"), when);
  // A zero time is left out of the text and so is day 0. As a result, 0.75 prints only "18:00:00"
  // and 0 prints only the date.
  EXPECT_EQ(DateTimeToStr(0.75), "18:00:00");
  EXPECT_EQ(DateTimeToStr(0), "30/12/1899");
  // A time alone parses as the bare day fraction. Milliseconds follow a '.'.
  EXPECT_EQ(StrToDateTime("18:00"), 0.75);
  EXPECT_EQ(StrToTime("18:00:00.500"), EncodeTime(18, 0, 0, 500));
  // The time text uses ':' under CommaSettings as well.
  EXPECT_EQ(TimeToStr(when, CommaSettings()), "18:05:09");
  EXPECT_EQ(StrToDateTime("02.01.2003 18:05:09", CommaSettings()), when);
  // A date before day 0 keeps its time.
  const TDateTime old = StrToDateTime("29/12/1899 06:00");
  // 29 December 1899 at 06:00 is day -1 plus 0.25.
  EXPECT_EQ(old, -1.25);
  EXPECT_EQ(DateTimeToStr(old), "29/12/1899 06:00:00");
  // Hour 24 and above, minute 60, four time parts or a word are all refused.
  for (const char* text : {"24:00", "12:60", "1:2:3:4", "02/01/2003 25:00", "noon"}) {
    EXPECT_THROW(StrToDateTime(text), EConvertError) << text;
  }
}

}  // namespace
}  // namespace zl::data

namespace zl::data {
namespace {

// The C-form number texts match what printf and strtod give in the "C"
// locale, whatever the C library's locale is.
TEST_P(ConversionsTest, CFormNumberTexts) {
  // The width pads on the left. 2.675 gives "2.67" because the double lies just below 2.675. 0.125
  // gives "0.12" and -0.5 keeps its sign as "-0", the same results printf gives in the "C" locale.
  const struct {
    double value;
    int decimals;
    int width;
    const char* fixed;
  } fixed[] = {
      {3.25, 2, 0, "3.25"},
      {3.25, 2, 8, "    3.25"},
      {-0.5, 0, 3, " -0"},
      {2.675, 2, 0, "2.67"},
      {1e20, 1, 0, "100000000000000000000.0"},
      {0.125, 2, 0, "0.12"},
      {42.0, 0, 1, "42"},
      {-1.0 / 3.0, 4, 10, "   -0.3333"},
  };
  for (const auto& c : fixed)
    EXPECT_EQ(FormatFixedC(c.value, c.decimals, c.width), c.fixed) << c.value;
  // Infinity prints as lowercase "inf", right-aligned in the width.
  EXPECT_EQ(FormatFixedC(std::numeric_limits<double>::infinity(), 2, 5), "  inf");
  // The exponent always has a sign and at least two digits.
  EXPECT_EQ(FormatScientificC(150.0, 5), "1.50000e+02");
  EXPECT_EQ(FormatScientificC(-2.5e-7, 2), "-2.50e-07");

  // ParseFloatC reads the longest numeric prefix and ignores the rest, so "1e" gives 1 and "3,25"
  // stops at the ',' to give 3. No digits gives 0, overflow gives plus or minus HUGE_VAL, and
  // underflow gives 0.
  const struct {
    const char* text;
    double value;
  } parsed[] = {
      {"3.25", 3.25},
      {"  -12.5e2xyz", -1250.0},
      {"+.5", 0.5},
      {"7.", 7.0},
      {"1e", 1.0},
      {"abc", 0.0},
      {"", 0.0},
      {"1e400", HUGE_VAL},
      {"-1e400", -HUGE_VAL},
      {"1e-400", 0.0},
      {"3,25", 3.0},
  };
  for (const auto& c : parsed) EXPECT_EQ(ParseFloatC(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace zl::data
