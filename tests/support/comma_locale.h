// A C library locale whose decimal separator is ',' for the tests that check
// that our conversions ignore the C locale.
#pragma once

#include <string>

namespace zl::test {

// The name of a locale with ',' decimals that setlocale accepts: an installed
// one, else one compiled once with localedef into a directory that LOCPATH
// then names. Empty when neither is possible.
std::string CommaDecimalLocale();

// Sets the C library's locale (all categories) for its lifetime.
class ScopedCLocale {
 public:
  explicit ScopedCLocale(const std::string& name);
  ~ScopedCLocale();
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  std::string saved_;
};

}  // namespace zl::test
