// Index key encodings and low-level helpers.
#include "storage/index_keys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/data/conversions.h"
#include "storage/bytes.h"
#include "storage/engine_errors.h"

namespace zl::storage {

// Zeroes the key, then reads optional blanks, a sign, and blanks or zeros before the first
// significant digit. Up to kNumericKeyMaxDigits digits are packed two per byte, high nibble first.
// It also stores a biased exponent, counting integer digits up or zeros after a leading point
// down, and puts the digit count at bit 2 of the flags byte.
void StrToNumericKey(uint8_t* dest, const char* text, int length, int decimals) {
  std::memset(dest, 0, kNumericKeyLength);
  int i = 0;
  // Positions at or past length read as '\0', so a lookahead never reads beyond the text.
  auto at = [&](int k) { return k < length ? text[k] : '\0'; };
  while (i < length && at(i) == ' ') ++i;
  if (at(i) == '+') {
    ++i;
  } else if (at(i) == '-') {
    dest[kNumericKeyFlags] |= kNumericKeySignBit;
    ++i;
  }
  while (i < length && (at(i) == ' ' || at(i) == '0')) ++i;

  // The exponent is counted in an int and stored clamped to a byte, so that
  // numbers with more than 20 integer digits still order by their size.
  int exponent = kNumericKeyBias;
  bool point = false;
  // A number below one: each zero right after the point lowers the exponent, but only when more
  // text follows, so "0.000" keeps the bias.
  if (i < length && at(i) == '.') {
    point = true;
    ++i;
    int zeros = 0;
    while (i < length && at(i) == '0') {
      ++zeros;
      ++i;
    }
    if (i < length) exponent -= zeros;
  }
  int stored = 0, trailingZeros = 0;
  for (; i < length; ++i) {
    const char c = at(i);
    if (c == '.') {
      // A second point ends the number, as does any non-digit below.
      if (point) break;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    // Integer digits beyond the stored maximum still raise the exponent, keeping the magnitude;
    // fraction digits beyond it stop the scan.
    if (stored < kNumericKeyMaxDigits) {
      trailingZeros = c == '0' ? trailingZeros + 1 : 0;
      const uint8_t digit = static_cast<uint8_t>(c - '0');
      uint8_t& b = dest[kNumericKeyDigits + stored / 2];
      b |= stored % 2 == 0 ? static_cast<uint8_t>(digit << 4) : digit;
      ++stored;
    } else if (point) {
      break;  // further decimals add nothing
    }
    if (!point) ++exponent;
  }
  dest[kNumericKeyExponent] = static_cast<uint8_t>(std::clamp(exponent, 1, 255));
  dest[kNumericKeyFlags] |= kNumericKeyLowBits;

  // The count is raised to at least 10 unless decimals cover the trailing zeros. Example "-12.50",
  // decimals 2: stored 4, trailingZeros 1, 2 > 1, so the count stays 4. With decimals 0 the count
  // is 3, raised to 10.
  int minimum = 10;
  if (point && decimals > trailingZeros) {
    minimum = 0;
    trailingZeros = 0;
  }
  int n = stored - trailingZeros;
  if (n != 0 && n < minimum) n = minimum;
  n = std::min(n, kNumericKeyMaxDigits);
  // A zero key (no digits) drops the sign bit, so "-0" encodes as 0.
  if (n == 0) {
    dest[kNumericKeyFlags] &= static_cast<uint8_t>(~kNumericKeySignBit);
  } else {
    dest[kNumericKeyFlags] |= static_cast<uint8_t>(n << 2);
  }
}

void DoubleToNumericKey(uint8_t* dest, int decimals, double value) {
  decimals = std::clamp(decimals, 0, 50);
  // Room for any double in fixed-point form (309 integer digits and the
  // decimals), so that large values keep their magnitude.
  const std::string text = zl::data::FormatFixedC(value, decimals);
  // The formatted text is cut to 399 characters before encoding.
  StrToNumericKey(dest, text.c_str(), std::min(static_cast<int>(text.size()), 399), decimals);
}

// Returns the difference of the first unequal bytes, or 0; 8-byte words only locate the block
// holding that byte, and memcpy avoids unaligned loads.
int CompareBytes(const uint8_t* a, const uint8_t* b, int length) {
  // Eight bytes at a time up to the eight that hold the first difference.
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t x = 0, y = 0;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  for (; i < length; ++i)
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  return 0;
}

// Unequal signs decide at once. A zero key's exponent counts as 0, below any stored exponent,
// which is clamped to at least 1. Equal exponents compare digit bytes over the longer count, with
// the operands swapped for negatives. Example: -5 against -12: s is -1, ea < eb, so 1 is returned.
int CompareNumericKeys(const uint8_t* a, const uint8_t* b, int /*length*/) {
  const bool negA = (a[kNumericKeyFlags] & kNumericKeySignBit) != 0;
  const bool negB = (b[kNumericKeyFlags] & kNumericKeySignBit) != 0;
  const int s = negA ? -1 : 1;
  if (negA != negB) return s;
  const int countA = (a[kNumericKeyFlags] >> 2) & 0x1F;
  const int countB = (b[kNumericKeyFlags] >> 2) & 0x1F;
  const int ea = countA != 0 ? a[kNumericKeyExponent] : 0;
  const int eb = countB != 0 ? b[kNumericKeyExponent] : 0;
  if (ea == eb) {
    const int n = std::min(std::max(countA, countB), kNumericKeyMaxDigits);
    const int bytes = (n + 1) / 2;
    return negA ? CompareBytes(b + kNumericKeyDigits, a + kNumericKeyDigits, bytes)
                : CompareBytes(a + kNumericKeyDigits, b + kNumericKeyDigits, bytes);
  }
  return ea < eb ? -s : s;
}

// An unordered pair, such as one involving NaN, returns 0.
int CompareDoubles(const uint8_t* a, const uint8_t* b, int /*length*/) {
  const double x = GetLEDouble(a), y = GetLEDouble(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Descending order swaps the operands, as the two below do.
int CompareBytesDescending(const uint8_t* a, const uint8_t* b, int length) {
  return CompareBytes(b, a, length);
}

int CompareNumericKeysDescending(const uint8_t* a, const uint8_t* b, int length) {
  return CompareNumericKeys(b, a, length);
}

int CompareDoublesDescending(const uint8_t* a, const uint8_t* b, int length) {
  return CompareDoubles(b, a, length);
}

uint16_t StrLenP(const char* text) { return static_cast<uint16_t>(std::strlen(text)); }

// Stops at a NUL or at max, whichever comes first, so text need not be terminated within max.
std::string PCharToStr(const char* text, size_t max) {
  size_t n = 0;
  while (n < max && text[n] != '\0') ++n;
  return std::string(text, n);
}

// dest must hold s.size() + 1 bytes.
void StrToPChar(char* dest, std::string_view s) {
  std::memcpy(dest, s.data(), s.size());
  dest[s.size()] = '\0';
}

std::string PadZeroNumber(int64_t value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return s;
}

void ReverseBytes(uint8_t* block, size_t n) { std::reverse(block, block + n); }

// Swaps two adjacent spans with three reversals: "ABCde", first 3, second 2 gives "CBAed", then
// "deABC". An empty span leaves the block as it is.
void RotateBlock(uint8_t* block, size_t first, size_t second) {
  if (first == 0 || second == 0) return;
  ReverseBytes(block, first);
  ReverseBytes(block + first, second);
  ReverseBytes(block, first + second);
}

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Keeps the first character as is, even a non-letter. Later letters add their code unless it is
// '0' or repeats the previous code, and non-letters are skipped without resetting it. Unfilled
// places stay '0', so empty text gives "0000".
std::string SoundexCode(std::string_view text) {
  // Codes of the letters A to Z.
  static constexpr char kCodes[] = "01230120022455012623010202";
  const std::string s = UpperAscii(text.substr(0, std::min<size_t>(text.size(), 100)));
  std::string result(4, '0');
  if (s.empty()) return result;
  result[0] = s[0];
  size_t filled = 1;
  char previous = IsUpperLetter(s[0]) ? kCodes[s[0] - 'A'] : '0';
  for (size_t i = 1; i < s.size() && filled < 4; ++i) {
    if (!IsUpperLetter(s[i])) continue;
    const char code = kCodes[s[i] - 'A'];
    if (code != previous) {
      if (code != '0') result[filled++] = code;
      previous = code;
    }
  }
  return result;
}

TPoolList::~TPoolList() {
  while (newest != nullptr) ListRemove(*this);
}

// A circular doubly linked list: newest->next is the oldest node. The list takes ownership, and
// the node goes after newest and becomes newest.
void ListInsert(TPoolList& list, std::unique_ptr<TPoolNode> owned) {
  TPoolNode* node = owned.release();
  if (list.newest == nullptr) {
    node->next = node->prev = node;
  } else {
    TPoolNode* newest = list.newest;
    node->prev = newest;
    node->next = newest->next;
    newest->next->prev = node;
    newest->next = node;
  }
  list.newest = node;
}

// Removes the newest node and hands ownership back; its predecessor becomes newest, and an empty
// list gives nullptr.
std::unique_ptr<TPoolNode> ListRemove(TPoolList& list) {
  TPoolNode* node = list.newest;
  if (node == nullptr) return nullptr;
  if (node->next == node) {
    list.newest = nullptr;
  } else {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    list.newest = node->prev;
  }
  node->next = node->prev = nullptr;
  return std::unique_ptr<TPoolNode>(node);
}

// Walks oldest to newest: a null node starts at the oldest, and the walk ends after newest.
TPoolNode* ListNext(const TPoolList& list, const TPoolNode* node) {
  if (list.newest == nullptr) return nullptr;
  if (node == nullptr) return list.newest->next;
  if (node == list.newest) return nullptr;
  return node->next;
}

// The recorded size is n + 10. Allocation fails when that total is not below the engine's free
// memory or exceeds 0xFFFF. The payload lives until its node leaves the list.
uint8_t* PoolAlloc(TPoolList& list, uint16_t n) {
  const int64_t total = int64_t{n} + 10;
  if (Engine().FreeMemory <= total || total > 0xFFFF) return nullptr;
  auto node = std::make_unique<TPoolNode>();
  node->payload = std::make_unique<uint8_t[]>(n);  // value-initialised: zero-filled
  node->size = static_cast<uint16_t>(total);
  uint8_t* payload = node->payload.get();
  ListInsert(list, std::move(node));
  return payload;
}

}  // namespace zl::storage
