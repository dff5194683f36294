// Small helpers shared by the dataset, field and parameter sources.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace zl::data::detail {

// Fills the %s markers of a message in order with the given texts.
inline std::string Fmt(std::string_view format, std::initializer_list<std::string> args) {
  std::string out;
  auto arg = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      if (arg != args.end()) out += *arg++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace zl::data::detail
