// Date and time values (days since 30 December 1899) and their texts.
#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/data/conversions.h"
#include "platform/data/exceptions.h"
#include "platform/data/messages.h"
#include "text.h"

namespace zl::data {
namespace {

// 24 * 60 * 60 * 1000 milliseconds.
constexpr std::int64_t kMsPerDay = 86400000;

// Days from 1 January 1970 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // March is taken as the first month, so a leap day falls at the end of the year and January and
  // February count with the year before. Trace for 1 January 1970: y = 1969, era = 4, yoe = 369,
  // doy = (153 * 10 + 2) / 5 + 0 = 306, doe = 134685 + 92 - 3 + 306 = 135080, and 4 * 146097 +
  // 135080 - 719468 = 0.
  y -= m <= 2;
  // The subtraction makes the division floor for negative years, since C++ division truncates
  // toward zero.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The proleptic Gregorian date of a day counted from 1 January 1970.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  // Shifts the count to a 1 March year-0 epoch, the inverse of the 719468 subtracted in
  // DaysFromCivil.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Removes the extra days of the 4-, 100- and 400-year leap cycles so that the division by 365
  // gives the year of the era.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March: 0 to 9 are March to December, while 10 and 11 are January and February,
  // which belong to the following year.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Day 0 of a TDateTime, counted from 1 January 1970.
const std::int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12, since it indexes kDays directly.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// A date plus a time of day; for days before day 0 the time counts away from
// zero, as the fraction of such a value does.
TDateTime Combine(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

// Reads an unsigned number of 1 to 9 digits at pos (blanks before it
// skipped); digits receives how many there were. False when there is none.
bool ScanNumber(std::string_view t, std::size_t& pos, int& value, int& digits) {
  while (pos < t.size() && t[pos] == ' ') ++pos;
  value = 0;
  digits = 0;
  while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
    // At most nine digits keeps value below 1,000,000,000, inside int range.
    if (++digits > 9) return false;
    value = value * 10 + (t[pos++] - '0');
  }
  // With no digits, pos is left past the skipped blanks and false is returned.
  return digits > 0;
}

// Skips blanks, then the given separator; false when it is not there.
bool ScanSeparator(std::string_view t, std::size_t& pos, char separator) {
  while (pos < t.size() && t[pos] == ' ') ++pos;
  if (pos < t.size() && t[pos] == separator) {
    ++pos;
    return true;
  }
  return false;
}

int CurrentYear() {
  int y = 0, m = 0, d = 0;
  // The year of the local clock, used for two-part dates and for the century window.
  DecodeDate(Now(), y, m, d);
  return y;
}

// A year written with one or two digits, placed in the century window.
int ExpandYear(int year, const TFormatSettings& settings) {
  const int current = CurrentYear();
  // A window of 0 or less puts the year in the current century.
  if (settings.TwoDigitYearCenturyWindow <= 0) return current / 100 * 100 + year;
  const int cutoff = current - settings.TwoDigitYearCenturyWindow;
  int full = cutoff / 100 * 100 + year;
  // With a cutoff of 1974, year 80 becomes 1980, and year 10 becomes 1910, which is below the
  // cutoff and so moves to 2010.
  if (full < cutoff) full += 100;
  return full;
}

void AppendNumber(std::string& out, int value, int width) {
  std::string digits = std::to_string(value);
  // Pads with zeros up to width but never truncates: 12345 at width 4 stays five digits.
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

// Raises EConvertError for a value outside 1 January 1 .. 31 December 9999
// (NaN included), which no calendar date matches.
void CheckDateRange(TDateTime value) {
  // Written as a negated conjunction because any comparison with NaN is false, so NaN fails too.
  if (!(value > -693594.0 && value < 2958466.0)) throw EConvertError(msg::kDateEncodeError);
}

}  // namespace

// 1900 is not a leap year; 2000 is.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return false;
  }
  // Subtracting kEpochOffset puts 30 December 1899 at 0, so 31 December 1899 is 1 and 29 December
  // is -1.
  value = static_cast<TDateTime>(DaysFromCivil(year, month, day) - kEpochOffset);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime value = 0;
  if (!TryEncodeDate(year, month, day, value)) throw EConvertError(msg::kDateEncodeError);
  return value;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  CheckDateRange(value);
  // trunc rounds toward zero, so -1.5 falls on day -1 (29 December 1899). Its .5 is read by
  // DecodeTime as a time of day, the same sign rule Combine uses.
  CivilFromDays(static_cast<std::int64_t>(std::trunc(value)) + kEpochOffset, year, month, day);
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999) {
    return false;
  }
  // The largest value, 23:59:59.999, is 86,399,999, which fits in int.
  const std::int64_t ms = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
  // For example, 12:00 gives 43,200,000 / 86,400,000 = 0.5.
  value = static_cast<double>(ms) / kMsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  TDateTime value = 0;
  if (!TryEncodeTime(hour, minute, second, millisecond, value)) {
    throw EConvertError(msg::kTimeEncodeError);
  }
  return value;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
  CheckDateRange(value);
  // fabs makes -1.25 and 1.25 both read as 06:00.
  const double fraction = std::fabs(value - std::trunc(value));
  // Rounded to the millisecond; the last one of the day stays in the day.
  std::int64_t ms = std::llround(fraction * kMsPerDay);
  // A fraction such as 0.9999999999 rounds to 86,400,000 and is held at 86,399,999, that is
  // 23:59:59.999.
  if (ms >= kMsPerDay) ms = kMsPerDay - 1;
  millisecond = static_cast<int>(ms % 1000);
  ms /= 1000;
  second = static_cast<int>(ms % 60);
  ms /= 60;
  minute = static_cast<int>(ms % 60);
  hour = static_cast<int>(ms / 60);
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // The calendar fields come from local time, and the milliseconds from the system clock count.
  localtime_r(&t, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                    static_cast<int>(ms.count()));
}

