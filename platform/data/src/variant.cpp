// Variant: conversions, comparison and addition.
#include "platform/data/variant.h"

#include <cmath>
#include <limits>

#include "platform/data/conversions.h"
#include "platform/data/exceptions.h"
#include "platform/data/messages.h"
#include "platform/data/strings.h"

namespace zl::data {

// Gives "?" for a value outside the listed enumerators.
const char* VarTypeName(VarType type) {
  switch (type) {
    case VarType::Empty:
      return "(Empty)";
    case VarType::Null:
      return "Null";
    case VarType::Boolean:
      return "Boolean";
    case VarType::Integer:
      return "Integer";
    case VarType::Double:
      return "Double";
    case VarType::String:
      return "String";
    case VarType::Date:
      return "Date";
  }
  return "?";
}

Variant::Variant(bool value) : type_(VarType::Boolean), value_(value) {}
// An int is widened, so every Integer variant holds std::int64_t.
Variant::Variant(int value) : type_(VarType::Integer), value_(std::int64_t{value}) {}
Variant::Variant(std::int64_t value) : type_(VarType::Integer), value_(value) {}
Variant::Variant(double value) : type_(VarType::Double), value_(value) {}
Variant::Variant(std::string value) : type_(VarType::String), value_(std::move(value)) {}
Variant::Variant(const char* value) : Variant(std::string(value)) {}

Variant Variant::Null() {
  // Starts from the default variant and changes only the tag.
  Variant v;
  v.type_ = VarType::Null;
  return v;
}

Variant Variant::FromDateTime(TDateTime value) {
  // Built from the value and then re-tagged as Date; the accessors below read a Date through the
  // double alternative.
  Variant v(value);
  v.type_ = VarType::Date;
  return v;
}

bool Variant::IsNumeric() const {
  // Boolean and Date count as numeric; a String never does, even when it parses as a number.
  return type_ == VarType::Boolean || type_ == VarType::Integer || type_ == VarType::Double ||
         type_ == VarType::Date;
}

void Variant::CastError(VarType to) const {
  // The message names both the current and the requested type.
  throw EVariantError(msg::Fill(msg::kInvalidVarCast, {VarTypeName(type_), VarTypeName(to)}));
}

std::string Variant::AsString() const {
  switch (type_) {
    case VarType::Empty:
      return {};
    case VarType::Boolean:
      return std::get<bool>(value_) ? "True" : "False";
    case VarType::Integer:
      return IntToStr(std::get<std::int64_t>(value_));
    case VarType::Double:
      return FloatToStr(std::get<double>(value_));
    case VarType::Date:
      return DateTimeToStr(std::get<double>(value_));
    case VarType::String:
      return std::get<std::string>(value_);
    case VarType::Null:
      break;
  }
  // Only Null breaks out of the switch, so only Null fails to become text.
  CastError(VarType::String);
}

double Variant::AsFloat() const {
  switch (type_) {
    case VarType::Empty:
      return 0;
    case VarType::Boolean:
      return std::get<bool>(value_) ? 1 : 0;
    case VarType::Integer:
      return static_cast<double>(std::get<std::int64_t>(value_));
    case VarType::Double:
    case VarType::Date:
      return std::get<double>(value_);
    case VarType::String: {
      double value = 0;
      // Text that does not parse as a number falls through to the cast error, as Null does.
      if (TryStrToFloat(std::get<std::string>(value_), value)) return value;
      break;
    }
    case VarType::Null:
      break;
  }
  CastError(VarType::Double);
}

std::int64_t Variant::AsInt64() const {
  double real = 0;
  switch (type_) {
    case VarType::Empty:
      return 0;
    case VarType::Boolean:
      return std::get<bool>(value_) ? 1 : 0;
    case VarType::Integer:
      return std::get<std::int64_t>(value_);
    case VarType::Double:
    case VarType::Date:
      real = std::get<double>(value_);
      break;
    case VarType::String: {
      std::int64_t value = 0;
      // Integer parsing comes first so a large integral string keeps its exact value, which a
      // double could lose; only then is it read as a float and rounded, so "2.5" gives 2.
      if (TryStrToInt64(std::get<std::string>(value_), value)) return value;
      if (!TryStrToFloat(std::get<std::string>(value_), real)) CastError(VarType::Integer);
      break;
    }
    case VarType::Null:
      // Null always throws here.
      CastError(VarType::Integer);
  }
  // Nearest integer, halves to the even one (the default rounding mode).
  const double rounded = std::nearbyint(real);
  // The accepted range is [-2^63, 2^63); a NaN fails both comparisons and is reported as overflow
  // like any out-of-range value.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
    throw EVariantError(msg::Fill(msg::kVarOverflow, {VarTypeName(type_), "Integer"}));
  }
  return static_cast<std::int64_t>(rounded);
}

std::int32_t Variant::AsInteger() const {
  // Goes through AsInt64, so its rounding applies first: 3.5 becomes 4 and -2.5 becomes -2 before
  // the 32-bit range check.
  const std::int64_t value = AsInt64();
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw EVariantError(msg::Fill(msg::kVarOverflow, {VarTypeName(type_), "Integer"}));
  }
  return static_cast<std::int32_t>(value);
}

