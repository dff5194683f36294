// Date texts: validation, conversion, weekday and month names.
#include "storage/dates.h"

#include "storage/engine_errors.h"
#include "storage_test_support.h"

namespace zl::storage {
namespace {

using DatesTest = test::EngineTest;

// The leap rule needs three cases: 2000 is divisible by 400 so it is leap, 1900 is a century year
// not divisible by 400 so it is not, 2024 is divisible by 4, and 2026 is not.
TEST_F(DatesTest, LeapYears) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2026));
}

TEST_F(DatesTest, ValidDateCases) {
  // With pivot 1956, a two-digit year falls in 1956..2055, so "00" reads as 2000 and the 29/02/00
  // case is valid.
  Engine().PivotYear = 1956;
  // ValidDate may rewrite the text in place. It zero-pads " 1/ 5/26" to "01/05/26", shortens a
  // four-digit year when Century is off and widens a two-digit year when Century is on. An
  // all-blank date counts as valid and comes back unchanged.
  const struct {
    uint8_t format;
    bool century;
    const char* in;
    bool valid;
    const char* out;  // written back when valid
  } cases[] = {
      {2, false, "31/04/26", false, ""},
      {2, false, "29/02/24", true, "29/02/24"},
      {2, false, "29/02/25", false, ""},
      {2, false, "29/02/00", true, "29/02/00"},  // 2000 is a leap year
      {0, false, "12/25/2026", true, "12/25/26"},
      {0, true, "12/25/26", true, "12/25/2026"},
      {0, false, " 1/ 5/26", true, "01/05/26"},
      {0, false, "13/45/26", false, ""},
      {0, false, "00/10/26", false, ""},
      {0, false, "1a/10/26", false, ""},
      {0, false, "  /  /  ", true, "  /  /  "},
      {1, true, "2026.03.15", true, "2026.03.15"},
      {3, false, "15-03-26", true, "15-03-26"},
      {4, false, "15.03.26", true, "15.03.26"},
      {4, false, "31.06.26", false, ""},
  };
  for (const auto& c : cases) {
    // Century and the date format are engine-wide state that ValidDate reads, so both are set
    // again before every case.
    Engine().Century = c.century;
    SetDateFormat(c.format);
    std::string text = c.in;
    EXPECT_EQ(ValidDate(text), c.valid) << c.in << " format " << int(c.format);
    if (c.valid) {
      // The rewritten text is compared only for valid cases, and the expected output of the
      // invalid ones is never read.
      EXPECT_EQ(text, c.out) << c.in;
    }
  }
}

// Format 1 reads year.month.day, so "26.3.5" becomes canonical month/day/year "03/05/26". Format 3
// reads day-month-year. Text with no separator passes through untouched, and blank parts give a
// blank canonical date.
TEST_F(DatesTest, CanonicalConversions) {
  SetDateFormat(1);
  EXPECT_EQ(DateFormatToCanonical("26.3.5"), "03/05/26");
  EXPECT_EQ(CanonicalToDateFormat("03/05/26"), "26.03.05");
  SetDateFormat(3);
  EXPECT_EQ(DateFormatToCanonical("5-3-26"), "03/05/26");
  EXPECT_EQ(DateFormatToCanonical("20260305"), "20260305");  // no separator: unchanged
  EXPECT_EQ(DateFormatToCanonical(" - - "), "  /  /  ");
}

TEST_F(DatesTest, DayOfWeekAndNames) {
  Engine().PivotYear = 1956;
  SetDateFormat(0);
  // Weekdays are numbered 1 for Sunday through 7 for Saturday.
  EXPECT_EQ(DayOfWeek("12/13/26"), 1);    // Sunday
  EXPECT_EQ(DayOfWeek("12/12/2026"), 7);  // Saturday
  EXPECT_EQ(DayOfWeek("01/01/00"), 7);    // 1 January 2000 was a Saturday
  EXPECT_EQ(DayOfWeek("02/29/2000"), 3);  // Tuesday
  EXPECT_EQ(DayName("12/13/26"), "Sunday");
  EXPECT_EQ(MonthName("12/13/26"), "December");
  EXPECT_EQ(DayName("  /  /  "), "");
  // The date format also selects the language of the day and month names.
  SetDateFormat(4);
  EXPECT_EQ(DayName("13.12.26"), "Dimanche");
  EXPECT_EQ(MonthName("13.12.26"),
            "D\x82"
            "cembre");
  SetDateFormat(5);
  EXPECT_EQ(DayName("13.12.26"), "Sonntag");
  SetDateFormat(6);
  EXPECT_EQ(MonthName("13.09.26"), "Septiembre");
}

TEST_F(DatesTest, StoredForm) {
  Engine().PivotYear = 1956;
  SetDateFormat(2);
  // The stored form is eight digits, yyyymmdd. "26" maps to 2026 and "60" to 1960 through the
  // pivot. A four-digit year such as 1860 is kept as given, outside the window.
  EXPECT_EQ(DateToStored("15/03/26"), "20260315");
  EXPECT_EQ(DateToStored("15/03/60"), "19600315");
  EXPECT_EQ(DateToStored("15/03/1860"), "18600315");
  EXPECT_EQ(DateToStored("  /  /  "), "        ");
  EXPECT_EQ(StoredToDate("20260315"), "15/03/26");
  Engine().Century = true;
  // With Century on, StoredToDate widens the year to four digits, and a blank stored date gives a
  // blank date with a four-character year.
  EXPECT_EQ(StoredToDate("20260315"), "15/03/2026");
  EXPECT_EQ(StoredToDate("        "), "  /  /    ");
  EXPECT_EQ(DayOf("15/03/2026"), 15);
  EXPECT_EQ(MonthOf("15/03/2026"), 3);
  EXPECT_EQ(YearOf("15/03/2026"), 2026);
}

}  // namespace
}  // namespace zl::storage
