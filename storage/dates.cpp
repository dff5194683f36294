// Dates and times of the storage engine.
#include "storage/dates.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

#include "platform/os/clock.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"

namespace zl::storage {

namespace {

// Weekday (Sunday first) and month names of one language.
struct TNameTable {
  // Indexed by day of week minus one, with Sunday at 0, matching the 1..7 values that DayOfWeek
  // returns.
  std::array<const char*, 7> days;
  std::array<const char*, 12> months;
};

// The tables are in the OEM code page of their language (866 for Russian).
const TNameTable kEnglish = {
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
    {"January", "February", "March", "April", "May", "June", "July", "August", "September",
     "October", "November", "December"}};
const TNameTable kItalian = {
    {"Domenica", "Lunedi", "Martedi", "Mercoledi", "Giovedi", "Venerdi", "Sabato"},
    {"Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio", "Agosto", "Settembre",
     "Ottobre", "Novembre", "Dicembre"}};
const TNameTable kFrench = {
    {"Dimanche", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi"},
    {"Janvier", "F\x82vrier", "Mars", "Avril", "Mai", "Juin", "Juillet", "Ao\x96t", "Septembre",
     "Octobre", "Novembre",
     "D\x82"
     "cembre"}};
const TNameTable kGerman = {
    {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
    {"Januar", "Februar", "M\x84rz", "April", "Mai", "Juni", "Juli", "August", "September",
     "Oktober", "November", "Dezember"}};
const TNameTable kSpanish = {{"Domingo", "Lunes", "Martes", "Mi\x82rcoles", "Jueves", "Viernes",
                              "S\xA0"
                              "bado"},
                             {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio",
                              "Agosto", "Septiembre", "Octubre", "Noviembre", "Diciembre"}};
const TNameTable kRussian = {
    {"\x82\xAE\xE1\xAA\xE0\xA5\xE1\xA5\xAD\xEC\xA5", "\x8F\xAE\xAD\xA5\xA4\xA5\xAB\xEC\xAD\xA8\xAA",
     "\x82\xE2\xAE\xE0\xAD\xA8\xAA", "\x91\xE0\xA5\xA4\xA0", "\x97\xA5\xE2\xA2\xA5\xE0\xA3",
     "\x8F\xEF\xE2\xAD\xA8\xE6\xA0", "\x91\xE3\xA1\xA1\xAE\xE2\xA0"},
    {"\x9F\xAD\xA2\xA0\xE0\xEC", "\x94\xA5\xA2\xE0\xA0\xAB\xEC", "\x8C\xA0\xE0\xE2",
     "\x80\xAF\xE0\xA5\xAB\xEC", "\x8C\xA0\xA9", "\x88\xEE\xAD\xEC", "\x88\xEE\xAB\xEC",
     "\x80\xA2\xA3\xE3\xE1\xE2", "\x91\xA5\xAD\xE2\xEF\xA1\xE0\xEC", "\x8E\xAA\xE2\xEF\xA1\xE0\xEC",
     "\x8D\xAE\xEF\xA1\xE0\xEC", "\x84\xA5\xAA\xA0\xA1\xE0\xEC"}};

// The date format number also picks the language of the names. Any format without an entry,
// including 0 to 2, uses English.
const TNameTable& NamesOf(uint8_t format) {
  switch (format) {
    case 3:
      return kItalian;
    case 4:
    case 7:
      return kFrench;
    case 5:
      return kGerman;
    case 6:
      return kSpanish;
    case 8:
      return kRussian;
    default:
      return kEnglish;
  }
}

// The empty text does not count as a number, so blank parts fail here and give 0 in NumberOf.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Any non-digit makes the whole value 0 rather than a partial number, and the empty text also
// gives 0.
int ToInt(std::string_view s) {
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Only the last two digits are kept: 2024 gives "24".
std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v % 100);
  return buf;
}

// Zero-padded to four places and cut to the last four digits: 7 gives "0007".
std::string FourDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", v % 10000);
  return buf;
}

// A canonical text split into its month, day and year parts; false when it
// does not have the canonical layout or a part is not a number.
bool SplitCanonical(std::string_view c, int& month, int& day, std::string_view& year) {
  // The accepted layouts are MM/dd/yy (8 characters) and MM/dd/yyyy (10), with '/' at positions 2
  // and 5.
  if ((c.size() != 8 && c.size() != 10) || c[2] != '/' || c[5] != '/') return false;
  std::string_view m = c.substr(0, 2), d = c.substr(3, 2);
  year = c.substr(6);
  if (!AllDigits(m) || !AllDigits(d) || !AllDigits(year)) return false;
  month = ToInt(m);
  day = ToInt(d);
  return true;
}

// The full year of a 2- or 4-digit year text.
int FullYear(std::string_view year) {
  int y = ToInt(year);
  // Two-digit years go through ExpandYear; four-digit years are taken as written.
  return year.size() == 2 ? ExpandYear(y) : y;
}

// The blank canonical date.
bool IsBlankCanonical(std::string_view c) { return AllTrim(c) == "/  /" || AllTrim(c) == "//"; }

// Checks a canonical text; fills the date parts.
bool CheckCanonical(std::string_view c, TDateParts& date, std::string_view& year) {
  int month = 0, day = 0;
  if (!SplitCanonical(c, month, day, year)) return false;
  int fullYear = FullYear(year);
  // Checks the day against the real month length, so 02/29 passes only when the expanded year is a
  // leap year.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(fullYear, month)) return false;
  date = {fullYear, month, day};
  return true;
}

}  // namespace

// Gregorian rule: 2000 is a leap year and 1900 is not.
bool IsLeapYear(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Returns 0 for a month outside 1..12.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Turns a date in the configured format into MM/dd/yy or MM/dd/yyyy, splitting on the first
// separator found among '.', '-' and '/'. Example with DateFormat 2 and the century on: "5.3.24"
// splits into "05", "03", "24" and gives "03/05/" followed by CenturyDigits(24) and "24".
std::string DateFormatToCanonical(std::string_view text) {
  const TEngineState& s = Engine();
  char sep = 0;
  for (char c : {'.', '-', '/'})
    if (text.find(c) != std::string_view::npos) {
      sep = c;
      break;
    }
  // Text without any separator is returned unchanged.
  if (sep == 0) return std::string(text);
  std::string parts[3];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    // Only two separators are searched for. The third part takes the rest of the text, and missing
    // parts come out empty.
    size_t end = i < 2 ? text.find(sep, start) : std::string_view::npos;
    std::string_view part =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    parts[i] = AllTrim(part);
    if (end == std::string_view::npos) {
      start = text.size();
    } else {
      start = end + 1;
    }
  }
  // When all three parts are empty, as in " . . ", the blank date is returned.
  if (parts[0].empty() && parts[1].empty() && parts[2].empty()) return BlankDateText(0, s.Century);
  for (auto& p : parts)
    if (p.size() < 2) p.insert(0, 2 - p.size(), '0');
  std::string month, day, year;
  // Format 0 is month-day-year, 1 is year-month-day, and any other value is day-month-year.
  if (s.DateFormat == 0) {
    month = parts[0], day = parts[1], year = parts[2];
  } else if (s.DateFormat == 1) {
    year = parts[0], month = parts[1], day = parts[2];
  } else {
    day = parts[0], month = parts[1], year = parts[2];
  }
  if (s.Century && year.size() == 2 && AllDigits(year)) year = CenturyDigits(ToInt(year)) + year;
  return month + "/" + day + "/" + year;
}

std::string CanonicalToDateFormat(std::string_view c) {
  const uint8_t f = Engine().DateFormat;
  // Format 0 is the canonical layout itself, and texts shorter than 6 characters are returned as
  // they are.
  if (f == 0 || c.size() < 6) return std::string(c);
  std::string m(c.substr(0, 2)), d(c.substr(3, 2)), y(c.substr(6));
  if (f == 1) return y + "." + m + "." + d;
  if (f == 2) return d + "/" + m + "/" + y;
  if (f == 3) return d + "-" + m + "-" + y;
  return d + "." + m + "." + y;
}

// On success, rewrites text in place as the normalized date in the configured format and returns
// true. On failure it returns false and leaves text unchanged. A blank date becomes BlankDate().
bool ValidDate(std::string& text) {
  const TEngineState& s = Engine();
  std::string canonical = DateFormatToCanonical(AllTrim(text));
  if (IsBlankCanonical(canonical)) {
    text = BlankDate();
    return true;
  }
  TDateParts date;
  std::string_view year;
  if (!CheckCanonical(canonical, date, year)) return false;
  std::string y(year);
  // With the century off, a four-digit year is cut to two digits.
  if (!s.Century && y.size() == 4) y = y.substr(2);
  text = CanonicalToDateFormat(canonical.substr(0, 6) + y);
  return true;
}

bool ParseDateText(std::string_view text, TDateParts& date) {
  std::string canonical = DateFormatToCanonical(AllTrim(text));
  std::string_view year;
  return CheckCanonical(canonical, date, year);
}

bool IsBlankDateText(std::string_view text) {
  std::string t = AllTrim(text);
  if (t.empty()) return true;
  for (const char* blank : {"/  /", "-  -", ".  ."})
    if (t == blank) return true;
  return false;
}

// Zeller's congruence, giving 1 for Sunday through 7 for Saturday and 0 for an invalid date.
// January and February count as months 13 and 14 of the previous year. Example: 01/01/2024 gives m
// 13, yy 23, c 20, so h = 1 + 36 + 23 + 5 + 5 - 40 = 30, and 30 % 7 = 2, which is Monday.
int DayOfWeek(std::string_view text) {
  TDateParts date;
  if (!ParseDateText(text, date)) return 0;
  int m = date.month, d = date.day, c = date.year / 100, yy = date.year % 100;
  if (m < 3) {
    m += 12;
    if (yy == 0) {
      yy = 99;
      --c;
    } else {
      --yy;
    }
  }
  int h = d + (m + 1) * 26 / 10 + yy + yy / 4 + c / 4 - 2 * c;
  h %= 7;
  // The - 2 * c term can make h negative, and C++ % then keeps the sign, so this brings h back
  // into 0..6.
  if (h < 0) h += 7;
  // Zeller's 0, Saturday, becomes 7.
  return h == 0 ? 7 : h;
}

std::string DayName(std::string_view text) {
  int dow = DayOfWeek(text);
  if (dow == 0) return {};
  return NamesOf(Engine().DateFormat).days[dow - 1];
}

std::string MonthName(std::string_view text) {
  TDateParts date;
  if (!ParseDateText(text, date)) return {};
  return NamesOf(Engine().DateFormat).months[date.month - 1];
}

std::string DateToStored(std::string_view text) {
  TDateParts date;
  // A date that cannot be parsed is stored as eight blanks.
  if (!ParseDateText(text, date)) return std::string(8, ' ');
  // Stored as yyyyMMdd, for example 20240305.
  return FourDigits(date.year) + TwoDigits(date.month) + TwoDigits(date.day);
}

std::string StoredToDate(std::string_view stored) {
  const TEngineState& s = Engine();
  // A short or all-blank stored text gives the blank date.
  if (stored.size() < 8 || AllTrim(stored).empty()) return BlankDate();
  std::string y(stored.substr(0, 4)), m(stored.substr(4, 2)), d(stored.substr(6, 2));
  if (!s.Century) y = y.substr(2);
  return CanonicalToDateFormat(m + "/" + d + "/" + y);
}

// The canonical text is not validated here; a part that is not a number gives 0.
int DayOf(std::string_view text) {
  std::string c = DateFormatToCanonical(AllTrim(text));
  return c.size() >= 5 ? ToInt(c.substr(3, 2)) : 0;
}

int MonthOf(std::string_view text) {
  std::string c = DateFormatToCanonical(AllTrim(text));
  return c.size() >= 2 ? ToInt(c.substr(0, 2)) : 0;
}

int YearOf(std::string_view text) {
  std::string c = DateFormatToCanonical(AllTrim(text));
  return c.size() > 6 ? ToInt(c.substr(6)) : 0;
}

TTodayDate GetTodayDate() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm_wday counts 0 for Sunday, so adding 1 gives the same 1..7 scale as DayOfWeek.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday + 1};
}

