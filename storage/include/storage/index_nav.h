// Search and navigation in a tag's B-tree: reading and writing nodes, the
// descent from the root to a key, stepping to the next and previous key
// across leaves, the first and last key, Find, and putting the controlling
// tag back on the current record. Positions are (node page, entry) of a
// leaf; navigation returns record numbers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/mdx_file.h"
#include "storage/mdx_format.h"

namespace zl::storage {

// One node on the path from a tag's root to its current leaf: its page, a
// copy of the node and the entry the path goes through.
struct TPathLevel {
  // A level whose node is all zero.
  TPathLevel() : Node{} {}
  // A level whose node its maker fills at once: nothing is cleared first.
  struct Unfilled {};
  explicit TPathLevel(Unfilled) {}

  int32_t Page = 0;
  std::array<uint8_t, mdx::kNodeSize> Node;
  int Entry = 0;
};

// The chain of nodes from the root to the current leaf, shared by every tag
// of the process. The stamp names the tag that last used it; another tag
// finds its position again from its current key.
struct TPathStack {
  std::vector<TPathLevel> Levels;
  // The levels of the stamped tag's previous path, kept while a new descent
  // of the same tag reads its nodes (the root and upper nodes come from
  // here instead of the file).
  std::vector<TPathLevel> Previous;
  TIndexTag* Stamp = nullptr;

  // Gives the stamped tag its own copy of its current node when it reads it
  // from the leaf level (TIndexTag::NodeOnPath); called before the levels
  // change.
  void DetachStamp() {
    if (Stamp == nullptr || !Stamp->NodeOnPath) return;
    Stamp->NodeOnPath = false;
    if (!Levels.empty()) Stamp->Node = Levels.back().Node;
  }

  // Forgets every copy (another tag, a closed tag, or a change by another
  // process).
  void Drop() {
    DetachStamp();
    Levels.clear();
    Previous.clear();
    Stamp = nullptr;
  }
};

// Process-wide state of the search: the path stack, the result of the last
// node search, whether several processes may share the indexes, and the
// positioning used while a key is inserted.
struct TIndexNavState {
  TPathStack Path;
  // Entry index found by the last node search (0 or more), -1 for a key
  // below the node's first key, -2 for a key above its last key.
  int SearchResult = 0;
  // Set while a key is being inserted: a seek past a leaf's last key stays
  // on the entry after it instead of stepping to the next leaf.
  bool PositioningForInsert = false;
};

// Lets a caller see whether the work it watches recorded an error: clears
// LastError for the watch and, when the work recorded none, puts the
// earlier error back afterwards.
class ErrorWatch {
 public:
  ErrorWatch();
  ~ErrorWatch();
  ErrorWatch(const ErrorWatch&) = delete;
  ErrorWatch& operator=(const ErrorWatch&) = delete;
  bool Failed() const;

 private:
  uint16_t before_;
};

// The one state object of the search.
TIndexNavState& IndexNav();
// Empties the path stack and restores the start-up values (tests).
void ResetIndexNav();

// " [tag: <name>]" of a tag of the current area's index.
std::string TagContextOf(const TIndexTag& tag);

// ---- Nodes ----

// Reads page `page` of the tag's file into `buffer` (1024 bytes), from the
// path stack's copy when the page is on it (or on the tag's previous path).
// Reports "Error reading index file: " with the system code, and error 222
// for a node whose key count is negative or above the tag's keys per node
// (the tag is then past its end); false then.
bool SeekAndRead(TIndexTag& tag, int32_t page, uint8_t* buffer);
// Writes a node (clearing its changed word) and refreshes its copies on the
// path stack. Reports "Error writing index file: "; false then.
bool SeekAndWrite(TIndexTag& tag, int32_t page, uint8_t* buffer);
// Makes a page the tag's current node (entry 0); page -1 is the area's
// empty node, page 0 is error 254.
bool GetNode(TIndexTag& tag, int32_t page);

// True when another process changed the index since this process last
// looked: the tag headers are read again and positions are dropped.
bool SemaphoreChanged();

// ---- Positions ----

// Positions the tag on the first key not below `key` compared over
// `length` bytes (numeric and date keys compare by value). Clears BOF and
// EOF; past the last key the tag is at EOF. True when the key at the
// position equals `key` over `length`. Sets the found flag.
bool SeekKey(TIndexTag& tag, const uint8_t* key, int length);
// Makes the entry on top of the path stack the tag's position, after a
// change that left the path leading to it (BOF and EOF cleared, found set).
void TakePathPosition(TIndexTag& tag);
// Record number at the tag's position (0 when it has none).
int32_t PositionRecord(const TIndexTag& tag);
// Key bytes at the tag's position (nullptr when it has none).
const uint8_t* PositionKey(const TIndexTag& tag);
// True when the key at the tag's position equals `key` over `length`;
// false when the tag has no position.
bool PositionKeyEquals(const TIndexTag& tag, const uint8_t* key, int length);
// First and last key: the record number, or count + 1 with BOF and EOF
// on an empty tag.
int32_t TagFirst(TIndexTag& tag);
int32_t TagLast(TIndexTag& tag);
// Next and previous key: the record number. Past the last key EOF is set
// and the last key's record returned; before the first BOF is set.
int32_t TagNext(TIndexTag& tag);
int32_t TagPrior(TIndexTag& tag);

// ---- On the current record ----

// Evaluates the tag's key of the current record into `key` (key length
// bytes); a record past the end gives blanks (character keys) or zeros.
void CurrentRecordKey(TIndexTag& tag, uint8_t* key);
// True when the current record satisfies the tag's FOR condition (always
// without one).
bool SatisfiesFor(TIndexTag& tag);
// Positions a tag on the current record (SyncIndex of one tag): error 212
// when the record's key is missing. `controlling` puts a tag whose FOR
// condition the record fails at EOF instead of on its last key. False
// after an error.
bool SyncTag(TIndexTag& tag, bool controlling);
// The same for a caller that has the record's key of the tag at hand
// (`key`, as CurrentRecordKey gives it).
bool SyncTag(TIndexTag& tag, bool controlling, const uint8_t* key);
// Puts the controlling tag on the current record; error 212 "Record with
// key: ..." when a record that satisfies the FOR condition has no key.
void SoftSyncIndex();

// ---- Find ----

// The exact switch of Find; both return the previous value.
bool SetExactOn();
bool SetExactOff();
// Seeks the controlling tag for a key text (at most 100 characters):
// character keys match as a prefix unless the exact switch is on, numeric
// keys by value, date keys from a date text. Leaves the table on the first
// visible record found, or past the last record with found false.
bool Find(std::string_view text);

}  // namespace zl::storage
