// Search and navigation in a tag's B-tree: node reads and writes through the
// shared path stack, the descent to a key, next and previous key across
// leaves, first and last key, SyncIndex of one tag, SoftSyncIndex, Find, and
// the re-read of the tag headers after another process changed the index.
#include "storage/index_nav.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/os/codepage.h"
#include "platform/os/errors.h"
#include "storage/bytes.h"
#include "storage/dates.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/index.h"
#include "storage/index_keys.h"
#include "storage/index_semaphore.h"
#include "storage/work_areas.h"
#include "storage/xexpr.h"
#include "work_areas_internal.h"

namespace zl::storage {

namespace {

// Deepest path a sound tree can have (a tree of 2^31 keys with two keys a
// node); a deeper one is a cycle in a damaged file.
constexpr size_t kMaxDepth = 40;

// Keys of a node as stored, kept inside what the node can hold.
int KeyCount(const TIndexTag& tag, const uint8_t* node) {
  return std::clamp(NodeKeyCount(node), 0, std::max(tag.MaxKeys(), 0));
}

const uint8_t* EntryKey(const TIndexTag& tag, const uint8_t* node, int i) {
  return NodeEntry(node, i, tag.ItemLength()) + mdx::kEntryKey;
}

int32_t EntryNumber(const TIndexTag& tag, const uint8_t* node, int i) {
  return NodeNumber(node, i, tag.ItemLength());
}

bool IsLeaf(const TIndexTag& tag, const uint8_t* node) {
  return EntryNumber(tag, node, KeyCount(tag, node)) == 0;
}

// The name of the tag's index file, for messages.
std::string IndexNameOf(const TIndexTag& tag) {
  const TIndexArea* area = CurrentIndexArea();
  return area != nullptr && &area->Index.File == tag.File ? area->Index.Name : std::string();
}

// A node that a sound tree cannot hold: error 222 for the tag's index file.
// The tag goes past its end and the path is dropped, so that the steps that
// follow end instead of reading on.
void Damaged(TIndexTag& tag) {
  SetError(kErrCorruptIndex, CorruptIndexText(IndexNameOf(tag)) + TagContextOf(tag));
  tag.Eof = true;
  IndexNav().Path.Drop();
}

int32_t RecordCountOfArea() {
  const TWorkArea* area = CurrentArea();
  return area != nullptr ? area->Dbf.RecordCount : 0;
}

// Takes the position from the top of the path stack: its page and entry,
// the node there (read from the leaf level, see TIndexTag::NodeOnPath),
// and the key there as the tag's current key.
void TakePosition(TIndexTag& tag) {
  const TPathLevel& leaf = IndexNav().Path.Levels.back();
  tag.NodeOnPath = true;
  tag.NodePage = leaf.Page;
  tag.EntryIndex = leaf.Entry;
  if (leaf.Entry < KeyCount(tag, leaf.Node.data()))
    std::memcpy(tag.CurrentKey.data(), EntryKey(tag, leaf.Node.data(), leaf.Entry),
                static_cast<size_t>(tag.KeyLength()));
}

// The tag's current node.
const uint8_t* NodeOf(const TIndexTag& tag) {
  return tag.NodeOnPath ? IndexNav().Path.Levels.back().Node.data() : tag.Node.data();
}

// Index of the first entry whose key is not below `key` over `length`
// (n when every key is below); records the node search's result code.
int LowerBound(const TIndexTag& tag, const uint8_t* node, const uint8_t* key, int length) {
  const int n = KeyCount(tag, node);
  int low = 0;
  int high = n;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (tag.Compare(key, EntryKey(tag, node, mid), length) > 0)
      low = mid + 1;
    else
      high = mid;
  }
  int& result = IndexNav().SearchResult;
  if (n == 0 || (low == 0 && tag.Compare(key, EntryKey(tag, node, 0), length) < 0))
    result = -1;
  else
    result = low == n ? -2 : low;
  return low;
}

// True when the current area is inside its shared index as a reader or as
// the writer.
bool InsideIndex() {
  const TSemaphoreBlock* b = CurrentSemaphoreBlock();
  return b != nullptr && (b->Reading || b->HoldNesting > 0);
}

// Pushes page `page` on the path stack with `entry` chosen by `choose`.
template <typename Choose>
bool PushNode(TIndexTag& tag, int32_t page, Choose choose) {
  TPathStack& path = IndexNav().Path;
  if (path.Levels.size() >= kMaxDepth) {
    SetError(kErrInternal, "Index file corrupted. " + TagContextOf(tag) + " [GetNode]");
    return false;
  }
  // The node is read straight into its place on the stack. The level has
  // no page until then, so that the read does not take it for a copy.
  const size_t depth = path.Levels.size();
  path.DetachStamp();
  TPathLevel& level = path.Levels.emplace_back(TPathLevel::Unfilled{});
  level.Page = 0;
  level.Entry = 0;
  if (!SeekAndRead(tag, page, level.Node.data())) {
    // A damaged node drops the whole path; otherwise only this level goes.
    if (path.Levels.size() > depth) path.Levels.resize(depth);
    return false;
  }
  level.Page = page;
  // Only the root may be an empty leaf: a position in any other would have
  // no key.
  if (depth > 0 && IsLeaf(tag, level.Node.data()) && KeyCount(tag, level.Node.data()) == 0) {
    path.Levels.pop_back();
    Damaged(tag);
    return false;
  }
  level.Entry = choose(level.Node.data());
  return true;
}

// From the entry chosen on the top level, down to the first (or last) key
// of the leaf under it.
bool DescendToEdge(TIndexTag& tag, bool first) {
  TPathStack& path = IndexNav().Path;
  while (!IsLeaf(tag, path.Levels.back().Node.data())) {
    const TPathLevel& top = path.Levels.back();
    const int32_t child = EntryNumber(tag, top.Node.data(), top.Entry);
    const bool ok = PushNode(tag, child, [&](const uint8_t* node) {
      const int n = KeyCount(tag, node);
      if (first) return 0;
      return IsLeaf(tag, node) ? std::max(n - 1, 0) : n;
    });
    if (!ok) return false;
  }
  return true;
}

// Starts a new path at the root of the tag; the tag's own previous path
// stays readable for the descent.
void ResetPath(TIndexTag& tag) {
  TPathStack& path = IndexNav().Path;
  path.DetachStamp();
  if (path.Stamp == &tag) {
    std::swap(path.Previous, path.Levels);
  } else {
    path.Previous.clear();
  }
  path.Levels.clear();
  path.Stamp = &tag;
  tag.Path = &path;
}

// The first or last key of the tag.
int32_t TagEdge(TIndexTag& tag, bool first) {
  ResetPath(tag);
  const int32_t past = RecordCountOfArea() + 1;
  const bool ok = PushNode(tag, tag.RootPage(), [&](const uint8_t* node) {
    const int n = KeyCount(tag, node);
    if (first) return 0;
    return IsLeaf(tag, node) ? std::max(n - 1, 0) : n;
  });
  if (!ok) return past;
  if (KeyCount(tag, IndexNav().Path.Levels.back().Node.data()) == 0) {
    TakePosition(tag);
    tag.Bof = tag.Eof = true;
    return past;
  }
  if (!DescendToEdge(tag, first)) return past;
  TakePosition(tag);
  tag.Bof = tag.Eof = false;
  IndexUnit().Found = true;
  return PositionRecord(tag);
}

// From the first entry of `key`, steps forward to the entry of `record`;
// false when the entries of that key end without it.
bool StepToRecord(TIndexTag& tag, const uint8_t* key, int32_t record) {
  while (PositionRecord(tag) != record) {
    TagNext(tag);
    if (tag.Eof || !PositionKeyEquals(tag, key, tag.KeyLength())) return false;
  }
  return true;
}

// A tag for a record it does not cover: the controlling tag goes past the
// end, any other tag to its last key.
void PastTheEnd(TIndexTag& tag, bool controlling) {
  TagLast(tag);
  if (controlling) {
    tag.Bof = false;
    tag.Eof = true;
  }
}

// Finds the tag's position again after another tag used the path stack:
// the first entry of its current key with the record it stood on.
void Resynchronise(TIndexTag& tag, const char* context) {
  const int32_t record = PositionRecord(tag);
  const int length = tag.KeyLength();
  std::array<uint8_t, mdx::kMaxKeyLength + 1> key = tag.CurrentKey;
  const bool eof = tag.Eof;
  const bool bof = tag.Bof;
  if (!SeekKey(tag, key.data(), length) || !StepToRecord(tag, key.data(), record)) {
    SetError(kErrInternal, TagContextOf(tag) + " " + context);
    SeekKey(tag, key.data(), length);
  }
  tag.Eof = eof;
  tag.Bof = bof;
}

// True when the path stack holds this tag's position.
bool PathIsOurs(const TIndexTag& tag) {
  const TPathStack& path = IndexNav().Path;
  return path.Stamp == &tag && !path.Levels.empty();
}

// The tag's key of the current record as text, for messages: a character
// key without trailing blanks, other keys through the key-text routine.
std::string KeyForMessage(TIndexTag& tag, const uint8_t* key) {
  if (tag.KeyIsChar)
    return RTrim(
        std::string(reinterpret_cast<const char*>(key), static_cast<size_t>(tag.KeyLength())));
  return KeyTextOfRecord(tag);
}

// The search key of Find for a tag; `length` receives the comparison
// length. False when the text cannot match any key (non-blank characters
// past the key length).
bool BuildSearchKey(const TIndexTag& tag, std::string_view text, uint8_t* key, int& length) {
  const int keyLength = tag.KeyLength();
  switch (tag.KeyType()) {
    case 'N':
    case 'F':
      StrToNumericKey(key, text.data(), static_cast<int>(text.size()), 0);
      length = mdx::kNumericKeyLength;
      return true;
    case 'D':
      PutLEDouble(key, DateTextToJulian(AllTrim(text)));
      length = mdx::kDateKeyLength;
      return true;
    default:
      break;
  }
  std::string value(text);
  const bool tooLong =
      value.size() > static_cast<size_t>(keyLength) &&
      value.find_first_not_of(' ', static_cast<size_t>(keyLength)) != std::string::npos;
  if (value.size() > static_cast<size_t>(keyLength)) value.resize(static_cast<size_t>(keyLength));
  if (IndexUnit().Exact) value = PadRight(value, keyLength);
  const TWorkArea* area = CurrentArea();
  if (area != nullptr && area->Dbf.Oem) zl::os::AnsiToOemBuffer(value.data(), value.size());
  std::memset(key, tag.Descending ? 0xFE : ' ', static_cast<size_t>(keyLength));
  std::memcpy(key, value.data(), value.size());
  length = static_cast<int>(value.size());
  return !tooLong;
}

}  // namespace

