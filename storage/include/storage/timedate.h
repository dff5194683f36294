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

// The system tick count in seconds.
uint32_t SecondsSinceStart();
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

}  // namespace zl::storage
