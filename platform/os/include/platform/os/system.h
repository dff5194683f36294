// Facts about the machine and the user that the engines read at start-up.
#pragma once

#include <cstdint>

namespace zl::os {

// The user's language as a Windows language identifier: primary language
// in bits 0-9, sublanguage in bits 10-15 (for example 0x0407 German,
// 0x0409 English US, 0x0809 English UK, 0x040C French, 0x0C0C French
// Canadian). Taken from LC_ALL, LC_MESSAGES or LANG; 0x0409 when none is set
// or the language is unknown.
uint16_t UserDefaultLangId();
// Primary language and sublanguage of a language identifier.
inline uint16_t PrimaryLangId(uint16_t id) { return id & 0x3FF; }
inline uint16_t SubLangId(uint16_t id) { return id >> 10; }

// Total physical memory in bytes (0 when unknown).
uint64_t TotalMemoryBytes();

}  // namespace zl::os