// ---- State ----

TIndexNavState& IndexNav() {
  static TIndexNavState state;
  return state;
}

void ResetIndexNav() { IndexNav() = TIndexNavState{}; }

ErrorWatch::ErrorWatch() : before_(Engine().LastError) { Engine().LastError = 0; }

ErrorWatch::~ErrorWatch() {
  if (Engine().LastError == 0) Engine().LastError = before_;
}

bool ErrorWatch::Failed() const { return Engine().LastError != 0; }

std::string TagContextOf(const TIndexTag& tag) {
  const TIndexArea* area = CurrentIndexArea();
  if (area == nullptr || area->Index.Header.size() != mdx::kHeaderSize) return {};
  return " [tag: " + TagEntryName(area->Index.Header.data(), tag.TagNumber) + "]";
}

// ---- Nodes ----

bool SeekAndRead(TIndexTag& tag, int32_t page, uint8_t* buffer) {
  const TPathStack& path = IndexNav().Path;
  if (path.Stamp == &tag) {
    for (const auto* levels : {&path.Levels, &path.Previous}) {
      for (const TPathLevel& level : *levels) {
        if (level.Page == page) {
          std::memcpy(buffer, level.Node.data(), mdx::kNodeSize);
          return true;
        }
      }
    }
  }
  // A copy of the node as this handle last read or wrote it, while no
  // other writer has changed the file since: on a shared file only inside
  // the index as a reader or the writer, where the change counter was
  // looked at on the way in.
  const bool current = tag.Nodes != nullptr && (!tag.Nodes->Watched() || InsideIndex());
  const uint8_t* kept = page > 0 && current ? tag.Nodes->Find(page) : nullptr;
  if (kept != nullptr) {
    std::memcpy(buffer, kept, mdx::kNodeSize);
  } else {
    size_t done = 0;
    int code = page > 0 && tag.File != nullptr
                   ? tag.File->ReadAt(static_cast<uint64_t>(page) * mdx::kPageSize, buffer,
                                      mdx::kNodeSize, &done)
                   : 6;
    if (code == 0 && done != mdx::kNodeSize) code = 30;
    if (code != 0) {
      SetError(static_cast<uint16_t>(code),
               "Error reading index file: " + TagContextOf(tag) + " [SeekAndRead]");
      return false;
    }
  }
  // Entries past what the node holds would be read from beyond it (checked
  // for each tag that reads the node: a damaged file may share nodes between
  // tags of different layouts).
  const int n = NodeKeyCount(buffer);
  if (n < 0 || n > tag.MaxKeys()) {
    Damaged(tag);
    return false;
  }
  PutLE16(buffer + mdx::kNodeChanged, 0);
  if (kept == nullptr && tag.Nodes != nullptr) tag.Nodes->Keep(page, buffer);
  return true;
}

