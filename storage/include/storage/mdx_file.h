// The MDX index file format: the file header with its tag table and tag-name
// tree, tag headers and B-tree nodes; creating a file's header, adding tag
// table entries, listing the tags, the checks a reader makes when it opens a
// file, the in-memory tag record and the per-area index state, and a checker
// of a tag's tree. Layout constants live in mdx_format.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/file.h"
#include "storage/bytes.h"
#include "storage/index_keys.h"
#include "storage/mdx_format.h"

namespace zl::storage {

// A compiled xBase expression (the expression unit defines it).
struct TCompiledExpression;
// The chain of nodes from a tag's root to its current leaf (the search unit
// defines it).
struct TPathStack;

// What a tag is made from: name (at most 10 characters), key expression and
// FOR condition (at most 220 characters each; an empty FOR means none),
// direction and uniqueness. An array of them ends with an empty name.
struct TTagDescriptor {
  std::string Name;
  std::string KeyExpression;
  std::string ForExpression;
  bool Descending = false;
  bool Unique = false;
};

// Copies of the nodes of one open index file as its handle last read or
// wrote them, so that a node is read from the file again only when another
// handle may have changed it. The owner enables them only while no other
// process may write the file unnoticed: the file is open exclusively, or
// the work area is logged in to the index's semaphore (watched), whose
// change counter shows every other writer's change (the copies are then
// dropped). At most kNodeCacheNodes nodes are kept; the least recently used
// goes first.
class TNodeCache {
 public:
  static constexpr size_t kNodeCacheNodes = 4096;

  // Whether nodes are kept, and whether only the semaphore's change counter
  // keeps them current; either way every copy is dropped.
  void SetEnabled(bool enabled, bool watched = false);
  bool Watched() const { return watched_; }
  // The copy of the node at `page`, nullptr when there is none.
  const uint8_t* Find(int32_t page);
  // Keeps a copy of the node at `page`, just read from or written to the
  // file (nothing when not enabled).
  void Keep(int32_t page, const uint8_t* node);
  // Drops the copies of the nodes that bytes written at [offset, offset +
  // size) overlap.
  void Forget(uint64_t offset, uint64_t size);
  // Drops every copy.
  void Clear();

 private:
  struct Slot {
    int32_t Page = 0;
    bool Recent = false;  // used since the clock hand last passed
    std::array<uint8_t, mdx::kNodeSize> Node;
  };
  // Drops the copy of the node at `page`; its slot is free for another.
  void Drop(int32_t page);

  // The slot of the copy of `page` + 1; 0 when there is none.
  uint32_t SlotOf(int32_t page) const {
    return page >= 0 && static_cast<size_t>(page) < where_.size()
               ? where_[static_cast<size_t>(page)]
               : 0;
  }

  bool enabled_ = false;
  bool watched_ = false;
  std::vector<Slot> slots_;
  // By page: its copy's slot + 1, 0 for none. Pages are those of nodes read
  // from or written to the file, so the list is as long as the file's
  // pages at most (4 bytes for 512 of file).
  std::vector<uint32_t> where_;
  size_t kept_ = 0;             // copies held
  std::vector<uint32_t> free_;  // slots of dropped copies
  size_t hand_ = 0;             // the clock hand over full slots
};

// One open tag of an index file. Not copyable; the compiled expressions are
// freed through the parser driver when the record goes.
struct TIndexTag {
  int TagNumber = 0;                                  // number in the file's tag table (1..47)
  zl::os::File* File = nullptr;                       // the area's index file (not owned)
  TNodeCache* Nodes = nullptr;                        // that file's node copies (not owned)
  std::array<uint8_t, mdx::kTagHeaderKept> Header{};  // first bytes of the tag header
  TKeyCompare Compare = nullptr;                      // by key type and direction
  bool KeyIsChar = false;
  bool Bof = false;
  bool Eof = false;
  bool Soundex = false;
  bool Descending = false;
  bool AnchorChanged = false;  // the tag header must be written back
  // The tag header as the file holds it, as this handle last read or wrote
  // it; known only after such a read or write.
  std::array<uint8_t, mdx::kTagHeaderKept> FileHeader{};
  bool FileHeaderKnown = false;
  std::array<uint8_t, mdx::kMaxKeyLength + 1> CurrentKey{};  // key last positioned on
  std::array<uint8_t, mdx::kNodeSize> Node{};                // current node
  // The current node is the leaf level of the path stack, which this tag
  // stamps, rather than Node: a step along a leaf copies no node. The path
  // stack gives the tag its copy before the leaf level changes (see
  // TPathStack::DetachStamp in index_nav.h).
  bool NodeOnPath = false;
  int32_t NodePage = 0;
  int EntryIndex = 0;
  TPathStack* Path = nullptr;  // the controlling tag's path (not owned)
  TCompiledExpression* KeyExpression = nullptr;
  TCompiledExpression* ForExpression = nullptr;

