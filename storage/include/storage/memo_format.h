// Layout of memo files: DBT with fixed 512-byte blocks (memo type 0x83), DBT
// with block headers (0x8B, 0x8C) and FPT (0xF5, big-endian numbers).
// Block n starts at file offset n * block size; block 0 is the file header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zl::storage::memo {

// ---- Memo types (the table's version byte) ----
inline constexpr uint8_t kTypeDb3 = 0x83;           // DBT, fixed blocks, text ended by 0x1A
inline constexpr uint8_t kTypeDb4 = 0x8B;           // DBT with block headers
inline constexpr uint8_t kTypeLevel7 = 0x8C;        // DBT with block headers
inline constexpr uint8_t kTypeFox = 0xF5;           // FPT
inline constexpr uint8_t kTypeFoxDb2Style = 0x30;   // another FPT version byte
inline constexpr uint8_t kDefaultType = kTypeDb4;   // for tables of any other version
inline constexpr uint16_t kDefaultBlockSize = 512;  // also when a header gives 0
inline constexpr uint16_t kDb3BlockSize = 512;      // the only size of 0x83 files

// ---- DBT 0x83 header (block 0, 512 bytes) ----
inline constexpr size_t kDb3NextFree = 0;       // 4: next free block, LE32
inline constexpr size_t kDb3HeaderSize = 512;   // the rest is zero
inline constexpr size_t kDb3NewFileSize = 513;  // a new file: header and one 0x1A
inline constexpr uint8_t kDb3EndOfText = 0x1A;  // ends the text of a 0x83 memo

// ---- DBT 0x8B/0x8C header (24 bytes at creation) ----
inline constexpr size_t kDb4NextFree = 0;  // 4: next free block (head of the free chain), LE32
inline constexpr size_t kDb4BaseName = 8;  // 8: table base name, zero-padded
inline constexpr size_t kDb4BaseNameSize = 8;
inline constexpr size_t kDb4Version = 18;    // 2: kDb4VersionValue, LE16
inline constexpr size_t kDb4BlockSize = 20;  // 2: block size in bytes, LE16
inline constexpr size_t kDb4HeaderSize = 24;
inline constexpr uint16_t kDb4VersionValue = 0x0102;

// ---- Block header of a 0x8B/0x8C memo (8 bytes, then the text) ----
inline constexpr size_t kDb4MemoMark = 0;    // 2: kDb4UsedMark, LE16
inline constexpr size_t kDb4MemoOffset = 2;  // 2: header length (8), LE16
inline constexpr size_t kDb4MemoLength = 4;  // 4: text length + 8, LE32
inline constexpr uint16_t kDb4UsedMark = 0xFFFF;

// ---- Free run of blocks in a 0x8B/0x8C file (first 8 bytes of its first block) ----
inline constexpr size_t kFreeNext = 0;    // 4: next free run, LE32
inline constexpr size_t kFreeBlocks = 4;  // 4: run length in blocks, LE32
// Steps of a free-chain walk before the memo goes to the file end.
inline constexpr int kMaxFreeChainSteps = 100;

// ---- FPT header (block 0, 512 bytes) ----
inline constexpr size_t kFoxNextFree = 0;   // 4: next free block, BE32
inline constexpr size_t kFoxBlockSize = 6;  // 2: block size in bytes, BE16
inline constexpr size_t kFoxHeaderSize = 512;

// ---- Block header of an FPT memo (8 bytes, then the data) ----
inline constexpr size_t kFoxMemoType = 0;    // 4: kFoxTypeText, BE32
inline constexpr size_t kFoxMemoLength = 4;  // 4: data length, BE32
inline constexpr uint32_t kFoxTypeText = 1;

// Size of the block header of the headed forms (0x8B, 0x8C, FPT).
inline constexpr size_t kMemoHeaderSize = 8;

}  // namespace zl::storage::memo
