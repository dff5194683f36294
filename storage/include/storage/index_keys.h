// Index key encodings and the low-level helpers that the index unit and the
// expression engine share: the packed-decimal numeric key, the key
// comparators, a few text and byte-block routines, the soundex code, a
// circular list and the pooled block allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zl::storage {

// ---- NumericKey: 12 bytes of packed decimal, value 0.d1 d2 ... x 10^(e - 52) ----

// Size of a numeric key.
inline constexpr size_t kNumericKeyLength = 12;
// Offset 0, 1 byte: exponent byte e, 52 plus the number of integer digits.
inline constexpr size_t kNumericKeyExponent = 0;
// Offset 1, 1 byte: bit 7 sign (1 = negative), bits 6..2 digit count (0 to
// 20), bits 1..0 always 01.
inline constexpr size_t kNumericKeyFlags = 1;
// Offset 2, 10 bytes: up to 20 BCD digits, first digit in the high nibble.
inline constexpr size_t kNumericKeyDigits = 2;
// Exponent byte of the value 0.d1... x 10^0.
inline constexpr uint8_t kNumericKeyBias = 0x34;
// Most digits a key keeps.
inline constexpr int kNumericKeyMaxDigits = 20;
inline constexpr uint8_t kNumericKeySignBit = 0x80;
inline constexpr uint8_t kNumericKeyLowBits = 0x01;

// Builds the 12-byte key of a numeric text of `length` characters; `decimals`
// is the number of decimals of the value's type.
void StrToNumericKey(uint8_t* dest, const char* text, int length, int decimals);
// Builds the key of a double written as fixed-point text with `decimals`
// decimals.
void DoubleToNumericKey(uint8_t* dest, int decimals, double value);

// ---- Key comparators: negative, 0 or positive ----

// A key comparator: two keys and the key length in bytes.
using TKeyCompare = int (*)(const uint8_t* a, const uint8_t* b, int length);

// Unsigned bytes; the difference of the first differing bytes (a minus b).
int CompareBytes(const uint8_t* a, const uint8_t* b, int length);
// Two NumericKey values by value (the length is ignored).
int CompareNumericKeys(const uint8_t* a, const uint8_t* b, int length);
// Two little-endian doubles: -1, 0 or 1.
int CompareDoubles(const uint8_t* a, const uint8_t* b, int length);
// The same with the two keys swapped, for descending tags.
int CompareBytesDescending(const uint8_t* a, const uint8_t* b, int length);
int CompareNumericKeysDescending(const uint8_t* a, const uint8_t* b, int length);
int CompareDoublesDescending(const uint8_t* a, const uint8_t* b, int length);

// ---- Text and byte helpers ----

// Length of a NUL-terminated text (16-bit).
uint16_t StrLenP(const char* text);
// At most `max` characters of a text, stopping at NUL.
std::string PCharToStr(const char* text, size_t max);
// Copies the bytes of a string and a NUL to dest (which must hold size + 1).
void StrToPChar(char* dest, std::string_view s);
// Decimal text of an integer with '0' added in front up to `width` characters.
std::string PadZeroNumber(int64_t value, int width);
// Reverses n bytes in place.
void ReverseBytes(uint8_t* block, size_t n);
// Exchanges the first `first` bytes of a block with the `second` bytes that
// follow them (three reversals); nothing happens when either length is 0.
void RotateBlock(uint8_t* block, size_t first, size_t second);
// 'A' to 'Z'.
bool IsUpperLetter(char c);
// Only 'a' to 'z' change.
std::string UpperAscii(std::string_view s);
// The four-character soundex code of a text.
std::string SoundexCode(std::string_view text);

// ---- Circular list and pooled blocks ----

// One block of a circular list: the ring links and the payload.
struct TPoolNode {
  TPoolNode* next = nullptr;
  TPoolNode* prev = nullptr;
  uint16_t size = 0;                   // payload + 10, as the block header records it
  std::unique_ptr<uint8_t[]> payload;  // zero-filled at allocation
};

// A circular list: the newest node, or nullptr when empty. It owns its
// nodes; destroying the list frees them all. Not copyable.
class TPoolList {
 public:
  TPoolList() = default;
  ~TPoolList();
  TPoolList(const TPoolList&) = delete;
  TPoolList& operator=(const TPoolList&) = delete;

  TPoolNode* newest = nullptr;
};

// Links a node into the list as its newest node.
void ListInsert(TPoolList& list, std::unique_ptr<TPoolNode> node);
// Unlinks and returns the newest node (nullptr for an empty list).
std::unique_ptr<TPoolNode> ListRemove(TPoolList& list);
// The oldest node for nullptr, nullptr after the newest, else the next node.
TPoolNode* ListNext(const TPoolList& list, const TPoolNode* node);
// A zero-filled payload of n bytes in a new newest node; nullptr (nothing
// changed) when the engine's free-memory figure is not above n + 10.
uint8_t* PoolAlloc(TPoolList& list, uint16_t n);

}  // namespace zl::storage
