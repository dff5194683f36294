// Little- and big-endian integers in byte buffers, for the engine's file
// formats (read and written field by field, never by casting structs).
#pragma once

#include <cstdint>

namespace zl::storage {

// Bytes 0x34 0x12 give 0x1234; callers must supply 2 readable bytes (4 for the 32-bit forms).
inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t GetLE32(const uint8_t* p) {
  // Each byte is widened before shifting, so a top byte of 0x80 or more is not shifted into the
  // sign of an int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Bytes 0x12 0x34 give 0x1234, the reverse order of GetLE16.
inline uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

inline uint32_t GetBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

inline void PutBE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

// 64-bit IEEE value in little-endian byte order.
inline double GetLEDouble(const uint8_t* p) {
  // The low 32-bit word comes first; the value keeps its exact bit pattern, NaNs and signed zeros
  // included.
  uint64_t bits = static_cast<uint64_t>(GetLE32(p)) | (static_cast<uint64_t>(GetLE32(p + 4)) << 32);
  return __builtin_bit_cast(double, bits);
}

inline void PutLEDouble(uint8_t* p, double v) {
  // Written as two little-endian words, low word first, so that GetLEDouble reads back the same
  // bits.
  uint64_t bits = __builtin_bit_cast(uint64_t, v);
  PutLE32(p, static_cast<uint32_t>(bits));
  PutLE32(p + 4, static_cast<uint32_t>(bits >> 32));
}

}  // namespace zl::storage
