// Dates and times of the storage engine: date texts in the configured
// formats, their validation and conversion, weekday and month names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zl::storage {

// A calendar date with a 4-digit year.
struct TDateParts {
  int year = 0;
  int month = 0;
  int day = 0;
};

// True for years divisible by 400, or by 4 and not by 100.
bool IsLeapYear(int year);
// Days in a month of a year (0 for a month outside 1..12).
int DaysInMonth(int year, int month);

// A date text of the configured format as "MM/dd/yy" or "MM/dd/yyyy"; a text
// without ".", "-" or "/" is returned unchanged, three empty parts give the
// blank date of format 0.
std::string DateFormatToCanonical(std::string_view text);
// A canonical date text in the configured format.
std::string CanonicalToDateFormat(std::string_view canonical);
// Validates a date text of the configured format (the blank date is valid)
// and writes it back normalised in that format.
bool ValidDate(std::string& text);
// Parses a date text of the configured format into a full date; false for a
// blank or impossible date. A 2-digit year is expanded by PivotYear.
bool ParseDateText(std::string_view text, TDateParts& date);
// True for an empty text, blanks only, or a blank date text of any layout.
bool IsBlankDateText(std::string_view text);

// 1..7, 1 = Sunday; 0 for a text that is not a date.
int DayOfWeek(std::string_view text);
// Weekday and month names in the language of the current DateFormat (the
// table's own code page); a blank or invalid date gives an empty text.
std::string DayName(std::string_view text);
std::string MonthName(std::string_view text);
// The stored form "yyyyMMdd" of a date text; 8 blanks for a blank date.
std::string DateToStored(std::string_view text);
// A stored "yyyyMMdd" text in the configured format (blank date when the
// stored text is blank).
std::string StoredToDate(std::string_view stored);
// Day, month and year numbers of the canonical form of a date text.
int DayOf(std::string_view text);
int MonthOf(std::string_view text);
int YearOf(std::string_view text);

// Today's date with its day of week (1 = Sunday).
struct TTodayDate {
  int year = 0, month = 0, day = 0, dayOfWeek = 0;
};
TTodayDate GetTodayDate();
// The parts of a packed DOS file time stamp (as the file layer's FileAge
// gives it: date in the high 16 bits, time in the low 16).
struct TFileDate {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
TFileDate UnpackFileDate(int32_t packed);

// ---- Julian day numbers (index keys and the expression engine) ----

// The blank date as a day number.
inline constexpr double kBlankJulian = 1e100;
// Day number of the day before 0001-01-01.
inline constexpr int32_t kJulianBase = 1721425;
// Day number of 9999-12-31, the last date written as text.
inline constexpr int32_t kJulianMax = 5373484;

// 1-based day of the year, or -1 for a negative year, a month outside 1..12
// or a day outside the month.
int DayOfYear(int year, int month, int day);
// Days of the years before `year` (0 for years 0 and 1 and below).
int32_t DaysBeforeYear(int year);
// Month and day of a 1-based day of the year.
void MonthDayOfYearDay(int dayOfYear, bool leap, int& month, int& day);
// Day number of a date, or kBlankJulian for an invalid one.
double YmdToJulian(int year, int month, int day);
// Day number of a "yyyyMMdd" text; eight blanks and invalid dates give
// kBlankJulian.
double DtosToJulian(std::string_view text);
// The date of a day number; false (parts untouched) for a value outside
// 0001-01-01 to 9999-12-31 or the blank date.
bool JulianToYmd(double value, TDateParts& date);
// Day of the week of a day number, 1 = Sunday; 0 outside the dates.
int JulianDayOfWeek(double value);
// "yyyyMMdd" of a day number; eight blanks outside the dates.
std::string JulianToDtos(double value);
// A day number as a date text of the configured format; the blank date text
// outside the dates.
std::string JulianToDateText(double value);
// A date text of the configured format (at most 10 characters) as a day
// number; kBlankJulian when it is blank or no valid date.
double DateTextToJulian(std::string_view text);
// A date text of the configured format as "yyyyMMdd" (eight blanks for an
// empty date).
std::string DateTextToDtos(std::string_view text);
// Weekday name (1 = Sunday) and month name (1..12) in the language of the
// current DateFormat; empty outside the range.
std::string WeekdayName(int dayOfWeek);
std::string MonthNameOf(int month);

}  // namespace zl::storage
