// Number and date conversions of the class library. They follow the
// process-wide format settings (or the settings given) and never the C
// library's locale, so a ',' decimal setting of the C locale changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/data/format_settings.h"
#include "platform/data/variant.h"

namespace zl::data {

// --- Numbers ---------------------------------------------------------------

// Shortest text of a float with up to 15 significant digits: fixed notation
// when the decimal exponent lies in -4..14 (0.0001, 123.5), else scientific
// ("1E20", "1.5E-7", "-2.5E15"); the decimal separator of the settings.
// Infinities and NaN give "INF", "-INF" and "NAN".
std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& settings);

// Reads a float: blanks around it, an optional sign, digits with at most one
// decimal separator (of the settings), an optional exponent (E or e, optional
// sign, digits). No thousands separators. Raises EConvertError
// "'<text>' n'est pas une valeur en virgule flottante correcte".
double StrToFloat(std::string_view text);
double StrToFloat(std::string_view text, const TFormatSettings& settings);
// The same without raising: false when the text is not a float.
bool TryStrToFloat(std::string_view text, double& value);
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings);

// Decimal text of an integer.
std::string IntToStr(std::int64_t value);

// Reads a decimal integer: blanks around it, an optional sign, digits; it must
// fit 32 bits (StrToInt) or 64 bits (StrToInt64). Raises EConvertError
// "'<text>' n'est pas une valeur entière correcte".
std::int32_t StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);
// The same without raising.
bool TryStrToInt(std::string_view text, std::int32_t& value);
bool TryStrToInt64(std::string_view text, std::int64_t& value);
// StrToInt, or the default when the text is not an integer.
std::int32_t StrToIntDef(std::string_view text, std::int32_t default_value);

// --- Number texts of files and expressions ----------------------------------
// The fixed forms that the engines write into files, keys and expression
// results, always with '.' and never dependent on the C library's locale
// (which a GUI toolkit sets from the user's environment).

// `value` with `decimals` decimals (0 to 300, correctly rounded), right-justified in
// `width` characters when it is shorter: what printf's "%*.*f" gives in the
// "C" locale. Infinities and NaN give "inf", "-inf" and "nan".
std::string FormatFixedC(double value, int decimals, int width = 0);
// `value` in scientific form with `digits` digits after the point
// ("1.50000e+02"): printf's "%.*e" in the "C" locale.
std::string FormatScientificC(double value, int digits);
// Reads the longest prefix of `text` that is a float, as strtod does in the
// "C" locale: leading blanks, an optional sign, digits with an optional '.',
// an optional exponent. 0 when no number starts the text; an overflow gives
// an infinity of its sign, an underflow 0.
double ParseFloatC(std::string_view text);

// --- Dates and times -------------------------------------------------------
// A TDateTime counts days since 30 December 1899 (day 0); the fraction is the
// time of day. Days before it are negative, their fraction still counting
// forward from midnight in absolute value (-1.25 is 29 December 1899 06:00).
// Valid dates run from 1 January 1 to 31 December 9999 (proleptic Gregorian);
// decoding or writing a value outside them (or NaN) raises EConvertError.

// The day number of a calendar date; raises EConvertError for an invalid one.
TDateTime EncodeDate(int year, int month, int day);
// The same without raising.
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
// The calendar date of a day number (its whole days).
void DecodeDate(TDateTime value, int& year, int& month, int& day);
// The fraction of a day of a time; raises EConvertError when out of range.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value);
// The time of day of a date-time, rounded to the millisecond.
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
// True in a leap year.
bool IsLeapYear(int year);

// The current local date and time, and today's date.
TDateTime Now();
TDateTime Date();

// The date written by the settings' ShortDateFormat and DateSeparator.
std::string DateToStr(TDateTime value);
std::string DateToStr(TDateTime value, const TFormatSettings& settings);
// The time as "hh:nn:ss" with the settings' TimeSeparator.
std::string TimeToStr(TDateTime value);
std::string TimeToStr(TDateTime value, const TFormatSettings& settings);
// Date and time: the date alone when the time is midnight, the time alone when
// the date is day 0 and the time is not midnight, else both with a blank.
std::string DateTimeToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings);

// Reads a date: two or three numbers separated by the settings'
// DateSeparator, in the settings' date order (two numbers: day and month of
// the current year); a year of one or two digits falls in the century window.
// Raises EConvertError "'<text>' n'est pas une date correcte".
TDateTime StrToDate(std::string_view text);
TDateTime StrToDate(std::string_view text, const TFormatSettings& settings);
bool TryStrToDate(std::string_view text, TDateTime& value);
bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& settings);
// Reads a time: hours and minutes, optional seconds, optional milliseconds
// after the decimal separator or '.'. Raises EConvertError
// "'<text>' n'est pas une heure correcte".
TDateTime StrToTime(std::string_view text);
TDateTime StrToTime(std::string_view text, const TFormatSettings& settings);
bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& settings);
// Reads a date, a time, or a date then a blank then a time. Raises
// EConvertError "'<text>' n'est pas une date et heure correcte".
TDateTime StrToDateTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& settings);
bool TryStrToDateTime(std::string_view text, TDateTime& value);
bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& settings);

}  // namespace zl::data
