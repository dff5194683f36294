// The process-wide format settings that number and date texts follow, and a
// guard that sets them for a while and restores them.
#pragma once

#include <string>

namespace zl::data {

// The order of day, month and year in a short date format.
enum class TDateOrder { doMDY, doDMY, doYMD };

// Number and date text settings. Engine text is Windows-1252, so each
// separator is one byte (0xA0 is the no-break space some locales group
// thousands with).
struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  // Short date format: d, dd, m, mm (M, MM), yy, yyyy in any case, and '/'
  // standing for DateSeparator; other characters are copied.
  std::string ShortDateFormat = "MM/dd/yyyy";
  // A two-digit year is taken in the 100 years that start this many years
  // before the current year.
  int TwoDigitYearCenturyWindow = 50;

  // The order of day, month and year in ShortDateFormat (by the first d, m
  // or y letter; month-day-year when it has none).
  TDateOrder DateOrder() const;

  bool operator==(const TFormatSettings&) const = default;
};

// The settings the host system gives the process: from the user's locale
// environment (LC_NUMERIC, LC_TIME, read without changing the C library's
// locale); the defaults above where the locale is C or POSIX. The locale is
// read again only when the variables that choose it (LC_ALL, LC_NUMERIC,
// LC_TIME, LANG, LOCPATH) changed since the last read.
TFormatSettings SystemFormatSettings();

// The process-wide settings, in force for every conversion that is not given
// settings of its own. Starts as SystemFormatSettings().
TFormatSettings& FormatSettings();
// Reads the system's settings again into the process-wide ones (the query's
// run does so before restoring dataset positions); tests call it to reset.
void ResetFormatSettings();

// Sets the process-wide settings for its lifetime and restores the former
// ones when it ends, also when an exception leaves the scope.
class FormatSettingsGuard {
 public:
  // Installs the given settings.
  explicit FormatSettingsGuard(const TFormatSettings& settings);
  // Changes only the two number separators (the SQL run sets '.' and ',').
  FormatSettingsGuard(char decimal_separator, char thousand_separator);
  ~FormatSettingsGuard();
  FormatSettingsGuard(const FormatSettingsGuard&) = delete;
  FormatSettingsGuard& operator=(const FormatSettingsGuard&) = delete;

  // The settings in force before the guard.
  const TFormatSettings& Saved() const { return saved_; }

 private:
  TFormatSettings saved_;
};

}  // namespace zl::data