bool SeekAndWrite(TIndexTag& tag, int32_t page, uint8_t* buffer) {
  PutLE16(buffer + mdx::kNodeChanged, 0);
  // Copies of the same file only: another file has its own page numbers.
  // The stamped tag keeps the node it stands on as it was.
  TPathStack& path = IndexNav().Path;
  path.DetachStamp();
  if (path.Stamp != nullptr && path.Stamp->File == tag.File) {
    for (auto* levels : {&path.Levels, &path.Previous})
      for (TPathLevel& level : *levels)
        if (level.Page == page && level.Node.data() != buffer)
          std::memcpy(level.Node.data(), buffer, mdx::kNodeSize);
  }
  size_t done = 0;
  int code = tag.File != nullptr ? tag.File->WriteAt(static_cast<uint64_t>(page) * mdx::kPageSize,
                                                     buffer, mdx::kNodeSize, &done)
                                 : 6;
  if (code == 0 && done != mdx::kNodeSize) code = zl::os::kDiskFull;
  if (code != 0) {
    // What the file holds there is not known.
    if (tag.Nodes != nullptr)
      tag.Nodes->Forget(static_cast<uint64_t>(page) * mdx::kPageSize, mdx::kNodeSize);
    SetError(static_cast<uint16_t>(code),
             "Error writing index file: " + TagContextOf(tag) + " [SeekAndWrite]");
    return false;
  }
  if (tag.Nodes != nullptr) tag.Nodes->Keep(page, buffer);
  return true;
}