// The high half packs the year since 1980 (7 bits), the month (4 bits) and the day (5 bits). The
// low half packs hours (5 bits), minutes (6 bits) and seconds halved (5 bits), so the seconds
// always come back even.
TFileDate UnpackFileDate(int32_t packed) {
  const uint32_t v = static_cast<uint32_t>(packed);
  const uint32_t date = v >> 16, time = v & 0xFFFF;
  return {static_cast<int>((date >> 9) + 1980), static_cast<int>((date >> 5) & 0x0F),
          static_cast<int>(date & 0x1F),        static_cast<int>(time >> 11),
          static_cast<int>((time >> 5) & 0x3F), static_cast<int>((time & 0x1F) * 2)};
}

// ---- Julian day numbers ----

namespace {

// Days before each month of a common year, and the year's length.
constexpr int kMonthTable[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

// The integer value of a number text with optional leading blanks; 0 when it
// is not a number.
int NumberOf(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  s = s.substr(i);
  return AllDigits(s) ? ToInt(s) : 0;
}

// Length of a year in days.
int YearLength(int year) { return IsLeapYear(year) ? 366 : 365; }

}  // namespace

// Gives the day of the year counted from 1, or -1 for an invalid date. Example: 03/01/2024 in a
// leap year gives 59 + 1 + 1 = 61.
int DayOfYear(int year, int month, int day) {
  if (year < 0 || month < 1 || month > 12 || day < 1) return -1;
  const bool leap = IsLeapYear(year);
  // The month's length comes from the table, plus one for February in a leap year.
  const int length = kMonthTable[month] - kMonthTable[month - 1] + (leap && month == 2 ? 1 : 0);
  if (day > length) return -1;
  return kMonthTable[month - 1] + day + (leap && month > 2 ? 1 : 0);
}

// Counts the days in all years before year under the Gregorian rule, and gives 0 for years below
// 2. Example: year 2001 gives 365 * 2000 + 500 - 20 + 5 = 730485.
int32_t DaysBeforeYear(int year) {
  if (year < 2) return 0;
  const int32_t y = year - 1;
  return 365 * y + y / 4 - y / 100 + y / 400;
}

// Inverse of DayOfYear. In a leap year day 60 is 29 February, and later days are shifted back one
// to use the common-year table. Example: day 61 becomes 60, passes 31 and 59, and gives 1 March.
void MonthDayOfYearDay(int dayOfYear, bool leap, int& month, int& day) {
  if (leap && dayOfYear == 60) {
    month = 2;
    day = 29;
    return;
  }
  if (leap && dayOfYear > 60) --dayOfYear;
  month = 1;
  while (month < 12 && kMonthTable[month] < dayOfYear) ++month;
  day = dayOfYear - kMonthTable[month - 1];
}

double YmdToJulian(int year, int month, int day) {
  const int doy = DayOfYear(year, month, day);
  // An invalid date gives the blank Julian value instead of a number.
  if (doy == -1) return kBlankJulian;
  return static_cast<double>(DaysBeforeYear(year)) + doy + kJulianBase;
}

double DtosToJulian(std::string_view text) {
  // Only the first 8 characters, yyyyMMdd, are read.
  const std::string t(text.substr(0, std::min<size_t>(text.size(), 8)));
  const int year = NumberOf(t.substr(0, std::min<size_t>(t.size(), 4)));
  // Eight blanks are the blank date. Other text that cannot be parsed ends up blank through
  // YmdToJulian's check.
  if (year == 0 && t == std::string(8, ' ')) return kBlankJulian;
  const int month = t.size() > 4 ? NumberOf(t.substr(4, 2)) : 0;
  const int day = t.size() > 6 ? NumberOf(t.substr(6, 2)) : 0;
  return YmdToJulian(year, month, day);
}

bool JulianToYmd(double value, TDateParts& date) {
  // Day numbers below 1 (before 0001-01-01) have no date.
  if (!(value >= kJulianBase + 1.0 && value <= kJulianMax)) return false;
  // n is the day number counted from 1 for 0001-01-01.
  const int32_t n = static_cast<int32_t>(value) - kJulianBase;
  // Year 1 begins at day 1: starting the search at year 0 would put the
  // first days of year 1 into a year 0.
  int y = std::max(1, n / 366);
  int32_t d = n - DaysBeforeYear(y);
  // n / 366 never passes the true year, since no year has more than 366 days. So d starts at 1 or
  // more and the loop only moves forward.
  while (d > YearLength(y)) {
    d -= YearLength(y);
    ++y;
  }
  int month = 0, day = 0;
  MonthDayOfYearDay(d, IsLeapYear(y), month, day);
  date = {y, month, day};
  return true;
}

int JulianDayOfWeek(double value) {
  TDateParts date;
  if (!JulianToYmd(value, date)) return 0;
  // Day number 1721426 (0001-01-01) was a Monday.
  const int64_t n = static_cast<int64_t>(value);
  // Example: 1721426 gives (1721427 % 7) + 1 = 2, which is Monday on the Sunday-first scale.
  return static_cast<int>((n + 1) % 7) + 1;
}

std::string JulianToDtos(double value) {
  TDateParts date;
  if (!JulianToYmd(value, date)) return std::string(8, ' ');
  return FourDigits(date.year) + TwoDigits(date.month) + TwoDigits(date.day);
}

std::string JulianToDateText(double value) {
  TDateParts date;
  if (!JulianToYmd(value, date)) return BlankDate();
  // Follows the century setting; with it off, the year is written as the year modulo 100.
  const std::string year = Engine().Century ? FourDigits(date.year) : TwoDigits(date.year % 100);
  return CanonicalToDateFormat(TwoDigits(date.month) + "/" + TwoDigits(date.day) + "/" + year);
}

namespace {

// A date text of the configured format in the form MM/dd/yyyy, with the
// century setting switched on for the conversion.
std::string FourDigitCanonical(std::string_view text) {
  // Turns the century on so that two-digit years get their century digits, then restores the
  // caller's setting before returning. Only the first 10 characters are read.
  TEngineState& s = Engine();
  const bool century = s.Century;
  s.Century = true;
  std::string c = DateFormatToCanonical(text.substr(0, std::min<size_t>(text.size(), 10)));
  s.Century = century;
  return c;
}

// Characters [from, from + n) of a text (fewer at its end).
std::string_view Part(std::string_view s, size_t from, size_t n) {
  // std::string_view::substr throws when from is past the end. This returns empty instead, so
  // short texts give 0 parts.
  return from < s.size() ? s.substr(from, n) : std::string_view();
}

}  // namespace

double DateTextToJulian(std::string_view text) {
  const std::string c = FourDigitCanonical(text);
  // In the canonical text the year starts at position 6, the month at 0 and the day at 3.
  return YmdToJulian(NumberOf(Part(c, 6, 4)), NumberOf(Part(c, 0, 2)), NumberOf(Part(c, 3, 2)));
}

std::string DateTextToDtos(std::string_view text) {
  const std::string c = FourDigitCanonical(text);
  const std::string dtos = FourDigits(NumberOf(Part(c, 6, 4))) +
                           TwoDigits(NumberOf(Part(c, 0, 2))) + TwoDigits(NumberOf(Part(c, 3, 2)));
  // All-zero parts mean there is no date, and they become eight blanks.
  return dtos == "00000000" ? std::string(8, ' ') : dtos;
}

std::string WeekdayName(int dayOfWeek) {
  // 1 is Sunday, matching DayOfWeek.
  if (dayOfWeek < 1 || dayOfWeek > 7) return {};
  return NamesOf(Engine().DateFormat).days[dayOfWeek - 1];
}

std::string MonthNameOf(int month) {
  if (month < 1 || month > 12) return {};
  return NamesOf(Engine().DateFormat).months[month - 1];
}

}  // namespace zl::storage
