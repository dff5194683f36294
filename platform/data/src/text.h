// Small private text helpers shared by the conversions.
#pragma once

#include <string_view>

namespace zl::data {

// The text without the blanks and tabs around it.
inline std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace zl::data
