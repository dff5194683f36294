// Windows-1252 collation weights.
#include "collation.h"

#include <array>

#include "platform/os/codepage.h"

namespace zl::data::cp1252 {
namespace {

// The weight table, built once.
struct Tables {
  std::array<std::uint16_t, 256> primary{};

  Tables() {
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

unsigned char ToUpper(unsigned char c) {
  return static_cast<unsigned char>(os::CharUpper(static_cast<char>(c)));
}
bool IsLower(unsigned char c) { return ToUpper(c) != c; }
std::uint16_t PrimaryWeight(unsigned char c) { return T().primary[c]; }

}  // namespace zl::data::cp1252