bool GetNode(TIndexTag& tag, int32_t page) {
  if (page == -1) {
    const TIndexArea* area = CurrentIndexArea();
    tag.Node.fill(0);
    if (area != nullptr)
      std::memcpy(tag.Node.data(), area->EmptyNode.data(), area->EmptyNode.size());
  } else if (page == 0) {
    SetError(kErrInternal, "Invalid Node Number (0) in DBF Area " +
                               std::to_string(Engine().CurrentArea) + ", Order " +
                               std::to_string(tag.TagNumber) + " " + TagContextOf(tag) +
                               " [GetNode]");
    return false;
  } else if (!SeekAndRead(tag, page, tag.Node.data())) {
    return false;
  }
  tag.NodeOnPath = false;
  tag.NodePage = page;
  tag.EntryIndex = 0;
  return true;
}

// ---- Changes by other processes ----

bool SemaphoreChanged() {
  if (!TakeSemaphoreChange()) return false;
  TIndexArea* index = CurrentIndexArea();
  // No node copy of this area's file is current any more.
  if (index != nullptr) index->Index.Nodes.Clear();
  if (index != nullptr && index->Index.Header.size() == mdx::kHeaderSize) {
    std::array<uint8_t, mdx::kTagHeaderKept> header{};
    for (auto& tag : index->Tags) {
      if (tag == nullptr) continue;
      tag->FileHeaderKnown = false;
      if (!ReadTagHeader(index->Index, tag->TagNumber, header.data())) continue;
      const std::array<uint8_t, mdx::kTagHeaderKept> in_file = header;
      // The key type stays the one the compiled expression gave.
      header[mdx::kTagKeyType] = tag->Header[mdx::kTagKeyType];
      // A header that no longer fits the file is not taken.
      uint64_t size = 0;
      if (index->Index.File.GetSize(&size) != 0 ||
          !CheckTagHeader(header.data(), tag->KeyType(), size).empty()) {
        SetError(kErrCorruptIndex, CorruptIndexText(index->Index.Name) + TagContextOf(*tag));
        continue;
      }
      tag->Header = header;
      tag->FileHeader = in_file;
      tag->FileHeaderKnown = true;
    }
  }
  IndexNav().Path.Drop();
  return true;
}