  TIndexTag() = default;
  ~TIndexTag();
  TIndexTag(const TIndexTag&) = delete;
  TIndexTag& operator=(const TIndexTag&) = delete;

  // Fields of the tag header (inline: the search reads them at every key).
  char KeyType() const { return static_cast<char>(Header[mdx::kTagKeyType]); }
  int KeyLength() const { return GetLE16(&Header[mdx::kTagKeyLength]); }
  int ItemLength() const { return GetLE16(&Header[mdx::kTagItemLength]); }
  int MaxKeys() const { return GetLE16(&Header[mdx::kTagMaxKeys]); }
  int32_t RootPage() const { return static_cast<int32_t>(GetLE32(&Header[mdx::kTagRoot])); }
  bool Unique() const { return Header[mdx::kTagUnique] != 0; }
};

// An open index file: its name, handle, the 2048-byte header buffer with
// the flag that marks it for writing, and the copies of its nodes.
struct TIndexFile {
  std::string Name;
  zl::os::File File;
  std::vector<uint8_t> Header;  // empty until allocated
  bool HeaderChanged = false;
  TNodeCache Nodes;
};

// The index state of one work area. Not copyable.
struct TIndexArea {
  // Open tags by slot (1..47, index 0 unused); slot 1 holds the controlling
  // tag while an index order is active.
  std::array<std::unique_ptr<TIndexTag>, mdx::kMaxTags + 1> Tags;
  bool NaturalOrder = false;  // navigation by record number, index still maintained
  TIndexFile Index;
  // Position before the first key: a node whose first word is -1.
  std::array<uint8_t, 104> EmptyNode{};