// Drops the time part of the current moment.
TDateTime Date() { return std::trunc(Now()); }

std::string DateToStr(TDateTime value) { return DateToStr(value, FormatSettings()); }

std::string DateToStr(TDateTime value, const TFormatSettings& settings) {
  int year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  const std::string& format = settings.ShortDateFormat;
  std::string out;
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i];
    // ASCII-only lowercasing, independent of any locale.
    const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower == 'd' || lower == 'm' || lower == 'y') {
      std::size_t run = 1;
      while (i + run < format.size() && (format[i + run] | 0x20) == lower) ++run;
      i += run;
      if (lower == 'y') {
        // One or two y's give two digits, and three or more give four: "yyy" prints 0987 for year
        // 987.
        if (run <= 2) {
          AppendNumber(out, year % 100, 2);
        } else {
          AppendNumber(out, year, 4);
        }
      } else {
        // One letter prints no padding; two or more pad to two, so "dddd" still prints two digits.
        AppendNumber(out, lower == 'd' ? day : month, run >= 2 ? 2 : 1);
      }
    } else {
      // With "dd/MM/yyyy" and separator '.', day 5, month 3, year 987 prints "05.03.0987".
      out += c == '/' ? settings.DateSeparator : c;
      ++i;
    }
  }
  return out;
}

std::string TimeToStr(TDateTime value) { return TimeToStr(value, FormatSettings()); }

std::string TimeToStr(TDateTime value, const TFormatSettings& settings) {
  int hour = 0, minute = 0, second = 0, ms = 0;
  DecodeTime(value, hour, minute, second, ms);
  std::string out;
  // Milliseconds are decoded but never printed, not even by rounding.
  AppendNumber(out, hour, 2);
  out += settings.TimeSeparator;
  AppendNumber(out, minute, 2);
  out += settings.TimeSeparator;
  AppendNumber(out, second, 2);
  return out;
}

std::string DateTimeToStr(TDateTime value) { return DateTimeToStr(value, FormatSettings()); }

std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
  int hour = 0, minute = 0, second = 0, ms = 0;
  DecodeTime(value, hour, minute, second, ms);
  const bool midnight = hour == 0 && minute == 0 && second == 0;
  // Midnight is tested before the zero day, so value 0 prints as a date, while 0.5 prints only
  // "12:00:00".
  if (midnight) return DateToStr(value, settings);
  if (std::trunc(value) == 0) return TimeToStr(value, settings);
  return DateToStr(value, settings) + ' ' + TimeToStr(value, settings);
}

bool TryStrToDate(std::string_view text, TDateTime& value) {
  return TryStrToDate(text, value, FormatSettings());
}

bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
  const std::string_view t = TrimBlanks(text);
  int n[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  std::size_t pos = 0;
  int count = 0;
  // Up to three numbers are read, each but the last followed by DateSeparator. A fourth separator
  // stays unread and fails the end check.
  while (count < 3) {
    if (!ScanNumber(t, pos, n[count], digits[count])) return false;
    ++count;
    if (!ScanSeparator(t, pos, settings.DateSeparator)) break;
  }
  while (pos < t.size() && t[pos] == ' ') ++pos;
  // A single number such as "5" is rejected, as is trailing text.
  if (pos != t.size() || count < 2) return false;

  int year = 0, month = 0, day = 0, year_digits = 4;
  const TDateOrder order = settings.DateOrder();
  // With two parts the year is the current one. doYMD falls to the else branch and reads month
  // then day.
  if (count == 2) {
    year = CurrentYear();
    if (order == TDateOrder::doDMY) {
      day = n[0];
      month = n[1];
    } else {
      month = n[0];
      day = n[1];
    }
  } else {
    switch (order) {
      case TDateOrder::doMDY:
        month = n[0], day = n[1], year = n[2], year_digits = digits[2];
        break;
      case TDateOrder::doDMY:
        day = n[0], month = n[1], year = n[2], year_digits = digits[2];
        break;
      case TDateOrder::doYMD:
        year = n[0], month = n[1], day = n[2], year_digits = digits[0];
        break;
    }
    // Only a year written with one or two digits is expanded, so "0021" stays year 21, and "000"
    // stays 0 and then fails TryEncodeDate.
    if (year_digits <= 2) year = ExpandYear(year, settings);
  }
  return TryEncodeDate(year, month, day, value);
}

TDateTime StrToDate(std::string_view text) { return StrToDate(text, FormatSettings()); }

TDateTime StrToDate(std::string_view text, const TFormatSettings& settings) {
  TDateTime value = 0;
  if (!TryStrToDate(text, value, settings))
    throw EConvertError(msg::Fill(msg::kInvalidDate, {text}));
  return value;
}

bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
  const std::string_view t = TrimBlanks(text);
  int part[3] = {0, 0, 0};
  int digits = 0;
  int ms = 0;
  std::size_t pos = 0;
  int count = 0;
  while (count < 3) {
    // Each part may have at most two digits. digits is shared, so it is re-read for the fraction.
    if (!ScanNumber(t, pos, part[count], digits) || digits > 2) return false;
    ++count;
    if (!ScanSeparator(t, pos, settings.TimeSeparator)) break;
  }
  // At least hours and minutes are needed, and seconds default to 0.
  if (count < 2) return false;
  // A fraction is taken only after seconds, after either the locale's decimal separator or '.'.
  if (count == 3 && pos < t.size() && (t[pos] == settings.DecimalSeparator || t[pos] == '.')) {
    ++pos;
    if (!ScanNumber(t, pos, ms, digits) || digits > 3) return false;
    // Scaled to milliseconds: ".5" gives 500 and ".05" gives 50.
    for (; digits < 3; ++digits) ms *= 10;
  }
  while (pos < t.size() && t[pos] == ' ') ++pos;
  if (pos != t.size()) return false;
  // Ranges are checked here, so "24:00" fails.
  return TryEncodeTime(part[0], part[1], part[2], ms, value);
}

TDateTime StrToTime(std::string_view text) { return StrToTime(text, FormatSettings()); }

TDateTime StrToTime(std::string_view text, const TFormatSettings& settings) {
  TDateTime value = 0;
  if (!TryStrToTime(text, value, settings))
    throw EConvertError(msg::Fill(msg::kInvalidTime, {text}));
  return value;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value) {
  return TryStrToDateTime(text, value, FormatSettings());
}

bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
  const std::string_view t = TrimBlanks(text);
  // A text that is just a date or just a time is taken whole.
  if (TryStrToDate(t, value, settings) || TryStrToTime(t, value, settings)) return true;
  const auto blank = t.find(' ');
  if (blank == std::string_view::npos) return false;
  // The date is what comes before the first blank that leaves a valid date.
  for (auto split = blank; split != std::string_view::npos; split = t.find(' ', split + 1)) {
    TDateTime date = 0, time = 0;
    if (TryStrToDate(t.substr(0, split), date, settings) &&
        TryStrToTime(t.substr(split + 1), time, settings)) {
      // Combine subtracts the time for dates before day 0.
      value = Combine(date, time);
      return true;
    }
  }
  return false;
}

TDateTime StrToDateTime(std::string_view text) { return StrToDateTime(text, FormatSettings()); }

TDateTime StrToDateTime(std::string_view text, const TFormatSettings& settings) {
  TDateTime value = 0;
  if (!TryStrToDateTime(text, value, settings)) {
    throw EConvertError(msg::Fill(msg::kInvalidDateTime, {text}));
  }
  return value;
}

}  // namespace zl::data