// ---- Positions ----

void TakePathPosition(TIndexTag& tag) {
  TakePosition(tag);
  tag.Bof = tag.Eof = false;
  IndexUnit().Found = true;
}

int32_t PositionRecord(const TIndexTag& tag) {
  const uint8_t* node = NodeOf(tag);
  if (tag.NodePage <= 0 || tag.EntryIndex < 0 || tag.EntryIndex >= KeyCount(tag, node)) return 0;
  return EntryNumber(tag, node, tag.EntryIndex);
}

const uint8_t* PositionKey(const TIndexTag& tag) {
  const uint8_t* node = NodeOf(tag);
  if (tag.NodePage <= 0 || tag.EntryIndex < 0 || tag.EntryIndex >= KeyCount(tag, node))
    return nullptr;
  return EntryKey(tag, node, tag.EntryIndex);
}

bool PositionKeyEquals(const TIndexTag& tag, const uint8_t* key, int length) {
  const uint8_t* at = PositionKey(tag);
  return at != nullptr && tag.Compare(key, at, length) == 0;
}

bool SeekKey(TIndexTag& tag, const uint8_t* key, int length) {
  TIndexNavState& nav = IndexNav();
  bool& found = IndexUnit().Found;
  found = false;
  tag.Bof = tag.Eof = false;
  ResetPath(tag);
  int32_t page = tag.RootPage();
  while (true) {
    if (!PushNode(tag, page,
                  [&](const uint8_t* node) { return LowerBound(tag, node, key, length); }))
      return false;
    const TPathLevel& top = nav.Path.Levels.back();
    if (IsLeaf(tag, top.Node.data())) break;
    page = EntryNumber(tag, top.Node.data(), top.Entry);
    if (page == 0) break;
  }
  TPathLevel& leaf = nav.Path.Levels.back();
  const int n = KeyCount(tag, leaf.Node.data());
  if (n == 0) {
    TakePosition(tag);
    tag.Bof = tag.Eof = true;
    return false;
  }
  if (leaf.Entry >= n) {
    if (nav.PositioningForInsert) {
      TakePosition(tag);
      return false;
    }
    // Every key of this leaf is below the key: the next key in the tree is
    // the first candidate.
    leaf.Entry = n - 1;
    TakePosition(tag);
    TagNext(tag);
    if (tag.Eof) return false;
  } else {
    TakePosition(tag);
  }
  found = PositionKeyEquals(tag, key, length);
  return found;
}

int32_t TagFirst(TIndexTag& tag) { return TagEdge(tag, true); }

int32_t TagLast(TIndexTag& tag) { return TagEdge(tag, false); }

