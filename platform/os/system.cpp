// Clock, language and memory of the machine.
#include "platform/os/system.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/os/clock.h"

namespace zl::os {

uint64_t TickCount64() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // CLOCK_MONOTONIC does not move when the wall clock is changed; seconds and nanoseconds are
  // combined into milliseconds.
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// Only the low 32 bits are kept, so the value wraps about every 49.7 days; compare differences of
// values, not the values themselves.
uint32_t TickCount() { return static_cast<uint32_t>(TickCount64()); }

void SleepMs(uint32_t ms) {
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000;
  // When a signal interrupts nanosleep, it writes the time still left back into ts, so the loop
  // sleeps only the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

uint16_t UserDefaultLangId() {
  // The first locale variable that is set decides, as for the C library.
  std::string locale;
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && *v != '\0') {
      locale = v;
      break;
    }
  }
  // For "de_CH.UTF-8", lang is "de" and country is "CH". An unset locale leaves both empty and
  // falls through to the default below.
  std::string lang = locale.substr(0, locale.find_first_of("_.@"));
  std::string country;
  if (size_t u = locale.find('_'); u != std::string::npos)
    country = locale.substr(u + 1, locale.find_first_of(".@", u) - u - 1);

  // Language (primary id) and its country variants (sublanguage ids); the
  // first variant is the default.
  struct Variant {
    const char* country;
    uint16_t sub;
  };
  struct Language {
    const char* code;
    uint16_t primary;
    // Six slots per language; the unused ones stay null and are skipped below.
    Variant variants[6];
  };
  static const Language kLanguages[] = {
      {"de", 0x07, {{"DE", 1}, {"CH", 2}, {"AT", 3}, {"LU", 4}, {"LI", 5}}},
      {"en", 0x09, {{"US", 1}, {"GB", 2}, {"AU", 3}, {"CA", 4}, {"NZ", 5}, {"IE", 6}}},
      {"es", 0x0A, {{"ES", 3}, {"MX", 2}, {"AR", 11}, {"CO", 9}, {"CL", 13}, {"PE", 10}}},
      {"fr", 0x0C, {{"FR", 1}, {"BE", 2}, {"CA", 3}, {"CH", 4}, {"LU", 5}, {"MC", 6}}},
      {"it", 0x10, {{"IT", 1}, {"CH", 2}}},
      {"ru", 0x19, {{"RU", 1}}},
      {"nl", 0x13, {{"NL", 1}, {"BE", 2}}},
      {"pt", 0x16, {{"BR", 1}, {"PT", 2}}},
  };
  for (const Language& l : kLanguages) {
    if (lang != l.code) continue;
    uint16_t sub = l.variants[0].sub;
    for (const Variant& v : l.variants) {
      // A country missing from the list keeps the first variant's sublanguage.
      if (v.country != nullptr && country == v.country) sub = v.sub;
    }
    // The sublanguage goes in bits 10 and up and the primary id below: de_CH gives (2 << 10) |
    // 0x07 = 0x0807.
    return static_cast<uint16_t>((sub << 10) | l.primary);
  }
  // An unknown or unset language gives 0x0409, which is the table's en_US value.
  return 0x0409;
}

uint64_t TotalMemoryBytes() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGE_SIZE);
  // If either query fails, the result is 0 instead of a product of bad values.
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

}  // namespace zl::os
