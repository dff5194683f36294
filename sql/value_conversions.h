// What sort lists, result sets and statements share: the text and number
// conversions of keys and columns (they follow the process-wide format
// settings, never the C library's locale), a buffer for text values, cache
// prefetching, and the writing of one dataset row.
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

// How many records ahead a walk over scattered records asks for.
inline constexpr std::int32_t kPrefetchDistance = 4;

// Asks the processor to fetch `size` bytes into its caches.
inline void PrefetchBytes(const std::uint8_t* p, std::int32_t size) {
  for (std::int32_t offset = 0; offset < size; offset += 64) __builtin_prefetch(p + offset);
}

// One Insert or Edit ... Post of a dataset: `assign` fills the row. Any
// failure (of the assignments, of the field checks, of Post) cancels the
// row, so that the dataset is back in browse state, and raises the error.
template <typename DataSet, typename Assign>
void WriteRow(DataSet& dataset, bool insert, Assign&& assign) {
  try {
    if (insert)
      dataset.Insert();
    else
      dataset.Edit();
    assign();
    dataset.Post();
  } catch (...) {
    try {
      dataset.Cancel();
    } catch (...) {
      // The row's own error is the one to report.
    }
    throw;
  }
}

}  // namespace zl::sql::internal
