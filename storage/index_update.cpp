// Index key maintenance: inserting a key with node splits, removing one
// without merging, writing a changed tag header back, and the driver
// entries that keep every open tag in step with appends and replaces of
// the table.
#include "storage/index_update.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "storage/bytes.h"
#include "storage/engine_errors.h"
#include "storage/index.h"
#include "storage/index_nav.h"
#include "storage/work_areas.h"
#include "work_areas_internal.h"

namespace zl::storage {

namespace {

using TKey = std::array<uint8_t, mdx::kMaxKeyLength + 1>;

// Bytes of the trailing page after a node's last entry.
constexpr size_t kTrailing = 4;

void SetKeyCount(uint8_t* node, int n) {
  PutLE16(node + mdx::kNodeKeyCount, static_cast<uint16_t>(n));
}

// Writes entry i of a node: its number, then the key padded with zeros to
// the item length.
void PutEntry(uint8_t* node, int i, int32_t number, const uint8_t* key, const TIndexTag& tag) {
  uint8_t* entry = NodeEntry(node, i, tag.ItemLength());
  std::memset(entry, 0, static_cast<size_t>(tag.ItemLength()));
  PutLE32(entry + mdx::kEntryNumber, static_cast<uint32_t>(number));
  std::memcpy(entry + mdx::kEntryKey, key, static_cast<size_t>(tag.KeyLength()));
}

void SetNumber(uint8_t* node, int i, int itemLength, int32_t number) {
  PutLE32(NodeEntry(node, i, itemLength) + mdx::kEntryNumber, static_cast<uint32_t>(number));
}

// Inserts an entry at position `pos` of a node holding n entries (the
// entries from `pos` on and the trailing page move up one item); the key
// count is left to the caller, the room must be there.
void InsertAt(uint8_t* node, int n, int pos, int32_t number, const uint8_t* key,
              const TIndexTag& tag) {
  const int itemLength = tag.ItemLength();
  uint8_t* at = NodeEntry(node, pos, itemLength);
  std::memmove(at + itemLength, at, static_cast<size_t>(n - pos) * itemLength + kTrailing);
  PutEntry(node, pos, number, key, tag);
}

// Removes entry `pos` of a node: the entries after it and the trailing page
// move down one item.
void RemoveAt(uint8_t* node, int pos, int itemLength) {
  const int n = NodeKeyCount(node);
  uint8_t* at = NodeEntry(node, pos, itemLength);
  std::memmove(at, at + itemLength, static_cast<size_t>(n - pos - 1) * itemLength + kTrailing);
  std::memset(NodeEntry(node, n - 1, itemLength) + kTrailing, 0, static_cast<size_t>(itemLength));
  SetKeyCount(node, n - 1);
}

// Removes the rightmost child of an inner node: the last entry's child
// takes its place and that entry's key goes.
void RemoveRightmost(uint8_t* node, int itemLength) {
  const int n = NodeKeyCount(node);
  std::memset(NodeEntry(node, n - 1, itemLength) + kTrailing, 0, static_cast<size_t>(itemLength));
  SetKeyCount(node, n - 1);
}

// Sets the seek's insert positioning for the lifetime of the object.
class InsertPositioning {
 public:
  InsertPositioning() : saved_(IndexNav().PositioningForInsert) {
    IndexNav().PositioningForInsert = true;
  }
  ~InsertPositioning() { IndexNav().PositioningForInsert = saved_; }
  InsertPositioning(const InsertPositioning&) = delete;
  InsertPositioning& operator=(const InsertPositioning&) = delete;

 private:
  bool saved_;
};

// Clears the natural-order flag of an area for the lifetime of the object.
class IndexOrderScope {
 public:
  explicit IndexOrderScope(TIndexArea& index) : index_(index), saved_(index.NaturalOrder) {
    index.NaturalOrder = false;
  }
  ~IndexOrderScope() { index_.NaturalOrder = saved_; }
  IndexOrderScope(const IndexOrderScope&) = delete;
  IndexOrderScope& operator=(const IndexOrderScope&) = delete;

