// Layout of MDX production index files: a 2048-byte file header with the tag
// table, then 1024-byte tag headers and B-tree nodes appended at the end of
// the file. All integers are little-endian. The file is addressed in pages of
// 512 bytes (page p is at offset p * 512); every node and tag header takes
// two consecutive pages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zl::storage::mdx {

// ---- Sizes ----
inline constexpr size_t kPageSize = 512;
inline constexpr size_t kNodeSize = 1024;  // a node or a tag header
inline constexpr uint16_t kPagesPerNode = 2;
inline constexpr size_t kHeaderSize = 2048;  // pages 0 to 3
// First page after the file header: where tag headers and nodes begin.
inline constexpr int32_t kFirstNodePage = kHeaderSize / kPageSize;
// A file smaller than the header and one node cannot hold a tag.
inline constexpr uint64_t kMinOpenSize = kHeaderSize + kNodeSize;

// ---- File header (offset 0, 2048 bytes) ----
inline constexpr size_t kSignature = 0;  // 1: always 2
inline constexpr uint8_t kSignatureValue = 2;
inline constexpr size_t kCreated = 1;  // 3: year - 1900, month, day
inline constexpr size_t kDateSize = 3;
inline constexpr size_t kFileName = 4;  // 16: file name without directory and extension, NUL-ended
inline constexpr size_t kFileNameSize = 16;
inline constexpr size_t kHeaderPagesPerNode = 20;  // 2: pages per node (2)
inline constexpr size_t kHeaderNodeSize = 22;      // 2: node size in bytes (1024)
inline constexpr size_t kProductionFlag = 24;      // 1: production index (1)
inline constexpr size_t kTagSlots = 25;            // 1: number of tag slots, '0' (48)
inline constexpr uint8_t kTagSlotsValue = 48;
inline constexpr size_t kTagEntryLength = 26;  // 2: length of a tag table entry (32)
inline constexpr size_t kTagCount = 28;        // 1: tags in use
inline constexpr size_t kLastPage = 32;        // 4: last page in use
inline constexpr size_t kCreatedCopy = 44;     // 3: copy of the creation date

// ---- Tag table (48 entries of 32 bytes from offset 512) ----
inline constexpr size_t kTagTable = 512;
inline constexpr size_t kTagEntrySize = 32;
// Entry 0 anchors the tag-name tree; entries 1..47 describe the tags.
inline constexpr int kMaxTags = 47;
inline constexpr size_t kEntryHeaderPage = 0;  // 4: page of the tag header
inline constexpr size_t kEntryName = 4;        // 11: tag name, NUL-ended (10 characters at most)
inline constexpr size_t kEntryNameSize = 11;
inline constexpr size_t kMaxTagName = 10;
inline constexpr size_t kEntryLeft = 16;    // 1: tag whose name sorts below (0 = none)
inline constexpr size_t kEntryRight = 17;   // 1: tag whose name sorts equal or above
inline constexpr size_t kEntryBack = 18;    // 1: parent tag (0 for the root)
inline constexpr size_t kEntryMarker = 19;  // 1: always 2
inline constexpr uint8_t kEntryMarkerValue = 2;
inline constexpr size_t kEntryKeyType = 20;  // 1: key type letter

// ---- Tag header (1024 bytes; readers keep the first 983) ----
inline constexpr size_t kTagHeaderKept = 983;
inline constexpr size_t kTagRoot = 0;      // 4: root page of the tag's B-tree
inline constexpr size_t kTagFreePage = 4;  // 4: free page number, 0 for none (written 0)
inline constexpr size_t kTagOptions = 8;   // 1: option bits below
inline constexpr uint8_t kOptionAlways = 0x10;
inline constexpr uint8_t kOptionDescending = 0x08;
inline constexpr uint8_t kOptionUnique = 0x40;
inline constexpr size_t kTagKeyType = 9;          // 1: 'C', 'D', 'N' or 'F'
inline constexpr size_t kTagKeyLength = 12;       // 2: key length in bytes
inline constexpr size_t kTagMaxKeys = 14;         // 2: keys per node, 1012 div item length
inline constexpr size_t kTagDateFlag = 16;        // 2: 1 for key type 'D', else 0
inline constexpr size_t kTagItemLength = 18;      // 2: key length + 4 rounded up to 4
inline constexpr size_t kTagUnique = 23;          // 1: 1 for a unique tag
inline constexpr size_t kTagKeyExpression = 24;   // 221: key expression, NUL-ended
inline constexpr size_t kTagHasFor = 245;         // 1: 1 when the tag has a FOR condition
inline constexpr size_t kTagForSatisfied = 246;   // 1: 1 when a record met it at build time
inline constexpr size_t kTagForExpression = 762;  // 221: FOR condition, NUL-ended
inline constexpr size_t kExpressionSize = 221;
inline constexpr size_t kMaxExpressionLength = 220;

// ---- B-tree node (1024 bytes) ----
inline constexpr size_t kNodeKeyCount = 0;  // 2: number of keys n (signed)
inline constexpr size_t kNodeChanged = 2;   // 2: 0 in the file (in memory: node changed)
inline constexpr size_t kNodeEntries = 8;   // n * item length + 4: entries
// Bytes for the entries and the trailing page (a node holds 1012 div item
// length keys).
inline constexpr size_t kNodeEntryRoom = 1012;
// Each entry: a 4-byte child page (inner node) or record number (leaf),
// then the key padded to the item length. The 4 bytes after the last entry
// hold the rightmost child's page; they are 0 exactly in a leaf.
inline constexpr size_t kEntryNumber = 0;  // 4
inline constexpr size_t kEntryKey = 4;

// ---- Keys ----
inline constexpr int kMaxKeyLength = 100;     // 'C' keys are 1 to 100 bytes
inline constexpr int kNumericKeyLength = 12;  // 'N' and 'F' keys
inline constexpr int kDateKeyLength = 8;      // 'D' keys: a little-endian double

// Item length of a key length: key + 4, rounded up to a multiple of 4.
constexpr int ItemLength(int keyLength) { return (keyLength + 4 + 3) / 4 * 4; }
// Keys per node of an item length.
constexpr int MaxKeys(int itemLength) { return static_cast<int>(kNodeEntryRoom) / itemLength; }

}  // namespace zl::storage::mdx
