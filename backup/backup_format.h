// Layout and constants of the backup archive (extension "zbq").
//
// Every integer is 32-bit little-endian; strings are raw ANSI bytes without a
// terminator. The records follow one another; offsets are relative to the
// start of the record they belong to.
//
//   archive   := header entry* end
//   header    := title length (4), title (n), total bytes (4), file count (4)
//   entry     := name length L (4, > 0), name (L), file date (4), body
//              | volume change (in place of an entry)
//   body      := magic "EC2\0" (4), block*, 0 (4)
//   block     := n (4, signed), |n| bytes: n > 0 one complete zlib stream of
//                at most one chunk, n < 0 the chunk stored raw
//   end       := name length 0 (4)
//
// A volume change is an entry whose name is "NEXT:DISK" plus three digits; the
// next volume file carries those digits as its extension and begins with the
// continuation of the interrupted body (magic, blocks, 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zl::backup::format {

// --- header -------------------------------------------------------------
// offset 0, size 4: length of the backup title.
inline constexpr std::size_t kHeaderTitleLengthOffset = 0;
// offset 4, size title length: the title bytes.
inline constexpr std::size_t kHeaderTitleOffset = 4;
// offset 4 + title length, size 4: total bytes of all files (the file-list
// entry included); saturates at 0xFFFFFFFF.
// offset 8 + title length, size 4: number of file entries, the file-list entry
// not counted.
inline constexpr std::size_t kHeaderFixedSize = 12;

// --- file entry ---------------------------------------------------------
// offset 0, size 4: name length L (0 ends the archive, negative is skipped).
// offset 4, size L: the name (full path in lower case, "FILE:LIST", or a
// volume change).
// offset 4 + L, size 4: packed date and time of the file (see PackFileDate).
// offset 8 + L: the body.
inline constexpr std::size_t kEntryFixedSize = 8;
// Longest name the writer stores and the reader accepts.
inline constexpr std::int32_t kMaxNameLength = 4096;

// --- body ---------------------------------------------------------------
// offset 0, size 4: the magic "EC2" and a zero byte.
inline constexpr char kBodyMagic[4] = {'E', 'C', '2', '\0'};
inline constexpr std::size_t kBodyMagicSize = 4;
// Then blocks: offset 0, size 4: signed length n; offset 4, size |n|: data.
inline constexpr std::size_t kBlockHeaderSize = 4;
// Largest chunk of file bytes per block, and largest block payload.
inline constexpr std::size_t kChunkSize = 16384;
// A block length of 0 ends the body.
inline constexpr std::int32_t kEndOfBody = 0;

// --- volumes ------------------------------------------------------------
// Name of a volume change: this prefix and three digits ("NEXT:DISK001").
inline constexpr std::string_view kVolumeChangePrefix = "NEXT:DISK";
inline constexpr std::size_t kVolumeChangeNameLength = 12;
// Highest volume number that three digits can name.
inline constexpr int kMaxVolume = 999;
// A volume is closed once its position reaches MaxSize minus this reserve,
// which leaves room for one more block, the end of the body and a volume
// change.
inline constexpr std::uint32_t kVolumeReserve = 16484;
// Smallest MaxSize (other than 0) with which every volume holds at least one
// block after the body magic that begins it.
inline constexpr std::uint32_t kMinVolumeSize = kVolumeReserve + kBodyMagicSize + 1;

// --- file list ----------------------------------------------------------
// Entry name of the list of archived files stored first when asked for.
inline constexpr std::string_view kFileListName = "FILE:LIST";
// Prefix of the temporary file that holds the list while the backup runs.
inline constexpr std::string_view kFileListTempPrefix = "FID";

// Archive name that stands for the caller's streams instead of a file.
inline constexpr std::string_view kStreamArchiveName = ":STREAM";

// --- little-endian helpers ------------------------------------------------

// Stores v at p as 4 little-endian bytes.
inline void PutU32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Reads 4 little-endian bytes at p.
inline std::uint32_t GetU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Reads 4 little-endian bytes at p as a signed value (two's complement).
inline std::int32_t GetI32(const unsigned char* p) { return static_cast<std::int32_t>(GetU32(p)); }

}  // namespace zl::backup::format
