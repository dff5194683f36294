// Text and number conversions that sort keys and result columns share; they
// follow the process-wide format settings, never the C library's locale.
#pragma once

#include <cstdint>
#include <string_view>

namespace zl::sql::internal {

// Raise ExQueryError "Cannot read field as <kind>" / "Cannot assign field as
// <kind>" (kind: "string", "float", "integer", "boolean").
[[noreturn]] void CannotRead(const char* kind);
[[noreturn]] void CannotAssign(const char* kind);

// A float text; "Invalid floating point value <text>" when it is none.
double TextToFloat(std::string_view text);
// A 32-bit decimal integer text; "Invalid integer value <text>" when it is
// none.
std::int32_t TextToInteger(std::string_view text);
// Empty or a leading part of "FALSE" is False, a leading part of "TRUE" is
// True (any case); "Invalid boolean value <text>" otherwise.
bool TextToBoolean(std::string_view text);
// "T" or "F".
inline const char* BooleanLetter(bool value) { return value ? "T" : "F"; }
// The nearest integer, halves to even; "Invalid integer value <value>" when
// it does not fit 32 bits.
std::int32_t RoundToInteger(double value);

}  // namespace zl::sql::internal
