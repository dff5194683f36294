// Text formatters of the SQL engine's FORMAT, FORMATFLOAT and FORMATDATETIME
// functions. They are written here, not handed to the C library: a user's
// format text is parsed and checked by this code and never reaches printf.
// Each formatter also tells the widest text a format can give, which sizes
// result columns before any row is read.
//
// Every invalid format, missing argument or argument of the wrong kind raises
// data::EConvertError "Le format '<format>' est incorrect ou incompatible
// avec l'argument" (the class library's text).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zl::sql {

// Widths and precisions written in a format (or taken from '*' arguments)
// may not exceed this; larger ones are invalid, so a format cannot ask for
// huge texts.
inline constexpr int kMaxFormatWidth = 255;
// A string argument of FORMAT is cut to this many characters.
inline constexpr int kMaxFormatString = 255;

// One argument of FORMAT, typed as the platform hands it over.
struct TFormatArg {
  enum Kind : std::uint8_t { kString, kFloat, kInteger, kBoolean };
  Kind kind = kString;
  // kString: the text (for FormatMaxLength: the widest text it can hold).
  std::string s;
  double f = 0.0;
  std::int32_t i = 0;
  bool b = false;
  // For FormatMaxLength: the value cannot change between rows, so a '*'
  // width or precision taken from it is known.
  bool constant = false;

  static TFormatArg String(std::string v) { return {kString, std::move(v), 0.0, 0, false, false}; }
  static TFormatArg Float(double v) { return {kFloat, {}, v, 0, false, false}; }
  static TFormatArg Integer(std::int32_t v) { return {kInteger, {}, 0.0, v, false, false}; }
  static TFormatArg Boolean(bool v) { return {kBoolean, {}, 0.0, 0, v, false}; }
};

// The printf-like formatter: "%" [index ":"] ["-"] [width] ["." precision]
// type, where index, width and precision are digits or '*' (taken from the
// next argument, which must be an integer), and type (either case) is
//   d  decimal integer (precision: minimum digits)    integer argument
//   u  unsigned decimal integer                        integer argument
//   x  upper-case hexadecimal (precision: min digits)  integer argument
//   e  scientific, precision = significant digits (15) float argument
//   f  fixed, precision = decimals (2)                 float argument
//   g  general, precision = significant digits (15)    float argument
//   n  as f with thousands separators                  float argument
//   s  text, precision = at most that many characters  string argument
// "%%" gives '%'. Width pads with blanks on the left ('-': on the right).
std::string FormatText(const std::string& format, const std::vector<TFormatArg>& args);
// The length of the widest text FormatText can give for this format over
// arguments of these kinds (strings no longer than their `s`, any number).
// Raises as FormatText does for an invalid format.
int FormatMaxLength(const std::string& format, const std::vector<TFormatArg>& args);

// The number formatter: sections for positive; negative; zero values, each
// with digit placeholders '0' and '#', one decimal point '.', ',' for
// thousands separators, an exponent "E+", "E-", "e+" or "e-" followed by
// '0's, and literal text in quotes; other characters are copied. An empty
// format gives the general float text.
std::string FormatFloatText(const std::string& format, double value);
// The length of the widest text FormatFloatText can give for this format.
int FormatFloatMaxLength(const std::string& format);

// The date-time formatter with the class library's letters: c, d dd ddd
// dddd ddddd dddddd, m mm mmm mmmm (minutes right after an hour), yy yyyy,
// h hh, n nn, s ss, z zzz, t tt, am/pm, a/p, ampm, '/' the date separator,
// ':' the time separator, quoted text; other characters are copied. An
// empty format means "c". Raises for a value outside years 1 to 9999 and for
// an unterminated quote.
std::string FormatDateTimeText(const std::string& format, double value);
// The length of the widest text FormatDateTimeText can give for this format.
int FormatDateTimeMaxLength(const std::string& format);

// The names and formats the date-time formatter uses beside the format
// settings of the class library.
struct TDateTimeNames {
  const char* short_months[12];
  const char* long_months[12];
  const char* short_days[7];  // Sunday first
  const char* long_days[7];
  const char* long_date_format;
  const char* short_time_format;
  const char* long_time_format;
  const char* time_am;
  const char* time_pm;
};

}  // namespace zl::sql
