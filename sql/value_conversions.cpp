// What sort lists and result sets share.
#include "value_conversions.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/data/conversions.h"
#include "platform/os/codepage.h"
#include "sql/sql_helpers.h"

namespace zl::sql::internal {

void CannotRead(const char* kind) {
  throw ExQueryError(std::string("Cannot read field as ") + kind);
}

void CannotAssign(const char* kind) {
  throw ExQueryError(std::string("Cannot assign field as ") + kind);
}

double TextToFloat(std::string_view text) {
  // The value is only read back when TryStrToFloat succeeds; otherwise the text itself goes into
  // the message.
  double value = 0;
  if (!data::TryStrToFloat(text, value))
    throw ExQueryError("Invalid floating point value " + std::string(text));
  return value;
}

std::int32_t TextToInteger(std::string_view text) {
  std::int32_t value = 0;
  if (!data::TryStrToInt(text, value)) throw ExQueryError(kInvalidIntegerValue + std::string(text));
  return value;
}

bool TextToBoolean(std::string_view text) {
  // The empty text is checked first, because it is a prefix of both words. After upper-casing, "f"
  // and "Fa" give false, "tr" gives true, and "yes" raises.
  if (text.empty()) return false;
  std::string upper = os::UpperCase(text);
  if (std::string_view("FALSE").starts_with(upper)) return false;
  if (std::string_view("TRUE").starts_with(upper)) return true;
  throw ExQueryError("Invalid boolean value " + std::string(text));
}

// strnlen stops at size_, so a value that fills the buffer with no zero byte still ends.
std::string_view TextBuffer::Text() const { return {data_, strnlen(data_, size_)}; }

std::int32_t RoundToInteger(double value) {
  double r = std::nearbyint(value);  // the default rounding: halves to even
  // The negated test also rejects NaN, which fails both comparisons. 2147483647.4 rounds into
  // range and passes.
  if (!(r >= -2147483648.0 && r <= 2147483647.0))
    throw ExQueryError(kInvalidIntegerValue + data::FloatToStr(value));
  return static_cast<std::int32_t>(r);
}

}  // namespace zl::sql::internal