  TIndexArea();
  TIndexArea(const TIndexArea&) = delete;
  TIndexArea& operator=(const TIndexArea&) = delete;
};

// ---- Errors ----

// The index unit's error routine for open failures: records the error and,
// when the engine's errors-on switch is off, raises EStorageError with its
// full text, so that these failures are never silent.
void IndexError(uint16_t code, const std::string& context);

// ---- File header and tag table ----

// Fills a 2048-byte buffer with a fresh header for the index file `fileName`
// (directory and extension are dropped; the name keeps 15 characters),
// dated today.
void FillMdxHeader(uint8_t* header, std::string_view fileName);
// Allocates the header buffer of `index` (error 217 " to allocate index
// header buffer [" + operation + "]" when memory is short), then reads the
// first 2048 bytes of `fileName` when it exists, or creates the file with
// `mode` and writes a fresh header. The file stays open in `index`.
bool CreateMdxHeader(TIndexFile& index, const std::string& fileName, int mode,
                     const std::string& operation);
// Writes the header buffer when it is marked changed; clears the mark.
bool WriteMdxHeader(TIndexFile& index);

// Tags in use (header offset 28).
int TagCount(const uint8_t* header);
// Offset of tag table entry i (0..47) in the header.
constexpr size_t TagEntryOffset(int i) { return mdx::kTagTable + mdx::kTagEntrySize * i; }
// Name of tag table entry i (up to its NUL).
std::string TagEntryName(const uint8_t* header, int i);
// Page of the tag header of entry i.
int32_t TagHeaderPage(const uint8_t* header, int i);
// A tag name as stored: trimmed, cut to 10 characters, upper case.
std::string StoredTagName(std::string_view name);
// Number (1..count) of the tag with this stored name, 0 when none.
int FindTagEntry(const uint8_t* header, std::string_view storedName);
// Adds an entry for a tag after removing an entry with the same name; false
// (nothing changed) when all 47 entries are in use.
bool AddTagEntry(uint8_t* header, int32_t headerPage, std::string_view storedName, char keyType);
// Rebuilds the search tree of the tag names (left, right, back numbers).
void RebuildNameTree(uint8_t* header);

// ---- Tag headers ----

// Sets the key type, key length, item length, keys per node and date flag
// of a tag header.
void SetKeyLayout(uint8_t* tagHeader, char keyType, int keyLength);
// The key and FOR texts of a tag header.
std::string TagKeyExpression(const uint8_t* tagHeader);
std::string TagForExpression(const uint8_t* tagHeader);
// Reads the kept bytes of the header of tag `tag` (1..count) of an open
// index file; false when they cannot be read completely.
bool ReadTagHeader(TIndexFile& index, int tag, uint8_t* tagHeader);

// ---- Nodes ----

// Number of keys of a node.
inline int NodeKeyCount(const uint8_t* node) {
  return static_cast<int16_t>(node[mdx::kNodeKeyCount] | (node[mdx::kNodeKeyCount + 1] << 8));
}
// Entry i of a node (0..n; entry n holds only the trailing page).
inline uint8_t* NodeEntry(uint8_t* node, int i, int itemLength) {
  return node + mdx::kNodeEntries + static_cast<size_t>(i) * itemLength;
}
inline const uint8_t* NodeEntry(const uint8_t* node, int i, int itemLength) {
  return node + mdx::kNodeEntries + static_cast<size_t>(i) * itemLength;
}
// The number (child page or record) of entry i; for i = n the trailing page.
inline int32_t NodeNumber(const uint8_t* node, int i, int itemLength) {
  return static_cast<int32_t>(GetLE32(NodeEntry(node, i, itemLength) + mdx::kEntryNumber));
}
// True for a leaf: the 4 bytes after the last entry are 0.
inline bool NodeIsLeaf(const uint8_t* node, int itemLength) {
  return NodeNumber(node, NodeKeyCount(node), itemLength) == 0;
}
// Reads `size` bytes at page `page`; false when they cannot all be read.
bool ReadPage(zl::os::File& file, int32_t page, uint8_t* buffer, size_t size);
// The page that a block appended now would get (file size / 512, rounded
// up to whole nodes); -1 when the size cannot be read.
int32_t AppendPage(zl::os::File& file);

// ---- Listing ----

// Two lines per tag: name + ",T," or ",F," (descending) + "T," or "F,"
// (unique) + key expression, then the FOR condition (empty when none).
// False when a tag header cannot be read.
bool MdxTagListing(TIndexFile& index, std::vector<std::string>& lines);

// ---- Opening ----

// Turns an expression text into the form a reader compiles: outside quotes
// blanks and tabs are removed and letters upper-cased; single and double
// quotes both become double quotes; text inside quotes stays as written.
std::string NormalizeExpression(std::string_view text);
// Opens an index file with `mode` and reads its header: the file must open,
// be at least 3072 bytes long and its 2048-byte header must read completely
// (errors through IndexError; error 222 for a file too short). On failure
// the file is closed and the header freed.
bool OpenMdxFile(TIndexFile& index, const std::string& fileName, int mode);
// The text of error 222 for an index file: its key expression does not
// compile or its structure is damaged.
std::string CorruptIndexText(const std::string& fileName);
// Checks that a tag header's layout fits key type `keyType` and a file of
// `fileSize` bytes, so that nothing read by it lies past a buffer: the key
// length (12 for 'N' and 'F', 8 for 'D', 1 to 100 for 'C'), the item length
// (key length + 4 rounded up to 4), the keys per node (1 up to what a node
// holds), the root page (a whole node after the file header) and the free
// page (0 or inside the file). Returns what is wrong, empty when it fits.
std::string CheckTagHeader(const uint8_t* tagHeader, char keyType, uint64_t fileSize);

// ---- Checking a tag's tree ----

// What CheckTagTree found.
struct TTreeCheck {
  std::string Error;             // empty when the tree is valid
  int64_t Keys = 0;              // keys in the leaves
  int Nodes = 0;                 // nodes visited
  int MaxDepth = 0;              // longest path, the root counting 1
  std::vector<int32_t> Records;  // record numbers of the leaves, in key order
  std::string KeyBytes;          // their keys, key length bytes each
  bool ok() const { return Error.empty(); }
};

// Checks the tree of a tag: the tag header's layout fields agree with its
// key type and length; every node lies in the file and holds 0..max keys;
// each separator is at least every key of its subtree and below no key of
// the subtrees to its right; leaf keys come in order (equal keys by
// ascending record number, none equal in a unique tag); no page is reached
// twice. `compare` orders the keys (the tag's comparator); `recordCount`,
// when not negative, bounds the record numbers. Without
// `equalKeysByRecord`, equal keys may come in any record order (files of
// other programs keep the newest first).
TTreeCheck CheckTagTree(zl::os::File& file, const uint8_t* tagHeader, TKeyCompare compare,
                        int32_t recordCount = -1, bool equalKeysByRecord = true);

}  // namespace zl::storage
