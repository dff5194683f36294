// Text and number conversions that sort keys and result columns share; they
// follow the process-wide format settings, never the C library's locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// Zeroed room for a text value of `size` bytes while it goes into or out of
// a record: on the stack for the usual sizes, else on the heap.
class TextBuffer {
 public:
  explicit TextBuffer(std::size_t size)
      : large_(size > sizeof small_ ? std::make_unique<char[]>(size) : nullptr),
        data_(large_ ? large_.get() : small_),
        size_(size) {}
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  char* data() { return data_; }
  // The text it holds: up to the first zero byte.
  std::string_view Text() const;

 private:
  char small_[256] = {};
  std::unique_ptr<char[]> large_;  // zeroed by make_unique
  char* data_;
  std::size_t size_;
};

}  // namespace zl::sql::internal
