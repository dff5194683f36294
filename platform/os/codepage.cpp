// Code-page tables: Windows-1252, code page 850, case and letters.
#include "platform/os/codepage.h"

#include <array>
#include <cstdlib>

#include "utf8.h"

namespace zl::os {
namespace {

// Unicode code points of Windows-1252 bytes 0x80-0xFF. The five bytes the
// code page leaves unassigned map to the C1 control of the same number.
constexpr std::array<char16_t, 128> kAnsiHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF};

// Unicode code points of code page 850 bytes 0x80-0xFF.
constexpr std::array<char16_t, 128> kOemHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// Byte-to-byte tables derived once from the code points above.
struct Tables {
  // Maps each Windows-1252 byte to its code page 850 byte, or to '?' when there is none.
  std::array<unsigned char, 256> ansi_to_oem;
  // The reverse map, filled by the same matching loop.
  std::array<unsigned char, 256> oem_to_ansi;
  // Maps small letters to capitals and every other byte to itself; lower works the other way
  // round.
  std::array<unsigned char, 256> upper;
  std::array<unsigned char, 256> lower;
  // Whether a Windows-1252 byte counts as a letter.
  std::array<bool, 256> alpha;

  Tables() {
    for (int b = 0; b < 256; ++b) {
      // Starts from the identity map, so ASCII passes through both code-page maps unchanged and
      // bytes without case map to themselves.
      ansi_to_oem[b] = oem_to_ansi[b] = upper[b] = lower[b] = static_cast<unsigned char>(b);
      alpha[b] = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    }
    for (int a = 0x80; a < 0x100; ++a) {
      // High bytes that match no code point on the other side stay '?'.
      ansi_to_oem[a] = '?';
      oem_to_ansi[a] = '?';
    }
    // Pairs bytes whose entries in the two code-point tables are equal; this quadratic search runs
    // only once, when the tables are built.
    for (int a = 0x80; a < 0x100; ++a) {
      for (int o = 0x80; o < 0x100; ++o) {
        if (kAnsiHigh[a - 0x80] == kOemHigh[o - 0x80]) {
          ansi_to_oem[a] = static_cast<unsigned char>(o);
          oem_to_ansi[o] = static_cast<unsigned char>(a);
        }
      }
    }
    for (int b = 'a'; b <= 'z'; ++b) {
      upper[b] = static_cast<unsigned char>(b - 32);
      lower[b - 32] = static_cast<unsigned char>(b);
    }
    // Latin-1 letters: 0xE0-0xFE are the small forms of 0xC0-0xDE, except
    // the division and multiplication signs.
    for (int b = 0xE0; b <= 0xFE; ++b) {
      // Skipping 0xF7 also leaves 0xD7, which would be 0xF7 - 32, without a case partner.
      if (b == 0xF7) continue;
      upper[b] = static_cast<unsigned char>(b - 32);
      lower[b - 32] = static_cast<unsigned char>(b);
    }
    // Letters in the 0x80-0x9F block: S and Z with caron, OE, Y diaeresis.
    const unsigned char pairs[][2] = {{0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}};
    for (const auto& p : pairs) {
      // Each pair holds the capital first and the small letter second.
      upper[p[1]] = p[0];
      lower[p[0]] = p[1];
    }
    // Marks 0xC0-0xFF as letters except 0xD7 and 0xF7, the two signs that have no case.
    for (int b = 0xC0; b <= 0xFF; ++b) alpha[b] = b != 0xD7 && b != 0xF7;
    // Adds the bytes of the case pairs above, plus a few that have no case mapping here.
    for (int b : {0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F, 0xAA, 0xB5, 0xBA})
      alpha[b] = true;
  }
};

const Tables& T() {
  // A function-local static, built on first use with thread-safe initialization and shared by
  // every function below.
  static const Tables tables;
  return tables;
}

// Converting to unsigned char keeps bytes 0x80-0xFF from becoming negative indexes where char is
// signed.
unsigned char U(char c) { return static_cast<unsigned char>(c); }

template <typename Table>
void MapBuffer(const Table& table, char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(table[U(text[i])]);
}

template <typename Table>
std::string MapText(const Table& table, std::string_view text) {
  // Copies the input, then maps the copy in place; the input view is never changed.
  std::string out(text);
  MapBuffer(table, out.data(), out.size());
  return out;
}

}  // namespace

char AnsiToOemChar(char c) { return static_cast<char>(T().ansi_to_oem[U(c)]); }
char OemToAnsiChar(char c) { return static_cast<char>(T().oem_to_ansi[U(c)]); }
void AnsiToOemBuffer(char* text, size_t length) { MapBuffer(T().ansi_to_oem, text, length); }
void OemToAnsiBuffer(char* text, size_t length) { MapBuffer(T().oem_to_ansi, text, length); }
std::string AnsiToOem(std::string_view text) { return MapText(T().ansi_to_oem, text); }
std::string OemToAnsi(std::string_view text) { return MapText(T().oem_to_ansi, text); }