int32_t TagNext(TIndexTag& tag) {
  if (tag.Eof) {
    // Past the end already: the last key's record, still at the end.
    const int32_t record = TagLast(tag);
    tag.Eof = true;
    return record;
  }
  if (!PathIsOurs(tag)) Resynchronise(tag, "[_FindNextRec]");
  std::vector<TPathLevel>& levels = IndexNav().Path.Levels;
  if (levels.empty()) return RecordCountOfArea() + 1;
  TPathLevel& leaf = levels.back();
  tag.Bof = false;
  if (leaf.Entry + 1 < KeyCount(tag, leaf.Node.data())) {
    ++leaf.Entry;
  } else {
    int level = static_cast<int>(levels.size()) - 2;
    while (level >= 0 && levels[level].Entry >= KeyCount(tag, levels[level].Node.data())) --level;
    if (level < 0) {
      tag.Eof = true;
      return PositionRecord(tag);
    }
    IndexNav().Path.DetachStamp();
    ++levels[level].Entry;
    levels.resize(static_cast<size_t>(level) + 1);
    if (!DescendToEdge(tag, true)) return RecordCountOfArea() + 1;
  }
  TakePosition(tag);
  IndexUnit().Found = true;
  return PositionRecord(tag);
}

int32_t TagPrior(TIndexTag& tag) {
  if (tag.Eof) return TagLast(tag);
  if (tag.Bof) return PositionRecord(tag);
  if (!PathIsOurs(tag)) Resynchronise(tag, "[_FindPriorRec]");
  std::vector<TPathLevel>& levels = IndexNav().Path.Levels;
  if (levels.empty()) return 0;
  TPathLevel& leaf = levels.back();
  if (leaf.Entry > 0) {
    --leaf.Entry;
  } else {
    int level = static_cast<int>(levels.size()) - 2;
    while (level >= 0 && levels[level].Entry == 0) --level;
    if (level < 0) {
      tag.Bof = true;
      return PositionRecord(tag);
    }
    IndexNav().Path.DetachStamp();
    --levels[level].Entry;
    levels.resize(static_cast<size_t>(level) + 1);
    if (!DescendToEdge(tag, false)) return 0;
  }
  TakePosition(tag);
  IndexUnit().Found = true;
  return PositionRecord(tag);
}

// ---- On the current record ----

void CurrentRecordKey(TIndexTag& tag, uint8_t* key) {
  const size_t length = static_cast<size_t>(tag.KeyLength());
  const TWorkArea* area = CurrentArea();
  if (area != nullptr && area->Dbf.RecordCount > 0 && EvaluateKey(tag, key)) return;
  if (tag.KeyIsChar) {
    std::memset(key, ' ', length);
  } else if (tag.KeyType() == 'D') {
    PutLEDouble(key, kBlankJulian);
  } else {
    StrToNumericKey(key, "0", 1, 0);
  }
}

bool SatisfiesFor(TIndexTag& tag) {
  if (tag.ForExpression == nullptr || ParserDriver().Evaluate == nullptr) return true;
  const void* value = ParserDriver().Evaluate(tag.ForExpression);
  int32_t truth = 0;
  if (value != nullptr) std::memcpy(&truth, value, sizeof truth);
  return truth != 0;
}

bool SyncTag(TIndexTag& tag, bool controlling) { return SyncTag(tag, controlling, nullptr); }

