// The parameter file "ZEBROLITH.PAR": one record of 116 bytes, little-endian,
// without header.
#pragma once

#include <cstddef>

namespace zl::app::parfile {

inline constexpr std::size_t kRecordSize = 116;

inline constexpr std::size_t kTagLength = 0;       // 1: length of the tag, 3
inline constexpr std::size_t kTag = 1;             // 3: tag characters "ZLT"
inline constexpr std::size_t kLanguage = 4;        // 4: language number 1-4, LE32 signed
inline constexpr std::size_t kFormatPosition = 8;  // 4: label-format item position, LE32 signed
inline constexpr std::size_t kPrinterLength = 12;  // 1: length of the printer name, 0-100
inline constexpr std::size_t kPrinterName = 13;    // 100: printer name (Windows-1252)
inline constexpr std::size_t kPadding = 113;       // 3: written as zero

inline constexpr std::size_t kTagCapacity = 3;
inline constexpr std::size_t kPrinterNameCapacity = 100;

}  // namespace zl::app::parfile