char CharUpper(char c) { return static_cast<char>(T().upper[U(c)]); }
char CharLower(char c) { return static_cast<char>(T().lower[U(c)]); }
std::string UpperCase(std::string_view text) { return MapText(T().upper, text); }
std::string LowerCase(std::string_view text) { return MapText(T().lower, text); }
void UpperCaseBuffer(char* text, size_t length) { MapBuffer(T().upper, text, length); }
void LowerCaseBuffer(char* text, size_t length) { MapBuffer(T().lower, text, length); }
bool IsCharAlpha(char c) { return T().alpha[U(c)]; }

char32_t AnsiToUnicode(char c) {
  unsigned char b = U(c);
  // Bytes below 0x80 are their own code point; higher ones come from the table.
  return b < 0x80 ? b : kAnsiHigh[b - 0x80];
}

bool IsAssignedAnsiChar(char c) {
  // Only the five listed bytes count as unassigned; every other byte, control codes included, is
  // assigned.
  switch (U(c)) {
    case 0x81:
    case 0x8D:
    case 0x8F:
    case 0x90:
    case 0x9D:
      return false;
    default:
      return true;
  }
}

std::string AnsiToUtf8(std::string_view text) {
  std::string out;
  // Reserves the input length, a lower bound, since each byte yields at least one output byte.
  out.reserve(text.size());
  for (char c : text) internal::AppendUtf8(&out, AnsiToUnicode(c));
  return out;
}

// DecodeUtf8 steps one byte over malformed input, so each decoded code point or bad byte yields
// exactly one output byte.
std::string Utf8ToAnsi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = internal::DecodeUtf8(text, &pos);
    char c = '?';
    if (cp < 0x80) {
      c = static_cast<char>(cp);
    } else {
      // A linear search of the high table; a code point with no Windows-1252 byte becomes '?',
      // which the output cannot tell from a real '?'.
      for (int i = 0; i < 128; ++i) {
        if (kAnsiHigh[i] == cp) {
          c = static_cast<char>(0x80 + i);
          break;
        }
      }
    }
    out.push_back(c);
  }
  return out;
}

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  // A zero divisor gives -1.
  if (c == 0) return -1;
  // The product of two 32-bit values always fits in 64 bits, so the multiplication cannot
  // overflow.
  int64_t p = int64_t{a} * b;
  int64_t q = p / c;
  int64_t r = p % c;
  // Round half away from zero.
  if (2 * std::llabs(r) >= std::llabs(int64_t{c})) q += ((p < 0) != (c < 0)) ? -1 : 1;
  // A result outside the 32-bit range also gives -1.
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int32_t>(q);
}

namespace internal {

// Requires *pos < text.size(). On success *pos moves past the whole sequence; on any error it
// moves one byte and 0xFFFF is returned, so callers resume at the next byte.
char32_t DecodeUtf8(std::string_view text, size_t* pos) {
  constexpr char32_t kBad = 0xFFFF;
  unsigned char b0 = U(text[*pos]);
  if (b0 < 0x80) {
    ++*pos;
    return b0;
  }
  int extra;
  char32_t cp;
  // Lead bytes 0xC0 and 0xC1 are excluded since they could only start overlong two-byte forms, and
  // 0xF5 and above since they would exceed U+10FFFF; stray continuation bytes 0x80-0xBF also land
  // in the error branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    ++*pos;
    return kBad;
  }
  // The lead byte and all its continuation bytes must lie inside text.
  if (*pos + static_cast<size_t>(extra) >= text.size()) {
    ++*pos;
    return kBad;
  }
  for (int i = 1; i <= extra; ++i) {
    unsigned char b = U(text[*pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++*pos;
      return kBad;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are malformed.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // E0 80 80 decodes to 0, below the three-byte minimum 0x800; ED A0 80 to the surrogate 0xD800;
  // F4 90 80 80 to 0x110000; all three are rejected.
  if (cp < kMin[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    ++*pos;
    return kBad;
  }
  *pos += extra + 1;
  return cp;
}

bool IsValidUtf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t cp = DecodeUtf8(text, &pos);
    // Every error result advances exactly one byte from a lead byte of 0x80 or more, while a
    // correctly encoded U+FFFF advances three, so it is not taken for an error.
    if (cp == 0xFFFF && pos == start + 1 && U(text[start]) >= 0x80) return false;
  }
  return true;
}

void AppendUtf8(std::string* out, char32_t cp) {
  // Picks one to four bytes by the size of the code point; e.g. 0xE9 becomes C3 A9.
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::vector<char32_t> NameCodePoints(std::string_view name) {
  std::vector<char32_t> out;
  // Valid UTF-8, plain ASCII included, is decoded as such; anything else is read as Windows-1252,
  // one code point per byte.
  if (IsValidUtf8(name)) {
    size_t pos = 0;
    while (pos < name.size()) out.push_back(DecodeUtf8(name, &pos));
  } else {
    for (char c : name) out.push_back(AnsiToUnicode(c));
  }
  return out;
}

char32_t FoldCase(char32_t cp) {
  // Folds capitals to small letters only: ASCII, the Latin-1 capitals U+00C0-U+00DE except U+00D7,
  // and the four listed code points, so U+00C9 gives U+00E9; everything else, small letters
  // included, is returned as is.
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
  switch (cp) {
    case 0x160:
      return 0x161;
    case 0x152:
      return 0x153;
    case 0x17D:
      return 0x17E;
    case 0x178:
      return 0xFF;
    default:
      return cp;
  }
}

}  // namespace internal
}  // namespace zl::os
