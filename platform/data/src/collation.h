// Private Windows-1252 collation weights for the locale-aware comparisons
// (case mapping comes from platform_os).
#pragma once

#include <cstdint>

namespace zl::data::cp1252 {

// Upper-case form of a byte (letters of the code page; others unchanged).
unsigned char ToUpper(unsigned char c);
// True for a lower-case letter that has an upper-case form.
bool IsLower(unsigned char c);
// Primary collation weight: punctuation and symbols (by code) before digits
// before letters, a letter weighing as its plain upper-case base letter.
std::uint16_t PrimaryWeight(unsigned char c);

}  // namespace zl::data::cp1252
