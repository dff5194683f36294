// Windows-1252 case mapping and collation weights.
#include "cp1252.h"

#include <array>

namespace zl::data::cp1252 {
namespace {

// The three tables, built once from the code page's letter pairs.
struct Tables {
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
  std::array<std::uint16_t, 256> primary{};

  Tables() {
    for (int c = 0; c < 256; ++c) {
      upper[c] = lower[c] = static_cast<unsigned char>(c);
    }
    auto pair = [this](int up, int low) {
      upper[low] = static_cast<unsigned char>(up);
      lower[up] = static_cast<unsigned char>(low);
    };
    for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
    // Accented letters: 0xC0-0xDE pair with 0xE0-0xFE, except the
    // multiplication and division signs 0xD7 / 0xF7.
    for (int c = 0xC0; c <= 0xDE; ++c) {
      if (c != 0xD7) pair(c, c + 32);
    }
    pair(0x8A, 0x9A);  // S caron
    pair(0x8C, 0x9C);  // OE ligature
    pair(0x8E, 0x9E);  // Z caron
    pair(0x9F, 0xFF);  // Y diaeresis

    // Primary weights: class 0 symbols (weight = code), 1 digits, 2 letters.
    for (int c = 0; c < 256; ++c) primary[c] = static_cast<std::uint16_t>(c);
    for (int c = '0'; c <= '9'; ++c) primary[c] = static_cast<std::uint16_t>(0x100 + c);
    auto letter = [this](int c, char base) {
      primary[c] = static_cast<std::uint16_t>(0x200 + base);
    };
    for (int c = 'A'; c <= 'Z'; ++c) {
      letter(c, static_cast<char>(c));
      letter(c + 32, static_cast<char>(c));
    }
    // Base letters of the accented upper-case letters 0xC0-0xDE.
    static constexpr char kBase[] = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYT";
    for (int c = 0xC0; c <= 0xDE; ++c) {
      const char base = kBase[c - 0xC0];
      if (base == '*') continue;
      letter(c, base);
      letter(c + 32, base);
    }
    letter(0xDF, 'S');  // sharp s
    letter(0x8A, 'S');
    letter(0x9A, 'S');
    letter(0x8C, 'O');
    letter(0x9C, 'O');
    letter(0x8E, 'Z');
    letter(0x9E, 'Z');
    letter(0x9F, 'Y');
    letter(0xFF, 'Y');
    letter(0x83, 'F');  // f with hook
    letter(0xAA, 'A');  // feminine ordinal
    letter(0xBA, 'O');  // masculine ordinal
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

}  // namespace

unsigned char ToUpper(unsigned char c) { return T().upper[c]; }
unsigned char ToLower(unsigned char c) { return T().lower[c]; }
bool IsLower(unsigned char c) { return T().upper[c] != c; }
std::uint16_t PrimaryWeight(unsigned char c) { return T().primary[c]; }

}  // namespace zl::data::cp1252
