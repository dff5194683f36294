// The formatters of FORMAT, FORMATFLOAT and FORMATDATETIME: tables of format
// and value against text, invalid formats, and the widest-text measure.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "expr_builders.h"
#include "platform/data/conversions.h"
#include "platform/data/exceptions.h"
#include "platform/data/format_settings.h"
#include "sql/formatters.h"

namespace zl::sql::test {
namespace {

using Arg = TFormatArg;

// Number texts here use '.' and ','; dates are month/day/year.
class Formatters : public ::testing::Test {
 protected:
  // Held for the whole of each test, so every case below is formatted under the settings that
  // TestSettings() returns. PrintfTable changes the decimal separator only after its table has
  // run.
  data::FormatSettingsGuard guard_{TestSettings()};
};

// One printf case: the format, the arguments in order and the expected text. The error table sets
// want to nullptr because only the throw is checked there.
struct PrintfCase {
  const char* format;
  std::vector<Arg> args;
  const char* want;
};

// Trace of "%*d|%-*.*f": the first '*' takes 4 as the width for 7, giving "   7". Then width 6 and
// precision 1 apply to 2.25, giving "2.3" padded on the right to "2.3   ". In "%1:s %0:s %s" the
// plain %s goes on after the last index, so it reads argument 1 again and the result is "b a b".
TEST_F(Formatters, PrintfTable) {
  const std::vector<PrintfCase> cases = {
      {"%d-%s", {Arg::Integer(3), Arg::String("x")}, "3-x"},
      {"100%%", {}, "100%"},
      {"[%5d][%-5d][%.3d]",
       {Arg::Integer(42), Arg::Integer(-4), Arg::Integer(-7)},
       "[   42][-4   ][-007]"},
      {"%d", {Arg::Integer(-2147483647 - 1)}, "-2147483648"},
      {"%u", {Arg::Integer(-1)}, "4294967295"},
      {"%x|%.4X", {Arg::Integer(255), Arg::Integer(10)}, "FF|000A"},
      {"%f|%.1f|%.0f", {Arg::Float(2.5), Arg::Float(-0.25), Arg::Float(3.5)}, "2.50|-0.3|4"},
      {"%n", {Arg::Float(-1234567.891)}, "-1,234,567.89"},
      {"%e", {Arg::Float(1234.5)}, "1.23450000000000E+003"},
      {"%.3e", {Arg::Float(-0.000123456)}, "-1.23E-004"},
      {"%g|%g|%g", {Arg::Float(0.5), Arg::Float(1e20), Arg::Float(123456.0)}, "0.5|1E20|123456"},
      {"%.3g", {Arg::Float(1234.5)}, "1.23E3"},
      {"%s|%.2s|%6s|%-4s|",
       {Arg::String("abc"), Arg::String("abc"), Arg::String("ab"), Arg::String("x")},
       "abc|ab|    ab|x   |"},
      {"%1:s %0:s %s", {Arg::String("a"), Arg::String("b")}, "b a b"},
      {"%*d|%-*.*f",
       {Arg::Integer(4), Arg::Integer(7), Arg::Integer(6), Arg::Integer(1), Arg::Float(2.25)},
       "   7|2.3   "},
      {"%d", {Arg::Integer(1), Arg::Integer(2)}, "1"},  // extra arguments are ignored
  };
  // Every case checks both the text and the measure of the same format and arguments.
  for (const PrintfCase& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatText(c.format, c.args), c.want);
    // The measure is an upper bound, not the exact length, so only GE is required.
    EXPECT_GE(FormatMaxLength(c.format, c.args), int(std::string(c.want).size()));
  }
  // The decimal separator of the settings.
  data::FormatSettings().DecimalSeparator = ',';
  // Once the separator is ',', the same conversion that gave "2.50" above writes "1,50".
  EXPECT_EQ(FormatText("%.2f", {Arg::Float(1.5)}), "1,50");
}

// Each case must throw EConvertError from both functions. The causes are an argument of the wrong
// kind, too few arguments, an unfinished or unknown conversion, %n given an integer, an oversized
// width, a '*' width read from a string, and the index 3 with only one argument.
TEST_F(Formatters, PrintfErrors) {
  const std::vector<PrintfCase> cases = {
      {"%d", {Arg::String("x")}, nullptr},
      {"%d", {Arg::Float(1.0)}, nullptr},
      {"%f", {Arg::Integer(3)}, nullptr},
      {"%s", {Arg::Integer(3)}, nullptr},
      {"%s", {Arg::Boolean(true)}, nullptr},
      {"%d %d", {Arg::Integer(1)}, nullptr},
      {"%", {Arg::Integer(1)}, nullptr},
      {"%5", {Arg::Integer(1)}, nullptr},
      {"%k", {Arg::Integer(1)}, nullptr},
      {"%p", {Arg::Integer(1)}, nullptr},
      {"%n", {Arg::Integer(1)}, nullptr},
      {"%999999999d", {Arg::Integer(1)}, nullptr},
      {"%*d", {Arg::String("5"), Arg::Integer(1)}, nullptr},
      {"%3:d", {Arg::Integer(1)}, nullptr},
  };
  for (const PrintfCase& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_THROW(FormatText(c.format, c.args), data::EConvertError);
    EXPECT_THROW(FormatMaxLength(c.format, c.args), data::EConvertError);
  }
  // Widths taken from arguments are checked when the row's value is known.
  EXPECT_THROW(FormatText("%*d", {Arg::Integer(100000), Arg::Integer(1)}), data::EConvertError);
  // A negative width from an argument is refused rather than read as left alignment.
  EXPECT_THROW(FormatText("%*d", {Arg::Integer(-1), Arg::Integer(1)}), data::EConvertError);
  // The message is checked only if the call throws. The throw itself is already required by the
  // table above.
  try {
    FormatText("%d", {Arg::String("x")});
  } catch (const data::EConvertError& e) {
    EXPECT_EQ(e.Message(), "Le format '%d' est incorrect ou incompatible avec l'argument");
  }
  // A user's format never reaches the C library: conversions it would take
  // are refused.
  EXPECT_THROW(FormatText("%n%n", {Arg::Float(1)}), data::EConvertError);
  // A length modifier before s is refused like any other unknown conversion.
  EXPECT_THROW(FormatText("%ls", {Arg::String("x")}), data::EConvertError);
}

TEST_F(Formatters, PrintfWidestText) {
  // A '*' width from a value that may change counts as the largest allowed.
  Arg width = Arg::Integer(3);
  // The width argument is not marked constant, so the measure must allow the largest width any row
  // could give.
  EXPECT_EQ(FormatMaxLength("%*d", {width, Arg::Integer(1)}), kMaxFormatWidth);
  width.constant = true;
  // With a constant width of 3, the measure is 11 rather than 3. That is the length of
  // "-2147483648", the widest 32-bit integer, which overflows the width.
  EXPECT_EQ(FormatMaxLength("%*d", {width, Arg::Integer(1)}), 11);
  // Strings are cut to 255 characters.
  std::string long_text(300, 'a');
  // Both the text and its measure stop at 255 characters, so a 300-character argument gives 255.
  EXPECT_EQ(FormatText("%s", {Arg::String(long_text)}).size(), 255u);
  EXPECT_EQ(FormatMaxLength("%s", {Arg::String(long_text)}), 255);
  // The two literal characters "ab", the five-character argument and the literal "c" add up to 2 +
  // 5 + 1 = 8.
  EXPECT_EQ(FormatMaxLength("ab%sc", {Arg::String("12345")}), 8);
  // A precision on %s caps the measure as well as the text.
  EXPECT_EQ(FormatMaxLength("%.2s", {Arg::String("12345")}), 2);
}

struct FloatCase {
  const char* format;
  double value;
  const char* want;
};

// Worked cases: with "0.00;(0.00)", -5 takes the second section, which writes no sign of its own,
// so the result is "(5.00)". With "0;-0;'zero'", 0.2 rounds to 0 and so takes the third section.
TEST_F(Formatters, FormatFloatTable) {
  const std::vector<FloatCase> cases = {
      {"0.00", 3.14159, "3.14"},
      {"0.00", -3.14159, "-3.14"},
      {"#.##", 0.5, ".5"},
      {"#.##", 1, "1"},
      {"0.##", 2.1, "2.1"},
      {"00000", 42, "00042"},
      {"#,##0", 1234567, "1,234,567"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"0", 2.5, "3"},  // halves away from zero
      {"0", 0.4, "0"},
      {"0", -0.4, "0"},  // no sign on a value written as zero
      {"#", 0, ""},
      {"0.00;(0.00)", -5, "(5.00)"},
      {"0.00;(0.00)", 5, "5.00"},
      {"0;-0;'zero'", 0, "zero"},
      {"0;-0;'zero'", 0.2, "zero"},  // rounds to zero
      {"0;;'zero'", -3, "-3"},       // empty negative section: the first one
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E+00", 0.000123, "1.23E-04"},
      {"0.0e-0", 1500, "1.5e3"},
      {"##0.0E+0", 0, "0.0E+0"},
      {"'x='0.0' units'", 1.25, "x=1.3 units"},  // 1.25 is exactly halfway in binary
      {"\"a;b\"0", 7, "a;b7"},
      {"0 %", 12, "12 %"},
      {"", 1.5, "1.5"},
      {"0", 1e20, "1E20"},  // too large for fixed notation
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.value);
    EXPECT_EQ(FormatFloatText(c.format, c.value), c.want);
    EXPECT_GE(FormatFloatMaxLength(c.format), int(std::string(c.want).size()));
  }
  // A fixed pattern measures far wider than its own characters because the integer part grows with
  // the value, as the "#,##0" case shows.
  EXPECT_EQ(FormatFloatMaxLength("0.00"), 22);
  EXPECT_EQ(FormatFloatMaxLength("0.00E+00"), 10);  // "-1.23E+308"
  // The bad formats are four sections, an unterminated single quote and an unterminated double
  // quote. The measure refuses them as well as the formatter.
  for (const char* bad : {"0;0;0;0", "'abc", "0\"x"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(FormatFloatText(bad, 1), data::EConvertError);
    EXPECT_THROW(FormatFloatMaxLength(bad), data::EConvertError);
  }
}

// No value field, because every case formats the same moment, when.
struct DateCase {
  const char* format;
  const char* want;
};

TEST_F(Formatters, FormatDateTimeTable) {
  // Thursday 2 January 2003, 14:05:09.007.
  double when = data::EncodeDate(2003, 1, 2) + data::EncodeTime(14, 5, 9, 7);
  // "mm" straight after an hour means minutes, not the month. "ampm" switches to the 12-hour
  // clock, so 14 becomes "02 PM". The empty format gives the same text as "c".
  const std::vector<DateCase> cases = {
      {"yyyy-mm-dd", "2003-01-02"},
      {"d/m/yy", "2/1/03"},
      {"ddd dddd", "Thu Thursday"},
      {"mmm mmmm", "Jan January"},
      {"hh:nn:ss.zzz", "14:05:09.007"},
      {"h:m:s z", "14:5:9 7"},
      {"hh:mm", "14:05"},  // minutes right after an hour
      {"h am/pm", "2 pm"},
      {"h AM/PM", "2 PM"},
      {"h a/p", "2 p"},
      {"hh ampm", "02 PM"},
      {"ddddd", "1/2/2003"},
      {"dddddd", "Thursday, January 2, 2003"},
      {"t|tt", "14:05|14:05:09"},
      {"c", "1/2/2003 14:05:09"},
      {"", "1/2/2003 14:05:09"},
      {"'yyyy' \"d\" yyyy", "yyyy d 2003"},
      {"x!", "x!"},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatDateTimeText(c.format, when), c.want);
    EXPECT_GE(FormatDateTimeMaxLength(c.format), int(std::string(c.want).size()));
  }
  // A value with no time part leaves the time out of "c".
  EXPECT_EQ(FormatDateTimeText("c", data::EncodeDate(2003, 1, 2)), "1/2/2003");
  // Value 0 is 30 December 1899, a Saturday.
  EXPECT_EQ(FormatDateTimeText("yyyy-mm-dd dddd", 0), "1899-12-30 Saturday");
  // -693593 is 1 January of year 1, written with four year digits.
  EXPECT_EQ(FormatDateTimeText("yyyy-mm-dd", -693593), "0001-01-01");
  EXPECT_EQ(FormatDateTimeMaxLength("yyyy-mm-dd"), 10);
  // Each 9 allows for the longest English day and month names, "Wednesday" and "September".
  EXPECT_EQ(FormatDateTimeMaxLength("dddd d mmmm"), 9 + 1 + 2 + 1 + 9);
  // Ten characters for mm/dd/yyyy, one space, and eight for hh:nn:ss.
  EXPECT_EQ(FormatDateTimeMaxLength("c"), 10 + 1 + 8);
  // Values outside the calendar and unterminated quotes.
  EXPECT_THROW(FormatDateTimeText("yyyy", 1e10), data::EConvertError);
  // Both signs of a value this far out are refused.
  EXPECT_THROW(FormatDateTimeText("yyyy", -1e10), data::EConvertError);
  EXPECT_THROW(FormatDateTimeText("'abc", 0), data::EConvertError);
  // The measure also refuses an unterminated double quote.
  EXPECT_THROW(FormatDateTimeMaxLength("yy\"abc"), data::EConvertError);
}

}  // namespace
}  // namespace zl::sql::test

