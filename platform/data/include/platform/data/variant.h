// Variant: the class library's value of changing type, used by locate
// operations, aggregate stores, sort-list searches and field access.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace zl::data {

// Date-time value: days since 30 December 1899, the fraction being the time of
// day (see conversions.h).
using TDateTime = double;

// The kinds of value a Variant holds.
enum class VarType : std::uint8_t {
  Empty,    // unassigned
  Null,     // the NULL value
  Boolean,  // bool
  Integer,  // 64-bit signed integer
  Double,   // 64-bit float
  String,   // Windows-1252 text
  Date,     // TDateTime
};

// The name of a kind as used in conversion messages ("String", "Double", ...).
const char* VarTypeName(VarType type);

// A value of one of the kinds above. Conversions follow the process-wide
// format settings (format_settings.h); an impossible one raises EVariantError.
//
// Conversion rules:
// - Empty reads as '' / 0 / false / day 0; Null raises EVariantError in the
//   As... readers (use the VarTo... functions below where a NULL must read as
//   '' / 0 / false).
// - Boolean reads as 1 / 0 and as "True" / "False"; a string reads as a
//   Boolean when it is "True"/"False" (any case) or a number (non-zero is true).
// - A float or date reads as an integer rounded to the nearest, halves to even;
//   out of range raises EVariantError.
// - A string reads as a number by StrToFloat / StrToInt64 and as a date by
//   StrToDateTime; a date reads as text by DateTimeToStr.
class Variant {
 public:
  // An Empty (unassigned) variant.
  Variant() = default;
  Variant(bool value);
  Variant(int value);
  Variant(std::int64_t value);
  Variant(double value);
  Variant(std::string value);
  Variant(const char* value);

  // The NULL variant.
  static Variant Null();
  // A date-time variant.
  static Variant FromDateTime(TDateTime value);

  VarType Type() const { return type_; }
  bool IsEmpty() const { return type_ == VarType::Empty; }
  bool IsNull() const { return type_ == VarType::Null; }
  // True for Empty or Null.
  bool IsClear() const { return IsEmpty() || IsNull(); }
  // True for Boolean, Integer, Double and Date.
  bool IsNumeric() const;

  // Readers by the conversion rules above.
  std::string AsString() const;
  double AsFloat() const;
  std::int32_t AsInteger() const;
  std::int64_t AsInt64() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;

  // Converts to another kind (Empty and Null convert to themselves only).
  Variant ChangeType(VarType type) const;
  // The text of a String variant, read in place; null for any other kind.
  const std::string* StringValue() const { return std::get_if<std::string>(&value_); }

 private:
  [[noreturn]] void CastError(VarType to) const;

  VarType type_ = VarType::Empty;
  std::variant<std::monostate, bool, std::int64_t, double, std::string> value_;
};

// Three-way comparison: -1, 0 or 1.
// - Empty and Null are equal to each other and less than any other value.
// - Two strings compare byte by byte (unsigned, case-sensitive).
// - Booleans, integers, floats and dates compare as numbers.
// - A string against a number compares as numbers when the text is a number,
//   else as texts (the number written by its AsString).
int VarCompare(const Variant& a, const Variant& b);

bool operator==(const Variant& a, const Variant& b);
bool operator<(const Variant& a, const Variant& b);
inline bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }
inline bool operator>(const Variant& a, const Variant& b) { return b < a; }
inline bool operator<=(const Variant& a, const Variant& b) { return !(b < a); }
inline bool operator>=(const Variant& a, const Variant& b) { return !(a < b); }

// Variant addition (aggregate sums): Null with anything is Null; Empty is
// neutral; two strings concatenate; integer + integer stays an integer (a
// float when it overflows); a date plus a number is a date; otherwise floats
// (a string operand is read as a number).
Variant operator+(const Variant& a, const Variant& b);

// Readers for places where a NULL (or Empty) reads as '' / 0 / false.
std::string VarToStr(const Variant& v);
double VarToFloat(const Variant& v);
std::int32_t VarToInt(const Variant& v);
bool VarToBool(const Variant& v);

}  // namespace zl::data
