/*
 * Checks a bar code before it is EAN encoded: trailing blanks are cut, only digits may remain, and
 * the length decides whether a check digit is added or checked.
 */
#include "ean_code.h"

#include <algorithm>

#include "platform/report/ean_encoder.h"

EanCheck EanCode(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  const std::string_view code = end == std::string_view::npos ? "" : text.substr(0, end + 1);
  if (code.empty()) return {"", EanFault::kEmpty};
  if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {"", EanFault::kNotDigits};
  }
  switch (code.size()) {
    case 7:
    case 12:
      return {std::string(code) + zl::report::EanCheckDigit(code), EanFault::kNone};
    case 8:
    case 13:
      // For 13 digits, the first 12 give the expected check digit, and that digit must equal the
      // 13th.
      if (code.back() != zl::report::EanCheckDigit(code.substr(0, code.size() - 1))) {
        return {"", EanFault::kWrongCheckDigit};
      }
      return {std::string(code), EanFault::kNone};
    default:
      return {"", EanFault::kWrongLength};
  }
}