namespace zl::sql::test {
namespace {

// Random format texts from the characters the formatters give meaning to:
// each either raises the formatter's error or gives a text no longer than
// the widest one measured for its format.
TEST_F(Formatters, RandomFormatsStayWithinTheirMeasure) {
  // A fixed seed, so a failing format comes back on every run.
  std::mt19937 random(12345);
  auto text_of = [&](const char* alphabet, size_t max_len) {
    std::string s;
    // The length runs from 0 to max_len inclusive, so empty formats are tried too.
    size_t len = random() % (max_len + 1);
    size_t n = std::strlen(alphabet);
    for (size_t k = 0; k < len; ++k) s += alphabet[random() % n];
    return s;
  };
  // The values cover zero, a half, numbers too large for fixed notation, 1e300, and -693593, the
  // day 0001-01-01. The large values throw in the date formatter, and that throw is caught.
  const double values[] = {0, -0.5, 1.25, -987654.321, 1e17, -1e18, 1e300, 37623.75, -693593};
  // The arguments mix kinds, so many random conversions mismatch and throw.
  const std::vector<Arg> args = {Arg::Integer(-7), Arg::Float(-2.5), Arg::String("abc"),
                                 Arg::Integer(3), Arg::Float(1e300)};
  for (int round = 0; round < 3000; ++round) {
    // '%' appears three times in the alphabet, which makes conversions frequent.
    std::string printf_format = text_of("%%%-.*:0123456789dDuxefgnsSpmz ", 12);
    std::string float_format = text_of("0#.,;E+-e'\"x ", 14);
    std::string date_format = text_of("cdmyhnszt/:apAPM '\"x", 14);
    SCOPED_TRACE(testing::Message()
                 << printf_format << " | " << float_format << " | " << date_format);
    // The bound is checked only when both calls succeed. An EConvertError from either one skips
    // this case.
    try {
      int widest = FormatMaxLength(printf_format, args);
      EXPECT_LE(FormatText(printf_format, args).size(), size_t(widest));
    } catch (const data::EConvertError&) {
    }
    for (double v : values) {
      try {
        // The measure depends only on the format, yet it is taken again for each value inside the
        // same try.
        int widest = FormatFloatMaxLength(float_format);
        EXPECT_LE(FormatFloatText(float_format, v).size(), size_t(widest)) << v;
      } catch (const data::EConvertError&) {
      }
      try {
        int widest = FormatDateTimeMaxLength(date_format);
        EXPECT_LE(FormatDateTimeText(date_format, v).size(), size_t(widest)) << v;
      } catch (const data::EConvertError&) {
      }
    }
  }
}

}  // namespace
}  // namespace zl::sql::test