bool Variant::AsBoolean() const {
  switch (type_) {
    case VarType::Empty:
      return false;
    case VarType::Boolean:
      return std::get<bool>(value_);
    case VarType::Integer:
      return std::get<std::int64_t>(value_) != 0;
    case VarType::Double:
    case VarType::Date:
      return std::get<double>(value_) != 0;
    case VarType::String: {
      const std::string& text = std::get<std::string>(value_);
      // The words True and False match in any case; other text is true when it parses to a
      // non-zero number, so "0.0" gives false and "yes" throws.
      if (AnsiSameText(text, "True")) return true;
      if (AnsiSameText(text, "False")) return false;
      double value = 0;
      if (TryStrToFloat(text, value)) return value != 0;
      break;
    }
    case VarType::Null:
      break;
  }
  CastError(VarType::Boolean);
}

TDateTime Variant::AsDateTime() const {
  if (type_ == VarType::String) {
    const std::string& text = std::get<std::string>(value_);
    TDateTime value = 0;
    // Text is read as a date first and as a plain number only when that fails.
    if (TryStrToDateTime(text, value) || TryStrToFloat(text, value)) return value;
    CastError(VarType::Date);
  }
  if (type_ == VarType::Null) CastError(VarType::Date);
  // Null throws; every other type goes through AsFloat, so Empty gives 0 and a Boolean 0 or 1.
  return AsFloat();
}

Variant Variant::ChangeType(VarType type) const {
  // The same type returns an unchanged copy; Empty and Null targets drop the value, and the others
  // use the matching accessor, which throws when the value cannot convert.
  if (type == type_) return *this;
  switch (type) {
    case VarType::Empty:
      return Variant();
    case VarType::Null:
      return Null();
    case VarType::Boolean:
      return Variant(AsBoolean());
    case VarType::Integer:
      return Variant(AsInt64());
    case VarType::Double:
      return Variant(AsFloat());
    case VarType::String:
      return Variant(AsString());
    case VarType::Date:
      return FromDateTime(AsDateTime());
  }
  return *this;
}

namespace {

template <typename T>
int Sign(T a, T b) {
  // Uses only operator<, so values that are neither less nor greater, a NaN among them, compare as
  // 0.
  return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsIntegral(const Variant& v) {
  // Booleans count as integral, so they take part in integer comparison and addition.
  return v.Type() == VarType::Integer || v.Type() == VarType::Boolean;
}

// A string against a number: as numbers when the text reads as one (as a
// date first when the number is a date), else as texts.
int CompareTextWithNumber(const std::string& text, const Variant& number) {
  double value = 0;
  // e.g. "10" against Integer 9 compares as numbers and gives 1; "abc" against 9 compares the
  // texts "abc" and "9" byte by byte and also gives 1.
  if ((number.Type() == VarType::Date && TryStrToDateTime(text, value)) ||
      TryStrToFloat(text, value)) {
    return Sign(value, number.AsFloat());
  }
  return Sign(std::string_view(text), std::string_view(number.AsString()));
}

}  // namespace

int VarCompare(const Variant& a, const Variant& b) {
  // A clear value sorts before any other, and two clear values are equal.
  if (a.IsClear() || b.IsClear()) return Sign(!a.IsClear(), !b.IsClear());
  const bool a_text = a.Type() == VarType::String;
  const bool b_text = b.Type() == VarType::String;
  // Two strings compare by raw bytes, not through Collate.
  if (a_text && b_text) return Sign(std::string_view(a.AsString()), std::string_view(b.AsString()));
  if (a_text) return CompareTextWithNumber(a.AsString(), b);
  // The sign is flipped because here the text is the right operand.
  if (b_text) return -CompareTextWithNumber(b.AsString(), a);
  // Integral pairs compare as 64-bit integers, avoiding the precision loss of doubles beyond 2^53.
  if (IsIntegral(a) && IsIntegral(b)) return Sign(a.AsInt64(), b.AsInt64());
  return Sign(a.AsFloat(), b.AsFloat());
}

bool operator==(const Variant& a, const Variant& b) { return VarCompare(a, b) == 0; }
bool operator<(const Variant& a, const Variant& b) { return VarCompare(a, b) < 0; }

Variant operator+(const Variant& a, const Variant& b) {
  // Null on either side wins; after that Empty returns the other operand unchanged, strings
  // included.
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  if (a.Type() == VarType::String && b.Type() == VarType::String) {
    return Variant(a.AsString() + b.AsString());
  }
  // Two integrals add exactly, so true + true gives Integer 2; on 64-bit overflow the sum falls
  // through to floating point.
  if (IsIntegral(a) && IsIntegral(b)) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a.AsInt64(), b.AsInt64(), &sum)) return Variant(sum);
  }
  // Everything else adds as doubles, so "2" + 3 gives Double 5, while a non-numeric string throws
  // from AsFloat.
  const double sum = a.AsFloat() + b.AsFloat();
  // A Date on either side keeps the result a Date.
  if (a.Type() == VarType::Date || b.Type() == VarType::Date) return Variant::FromDateTime(sum);
  return Variant(sum);
}

// These give defaults for clear values instead of throwing, as AsString and the other accessors do
// for Null.
std::string VarToStr(const Variant& v) { return v.IsClear() ? std::string() : v.AsString(); }
double VarToFloat(const Variant& v) { return v.IsClear() ? 0 : v.AsFloat(); }
std::int32_t VarToInt(const Variant& v) { return v.IsClear() ? 0 : v.AsInteger(); }
bool VarToBool(const Variant& v) { return !v.IsClear() && v.AsBoolean(); }

}  // namespace zl::data