bool SyncTag(TIndexTag& tag, bool controlling, const uint8_t* known) {
  const TWorkArea* area = CurrentArea();
  if (area == nullptr) return false;
  const int32_t record = area->Dbf.RecordNumber;
  if (record < 1 || record > area->Dbf.RecordCount || !SatisfiesFor(tag)) {
    PastTheEnd(tag, controlling);
    return true;
  }
  std::array<uint8_t, mdx::kMaxKeyLength + 1> evaluated{};
  const uint8_t* key = known;
  if (key == nullptr) {
    CurrentRecordKey(tag, evaluated.data());
    key = evaluated.data();
  }
  // A tag already on the record's entry (as an insert leaves it), with its
  // path, stands where the seek would put it: a record has one entry.
  if (PathIsOurs(tag) && !tag.Eof && PositionRecord(tag) == record &&
      PositionKeyEquals(tag, key, tag.KeyLength())) {
    tag.Bof = false;
    IndexUnit().Found = true;
    return true;
  }
  // An error while seeking (a read error, a damaged node) is the one
  // reported, not a missing key.
  ErrorWatch watch;
  if (!SeekKey(tag, key, tag.KeyLength())) {
    if (watch.Failed()) return false;
    SetError(kErrOutOfRange, "Key: \"" + KeyForMessage(tag, key) +
                                 "\" not in index: " + TagContextOf(tag) +
                                 ". [SyncIndex-1] Record: " + std::to_string(record));
    return false;
  }
  if (tag.Unique() || StepToRecord(tag, key, record)) return true;
  if (watch.Failed()) return false;
  SetError(kErrOutOfRange, "Record with key: \"" + KeyForMessage(tag, key) +
                               "\" not in index: " + TagContextOf(tag) + ". [SyncIndex-2]");
  return false;
}

void SoftSyncIndex() {
  TIndexArea* index = CurrentIndexArea();
  const TWorkArea* area = CurrentArea();
  if (index == nullptr || area == nullptr || index->Tags[1] == nullptr) return;
  TIndexTag& tag = *index->Tags[1];
  const int32_t record = area->Dbf.RecordNumber;
  if (record < 1 || record > area->Dbf.RecordCount) {
    PastTheEnd(tag, true);
    return;
  }
  std::array<uint8_t, mdx::kMaxKeyLength + 1> key{};
  CurrentRecordKey(tag, key.data());
  ErrorWatch watch;
  if (SeekKey(tag, key.data(), tag.KeyLength()) &&
      (tag.Unique() || StepToRecord(tag, key.data(), record)))
    return;
  if (!watch.Failed() && SatisfiesFor(tag))
    SetError(kErrOutOfRange, "Record with key: \"" + KeyForMessage(tag, key.data()) +
                                 "\" not in index: " + TagContextOf(tag) + ". [SoftSyncIndex]");
}

// ---- Find ----

bool SetExactOn() { return std::exchange(IndexUnit().Exact, true); }

bool SetExactOff() { return std::exchange(IndexUnit().Exact, false); }

bool Find(std::string_view textIn) {
  bool& found = IndexUnit().Found;
  found = false;
  TWorkArea* area = work_areas::CheckArea("Find");
  if (area == nullptr) return false;
  TIndexArea* index = CurrentIndexArea();
  if (index == nullptr || index->Tags[1] == nullptr) {
    IndexError(kErrIndexNotOpen, "Index not open. (DBF=" + area->Dbf.Name + ") [Find]");
    return false;
  }
  if (index->NaturalOrder) {
    IndexError(kErrInternal, "Cannot use Find() with index order 0 (natural order) [Find]");
    return false;
  }
  const std::string_view text = textIn.substr(0, mdx::kMaxKeyLength);
  if (text.empty()) return false;
  TIndexTag& tag = *index->Tags[1];
  std::array<uint8_t, mdx::kMaxKeyLength + 1> key{};
  int length = 0;
  const bool canMatch = BuildSearchKey(tag, text, key.data(), length);
  bool hit = false;
  {
    TReadSemaphoreScope read;
    SemaphoreChanged();
    work_areas::RefreshCount(*area);
    if (area->Dbf.RecordCount > 0) {
      SeekKey(tag, key.data(), length);
      if (!tag.Eof) {
        Dbf4RawGo(PositionRecord(tag));
        while (!RecordVisible() && !tag.Eof) {
          TagNext(tag);
          if (!tag.Eof) Dbf4RawGo(PositionRecord(tag));
        }
      }
      hit = canMatch && !tag.Eof && PositionKeyEquals(tag, key.data(), length);
    }
  }
  if (!hit) {
    Dbf4RawGo(area->Dbf.RecordCount + 1);
    tag.Eof = true;
  }
  found = hit;
  return hit;
}

}  // namespace zl::storage