 private:
  TIndexArea& index_;
  bool saved_;
};

// The path stack no longer matches the tree after a change: whoever uses
// it next finds its position again from its current key.
void DropPath() { IndexNav().Path.Drop(); }

// The levels of the path a change works on, taken off the path stack
// without copying them and given back when the change is done: emptied,
// the stack dropped, unless the change left them leading to the tag's new
// position (Keep).
class TakenPath {
 public:
  TakenPath() {
    IndexNav().Path.DetachStamp();
    levels = std::move(IndexNav().Path.Levels);
    IndexNav().Path.Levels.clear();
  }
  ~TakenPath() {
    if (!keep_) levels.clear();
    IndexNav().Path.Levels = std::move(levels);
    if (!keep_) DropPath();
  }
  TakenPath(const TakenPath&) = delete;
  TakenPath& operator=(const TakenPath&) = delete;
  void Keep() { keep_ = true; }

  std::vector<TPathLevel> levels;

 private:
  bool keep_ = false;
};

// A new node's page at the end of the file; the file header's last page in
// use follows it. -1 after an error.
int32_t NewNodePage(TIndexArea& index, TIndexTag& tag) {
  const int32_t page = AppendPage(index.Index.File);
  if (page < 0) {
    SetError(kErrInvalidHandle,
             "Error reading index file: " + TagContextOf(tag) + " [AppendIndex]");
    return -1;
  }
  PutLE32(index.Index.Header.data() + mdx::kLastPage, static_cast<uint32_t>(page + 1));
  index.Index.HeaderChanged = true;
  return page;
}

// Inserts (number, key) at `pos` of the node on path level `level`; for an
// inner node the entry after it, which pointed at the child that split,
// points at the child's new half `right`. A full node splits: its upper
// half moves to a new node, and the split is carried to the parent (a new
// root above the root). False after an error.
bool InsertIntoLevel(TIndexArea& index, TIndexTag& tag, std::vector<TPathLevel>& levels, int level,
                     int pos, int32_t number, const uint8_t* key, int32_t right) {
  const int itemLength = tag.ItemLength();
  TPathLevel& at = levels[static_cast<size_t>(level)];
  uint8_t* node = at.Node.data();
  const int n = NodeKeyCount(node);
  const bool leaf = right == 0;
  if (n < tag.MaxKeys()) {
    InsertAt(node, n, pos, number, key, tag);
    if (!leaf) SetNumber(node, pos + 1, itemLength, right);
    SetKeyCount(node, n + 1);
    return SeekAndWrite(tag, at.Page, node);
  }
  // All n + 1 entries in order, then split after the first `keep` (a full
  // node and two items more always fit twice a node's size).
  std::array<uint8_t, 2 * mdx::kNodeSize> all{};
  std::memcpy(all.data(), node,
              mdx::kNodeEntries + static_cast<size_t>(n) * itemLength + kTrailing);
  InsertAt(all.data(), n, pos, number, key, tag);
  if (!leaf) SetNumber(all.data(), pos + 1, itemLength, right);
  const int half = n / 2;
  const int keep = n - half + (pos < n - half ? 1 : 0);
  const int total = n + 1;
  const int32_t newPage = NewNodePage(index, tag);
  if (newPage < 0) return false;
  std::array<uint8_t, mdx::kNodeSize> upper{};
  std::memcpy(NodeEntry(upper.data(), 0, itemLength), NodeEntry(all.data(), keep, itemLength),
              static_cast<size_t>(total - keep) * itemLength + kTrailing);
  SetKeyCount(upper.data(), total - keep);
  // The old node keeps the lower entries; an inner node gives its last key
  // up and keeps that entry's child as its rightmost.
  TKey up{};
  std::memcpy(up.data(), NodeEntry(all.data(), keep - 1, itemLength) + mdx::kEntryKey,
              static_cast<size_t>(tag.KeyLength()));
  const int lowerCount = leaf ? keep : keep - 1;
  std::fill(node + mdx::kNodeEntries, node + mdx::kNodeSize, uint8_t{0});
  std::memcpy(NodeEntry(node, 0, itemLength), NodeEntry(all.data(), 0, itemLength),
              static_cast<size_t>(lowerCount) * itemLength + (leaf ? 0 : kTrailing));
  SetKeyCount(node, lowerCount);
  if (!SeekAndWrite(tag, newPage, upper.data()) || !SeekAndWrite(tag, at.Page, node)) return false;
  if (level > 0) {
    const TPathLevel& parent = levels[static_cast<size_t>(level) - 1];
    return InsertIntoLevel(index, tag, levels, level - 1, parent.Entry, at.Page, up.data(),
                           newPage);
  }
  // The root split: a new root with one key above both halves.
  const int32_t rootPage = NewNodePage(index, tag);
  if (rootPage < 0) return false;
  std::array<uint8_t, mdx::kNodeSize> root{};
  PutEntry(root.data(), 0, at.Page, up.data(), tag);
  SetNumber(root.data(), 1, itemLength, newPage);
  SetKeyCount(root.data(), 1);
  if (!SeekAndWrite(tag, rootPage, root.data())) return false;
  PutLE32(tag.Header.data() + mdx::kTagRoot, static_cast<uint32_t>(rootPage));
  tag.AnchorChanged = true;
  return true;
}

// Writes a node emptied to zeros; it stays in the file, unreached.
bool ZeroNode(TIndexTag& tag, TPathLevel& level) {
  level.Node.fill(0);
  return SeekAndWrite(tag, level.Page, level.Node.data());
}

// Takes the emptied child of path level `level` out of that node. A node
// left with one child only is replaced by that child (at the root, the
// child becomes the root).
bool Unlink(TIndexTag& tag, std::vector<TPathLevel>& levels, int level) {
  const int itemLength = tag.ItemLength();
  TPathLevel& parent = levels[static_cast<size_t>(level)];
  uint8_t* node = parent.Node.data();
  const int n = NodeKeyCount(node);
  if (n <= 0) {
    // Its only child is gone: the node is empty as well.
    if (level == 0) return ZeroNode(tag, parent);
    return ZeroNode(tag, parent) && Unlink(tag, levels, level - 1);
  }
  if (parent.Entry < n)
    RemoveAt(node, parent.Entry, itemLength);
  else
    RemoveRightmost(node, itemLength);
  if (NodeKeyCount(node) > 0) return SeekAndWrite(tag, parent.Page, node);
  // Only the trailing child is left: it takes this node's place. The
  // separator above still bounds its keys.
  const int32_t child = NodeNumber(node, 0, itemLength);
  if (level == 0) {
    PutLE32(tag.Header.data() + mdx::kTagRoot, static_cast<uint32_t>(child));
    tag.AnchorChanged = true;
  } else {
    TPathLevel& grand = levels[static_cast<size_t>(level) - 1];
    SetNumber(grand.Node.data(), grand.Entry, itemLength, child);
    if (!SeekAndWrite(tag, grand.Page, grand.Node.data())) return false;
  }
  return ZeroNode(tag, parent);
}

// After a leaf lost its last key: the separator that bounds the leaf from
// above becomes its new last key. Climbs while the child is its parent's
// rightmost (which has no key of its own there).
bool WriteSeparatorUp(TIndexTag& tag, std::vector<TPathLevel>& levels, int level,
                      const uint8_t* key) {
  const int itemLength = tag.ItemLength();
  for (; level >= 0; --level) {
    TPathLevel& parent = levels[static_cast<size_t>(level)];
    if (parent.Entry >= NodeKeyCount(parent.Node.data())) continue;
    std::memcpy(NodeEntry(parent.Node.data(), parent.Entry, itemLength) + mdx::kEntryKey, key,
                static_cast<size_t>(tag.KeyLength()));
    return SeekAndWrite(tag, parent.Page, parent.Node.data());
  }
  return true;
}

bool HasFor(const TIndexTag& tag) { return tag.Header[mdx::kTagHasFor] != 0; }

// Puts the controlling tag on the current record and keeps its key as the
// current key (natural order leaves it alone). `key`, when given, is the
// record's key of that tag, already evaluated.
void SyncControlling(TIndexArea& index, bool naturalOrder, const uint8_t* key = nullptr) {
  TIndexTag* tag = index.Tags[1].get();
  if (tag == nullptr) return;
  if (!naturalOrder) SyncTag(*tag, true, key);
  if (key != nullptr)
    std::memcpy(tag->CurrentKey.data(), key, static_cast<size_t>(tag->KeyLength()));
  else
    CurrentRecordKey(*tag, tag->CurrentKey.data());
}

}  // namespace

// ---- State ----

TIndexKeysState& IndexKeys() {
  static TIndexKeysState state;
  return state;
}

void ResetIndexKeys() { IndexKeys() = TIndexKeysState{}; }

// ---- Tag headers ----

void WriteAnchor(TIndexArea& index, TIndexTag& tag) {
  if (!tag.AnchorChanged) return;
  const TWorkArea* area = CurrentArea();
  const bool shared = area != nullptr && !area->Exclusive;
  zl::os::File& file = index.Index.File;
  if (shared && LockOp(false, file, 0, 1) != 0) {
    SetError(kErrLockViolation,
             "Could not lock index for writing anchor node " + TagContextOf(tag));
    return;
  }
  const int32_t page = TagHeaderPage(index.Index.Header.data(), tag.TagNumber);
  const int code = file.WriteAt(static_cast<uint64_t>(page) * mdx::kPageSize, tag.Header.data(),
                                tag.Header.size());
  index.Index.Nodes.Forget(static_cast<uint64_t>(page) * mdx::kPageSize, tag.Header.size());
  tag.FileHeader = tag.Header;
  tag.FileHeaderKnown = code == 0;
  if (code != 0)
    SetError(static_cast<uint16_t>(code),
             "Error writing index file:  " + TagContextOf(tag) + " [WriteAnchor]");
  else
    tag.AnchorChanged = false;
  if (shared && LockOp(true, file, 0, 1) != 0)
    SetError(kErrUnlockFailed,
             "Could not unlock index after writing anchor node " + TagContextOf(tag));
}

// ---- Tree operations ----

int AppendIndex(TIndexTag& tag, const uint8_t* key) {
  TIndexArea* index = CurrentIndexArea();
  const TWorkArea* area = CurrentArea();
  if (index == nullptr || area == nullptr) return -1;
  const int32_t record = area->Dbf.RecordNumber;
  if (HasFor(tag)) {
    if (!SatisfiesFor(tag)) return 0;
    if (tag.Header[mdx::kTagForSatisfied] == 0) {
      tag.Header[mdx::kTagForSatisfied] = 1;
      tag.AnchorChanged = true;
    }
  }
  ErrorWatch watch;
  bool found = false;
  {
    InsertPositioning positioning;
    found = SeekKey(tag, key, tag.KeyLength());
  }
  if (watch.Failed() || IndexNav().Path.Levels.empty()) {
    DropPath();
    return -1;
  }
  if (found && tag.Unique()) {
    // A unique tag keeps the first record of each key.
    if (tag.AnchorChanged) WriteAnchor(*index, tag);
    return watch.Failed() ? -1 : 0;
  }
  bool ok = false;
  bool kept = false;
  {
    TakenPath path;
    std::vector<TPathLevel>& levels = path.levels;
    const int leaf = static_cast<int>(levels.size()) - 1;
    // An entry that fits its leaf changes that node alone: the path then
    // leads to the new key, where the controlling tag is to stand.
    const bool fits = NodeKeyCount(levels.back().Node.data()) < tag.MaxKeys();
    ok = InsertIntoLevel(*index, tag, levels, leaf, levels.back().Entry, record, key, 0);
    kept = ok && fits && &tag == index->Tags[1].get();
    if (kept) path.Keep();
  }
  if (kept) TakePathPosition(tag);
  // Every insert leaves the tag header current in the file, so that a
  // process that stops abnormally leaves its root page behind. A header
  // that the file already holds as it is (this handle read or wrote it
  // last, and every other writer's change was read again on the way in)
  // is not written again: the bytes would be the same.
  if (!tag.FileHeaderKnown || tag.FileHeader != tag.Header) tag.AnchorChanged = true;
  WriteAnchor(*index, tag);
  return ok && !watch.Failed() ? 0 : -1;
}

int DeleteIndexKey(TIndexTag& tag, const uint8_t* key, int32_t record) {
  TIndexArea* index = CurrentIndexArea();
  if (index == nullptr) return -1;
  ErrorWatch watch;
  const int length = tag.KeyLength();
  SeekKey(tag, key, length);
  while (!watch.Failed() && !tag.Eof && PositionKeyEquals(tag, key, length) &&
         PositionRecord(tag) != record)
    TagNext(tag);
  const bool found = !watch.Failed() && !tag.Eof && PositionKeyEquals(tag, key, length) &&
                     PositionRecord(tag) == record;
  if (!found || IndexNav().Path.Levels.empty()) {
    DropPath();
    if (watch.Failed()) return -1;
    return tag.Unique() || HasFor(tag) ? 0 : -1;
  }
  TakenPath path;
  std::vector<TPathLevel>& levels = path.levels;
  const int itemLength = tag.ItemLength();
  const int leafLevel = static_cast<int>(levels.size()) - 1;
  TPathLevel& leaf = levels.back();
  const int n = NodeKeyCount(leaf.Node.data());
  const int pos = leaf.Entry;
  bool ok = true;
  if (n == 1) {
    ok = ZeroNode(tag, leaf);
    if (leafLevel == 0) {
      // The tag is empty now.
      tag.Header[mdx::kTagForSatisfied] = 0;
      tag.AnchorChanged = true;
    } else if (ok) {
      ok = Unlink(tag, levels, leafLevel - 1);
    }
  } else {
    RemoveAt(leaf.Node.data(), pos, itemLength);
    ok = SeekAndWrite(tag, leaf.Page, leaf.Node.data());
    if (ok && pos == n - 1 && leafLevel > 0) {
      TKey last{};
      std::memcpy(last.data(), NodeEntry(leaf.Node.data(), n - 2, itemLength) + mdx::kEntryKey,
                  static_cast<size_t>(tag.KeyLength()));
      ok = WriteSeparatorUp(tag, levels, leafLevel - 1, last.data());
    }
  }
  if (tag.AnchorChanged) WriteAnchor(*index, tag);
  return ok && !watch.Failed() ? 0 : -1;
}

// ---- Driver entries ----

void AppendNewKey() {
  TIndexArea* index = CurrentIndexArea();
  const TWorkArea* area = CurrentArea();
  if (index == nullptr || area == nullptr || index->Tags[1] == nullptr) return;
  const bool naturalOrder = index->NaturalOrder;
  // Each open tag's key is written before it is read.
  std::array<TKey, mdx::kMaxTags + 1> keys;
  {
    IndexOrderScope order(*index);
    SemaphoreChanged();
    const int32_t record = area->Dbf.RecordNumber;
    int failed = 0;
    for (int s = 1; s <= mdx::kMaxTags; ++s) {
      TIndexTag* tag = index->Tags[static_cast<size_t>(s)].get();
      if (tag == nullptr) continue;
      CurrentRecordKey(*tag, keys[static_cast<size_t>(s)].data());
      if (AppendIndex(*tag, keys[static_cast<size_t>(s)].data()) != 0) {
        failed = s;
        break;
      }
    }
    // All tags agree again: the tags before the one that failed lose the
    // record's key.
    for (int s = failed - 1; s >= 1; --s) {
      TIndexTag* tag = index->Tags[static_cast<size_t>(s)].get();
      if (tag == nullptr) continue;
      if (DeleteIndexKey(*tag, keys[static_cast<size_t>(s)].data(), record) != 0) {
        SetError(kErrInternal, "Index file corrupted. " + TagContextOf(*tag) + " [AppendNewKey]");
        break;
      }
    }
    WriteMdxHeader(index->Index);
  }
  SyncControlling(*index, naturalOrder, keys[1].data());
}

void BeforeEdit() {
  TIndexArea* index = CurrentIndexArea();
  TWorkArea* area = CurrentArea();
  TIndexKeysState& state = IndexKeys();
  for (TKeyBeforeEdit& noted : state.Before) noted = TKeyBeforeEdit{};
  if (index == nullptr || area == nullptr || index->Tags[1] == nullptr) return;
  SemaphoreChanged();
  if (!index->NaturalOrder) SyncTag(*index->Tags[1], true);
  const int32_t record = area->Dbf.RecordNumber;
  const bool inTable = area->Dbf.RecordCount > 0 && record >= 1 && record <= area->Dbf.RecordCount;
  for (int s = 1; s <= mdx::kMaxTags; ++s) {
    TIndexTag* tag = index->Tags[static_cast<size_t>(s)].get();
    if (tag == nullptr) continue;
    TKeyBeforeEdit& noted = state.Before[static_cast<size_t>(s)];
    CurrentRecordKey(*tag, noted.Key.data());
    noted.Record = inTable ? record : 0;
    noted.ForTrue = inTable && SatisfiesFor(*tag);
    noted.Noted = true;
  }
}

void CompareKeys() {
  TIndexArea* index = CurrentIndexArea();
  const TWorkArea* area = CurrentArea();
  if (index == nullptr || area == nullptr || index->Tags[1] == nullptr) return;
  const bool naturalOrder = index->NaturalOrder;
  TIndexKeysState& state = IndexKeys();
  {
    IndexOrderScope order(*index);
    SemaphoreChanged();
    const int32_t record = area->Dbf.RecordNumber;
    for (int s = 1; s <= mdx::kMaxTags; ++s) {
      TIndexTag* tag = index->Tags[static_cast<size_t>(s)].get();
      if (tag == nullptr) continue;
      TKeyBeforeEdit& noted = state.Before[static_cast<size_t>(s)];
      TKey key{};
      CurrentRecordKey(*tag, key.data());
      const bool forTrue = SatisfiesFor(*tag);
      if (!tag->Unique() && (!noted.Noted || noted.Record != record)) {
        SetError(kErrInternal, "Record number " + std::to_string(record) + " not found in index. " +
                                   TagContextOf(*tag) + " [CompareKeys]");
        break;
      }
      const size_t length = static_cast<size_t>(tag->KeyLength());
      // A tag changes only when the key or the FOR result changed: a
      // record whose key stays but whose FOR condition turns true gets its
      // key now.
      if (std::memcmp(key.data(), noted.Key.data(), length) == 0 && forTrue == noted.ForTrue)
        continue;
      if (noted.ForTrue && DeleteIndexKey(*tag, noted.Key.data(), record) != 0) {
        SetError(kErrInvalidFunction,
                 "Index file corrupted. " + TagContextOf(*tag) + " [CompareKeys]");
        break;
      }
      if (AppendIndex(*tag, key.data()) != 0) break;
      std::memcpy(tag->CurrentKey.data(), key.data(), length);
    }
    for (TKeyBeforeEdit& noted : state.Before) noted.Noted = false;
    WriteMdxHeader(index->Index);
  }
  SyncControlling(*index, naturalOrder);
}

}  // namespace zl::storage
