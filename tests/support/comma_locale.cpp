// Finding or building a locale with ',' decimals for the tests.
#include "comma_locale.h"

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

namespace zl::test {
namespace {

bool Accepted(const std::string& name) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const bool ok = std::setlocale(LC_ALL, name.c_str()) != nullptr;
  std::setlocale(LC_ALL, saved.c_str());
  return ok;
}

std::string FindOrBuild() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    if (Accepted(name)) return name;
  }
  const auto dir = std::filesystem::temp_directory_path() / "zl_test_locales";
  std::filesystem::create_directories(dir);
  const std::string name = "de_DE.UTF-8";
  if (!std::filesystem::exists(dir / name)) {
    // Built aside and renamed into place, as test programs may run at once.
    const auto tmp = dir / ("build-" + std::to_string(getpid()));
    std::filesystem::create_directories(tmp);
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (tmp / name).string() + "' >/dev/null 2>&1";
    const int rc = std::system(command.c_str());
    std::error_code ec;
    if (rc == 0) std::filesystem::rename(tmp / name, dir / name, ec);
    std::filesystem::remove_all(tmp, ec);
  }
  setenv("LOCPATH", dir.c_str(), 1);
  return Accepted(name) ? name : std::string();
}

}  // namespace

std::string CommaDecimalLocale() {
  static const std::string name = FindOrBuild();
  return name;
}

ScopedCLocale::ScopedCLocale(const std::string& name) : saved_(std::setlocale(LC_ALL, nullptr)) {
  std::setlocale(LC_ALL, name.c_str());
}

ScopedCLocale::~ScopedCLocale() { std::setlocale(LC_ALL, saved_.c_str()); }

}  // namespace zl::test

// glibc keeps a small search-path buffer for good when LOCPATH names the
// locale directory; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }
