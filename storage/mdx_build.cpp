// The index unit's state and the bulk build of a tag's B-tree.
//
// The build goes through the table once, computing each record's key into a
// sort item (key bytes, then the record number). Items are sorted by
// moving pointers; when the item slots are used up, the sorted slots are
// written to a temporary file as one run, and at the end the runs are
// merged with one buffer per run. The sorted items are then packed into full
// nodes level by level, each node written once, in order, at the end of the
// index file.
//
// Memory is sized against the engine's free-memory figure
// (Engine().FreeMemory) minus what the build itself holds, so that a
// lowered figure makes the build spill runs as a machine short of memory
// would.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/os/errors.h"
#include "platform/os/hooks.h"
#include "storage/bytes.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/index.h"
#include "storage/work_areas.h"

namespace zl::storage {

// ---- Unit state ----

void ResetIndexUnit() { IndexUnit() = TIndexUnitState{}; }

TIndexArea* MakeIndexArea(int n) {
  std::unique_ptr<TIndexArea>& area = IndexUnit().Areas[static_cast<size_t>(n)];
  if (!area) area = std::make_unique<TIndexArea>();
  return area.get();
}

void SetIndexProgressProc(TIndexProgressProc proc, int32_t count) {
  TIndexUnitState& s = IndexUnit();
  if (proc == nullptr || count <= 0) {
    s.ProgressProc = nullptr;
    s.ProgressCount = 0;
    return;
  }
  s.ProgressProc = proc;
  s.ProgressCount = count;
}

void IndexProgressToHost() { zl::os::Host().ProgressStep(); }

// ---- Sorting ----

namespace {

// Orders two sort items: key, then record number.
inline int CompareItems(const uint8_t* a, const uint8_t* b, TKeyCompare compare, int keyLength) {
  const int c = compare(a, b, keyLength);
  if (c != 0) return c;
  const uint32_t ra = GetLE32(a + keyLength);
  const uint32_t rb = GetLE32(b + keyLength);
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// True when item a comes before item b by key bytes in ascending order (as
// CompareBytes orders them), then by record number: the bytes are compared
// eight at a time as big-endian words.
inline bool BytesBefore(const uint8_t* a, const uint8_t* b, int keyLength) {
  int i = 0;
  for (; i + 8 <= keyLength; i += 8) {
    uint64_t x = 0, y = 0;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y);
  }
  for (; i < keyLength; ++i)
    if (a[i] != b[i]) return a[i] < b[i];
  return GetLE32(a + keyLength) < GetLE32(b + keyLength);
}

// True when item a comes before item b: key, then record number.
inline bool ItemBefore(const uint8_t* a, const uint8_t* b, TKeyCompare compare, int keyLength) {
  return compare == CompareBytes ? BytesBefore(a, b, keyLength)
                                 : CompareItems(a, b, compare, keyLength) < 0;
}

}  // namespace

void QuickSortKeys(uint8_t** items, size_t count, TKeyCompare compare, int keyLength) {
  // No two items are equal (record numbers differ), so any correct sort
  // gives the same order; the library's sort has no quadratic worst case.
  if (compare == CompareBytes) {
    std::sort(items, items + count, [keyLength](const uint8_t* a, const uint8_t* b) {
      return BytesBefore(a, b, keyLength);
    });
    return;
  }
  std::sort(items, items + count, [&](const uint8_t* a, const uint8_t* b) {
    return CompareItems(a, b, compare, keyLength) < 0;
  });
}

// ---- Bulk build ----

namespace {

constexpr size_t kMinRwBuffer = 4096;
constexpr size_t kMaxRwBuffer = 65512;
constexpr size_t kPoolBlock = 32758;
constexpr size_t kPoolOverhead = 10;  // header of a pooled block
constexpr size_t kCursorSize = 14;
constexpr size_t kMinSlotPointers = 256;
const char kContext[] = " [MakeIndex]";

// Deletes the temporary run file when the build ends.
struct RunFile {
  std::string name;
  zl::os::File file;
  ~RunFile() {
    if (file.IsOpen()) file.Close();
    if (!name.empty()) zl::os::DeleteFile(name);
  }
};

// Reads one run of the temporary file through its buffer during the merge.
struct Cursor {
  uint64_t offset = 0;  // next unread byte of the run
  uint64_t end = 0;     // end of the run
  uint8_t* buffer = nullptr;
  size_t capacity = 0;  // buffer size in bytes (whole items)
  size_t bytes = 0;     // bytes in the buffer
  size_t position = 0;  // current item in the buffer
  const uint8_t* Item() const { return buffer + position; }
};

class Builder {
 public:
  Builder(const TBuildLayout& layout, TKeySource& source, zl::os::File& index)
      : layout_(layout),
        source_(source),
        index_(index),
        keyLength_(layout.KeyLength),
        itemSize_(static_cast<size_t>(layout.KeyLength) + 4),
        count_(source.RecordCount()) {}

  int32_t Run() {
    if (!Size() || !CheckDisk()) return -1;
    StartProgress();
    if (!FirstPass()) return -1;
    return SecondPass();
  }

 private:
  // Memory the build may still take.
  int64_t Free() const { return Engine().FreeMemory - held_; }

  bool Fail(uint16_t code, const std::string& context) {
    SetError(code, context);
    return false;
  }

  bool IoFail(int code) {
    return Fail(static_cast<uint16_t>(code != 0 ? code : zl::os::kDiskFull), kContext);
  }

  // ---- Sizing ----

  bool Size() {
    const int m = std::max(layout_.MaxKeys, 1);
    levels_ = 2;
    for (int64_t n = count_; n / m > 0; n /= m) ++levels_;
    const int64_t stack = int64_t{levels_} * static_cast<int64_t>(mdx::kNodeSize);
    if (Free() < stack) return Fail(kErrNoMemory, " for allocating reindex stack [MakeIndex]");
    held_ += stack;

    const double s = static_cast<double>(itemSize_);
    const double x = std::sqrt(static_cast<double>(count_) * (s + 4) * (s + 14));
    double f = static_cast<double>(Free()) - kMinRwBuffer - x - 512;
    if (f < 0) {
      return Fail(kErrNoMemory, "Additional " + std::to_string(std::llround(-f)) +
                                    " bytes of memory are needed." + kContext);
    }
    if (f / 2 >= static_cast<double>(kMaxRwBuffer - kMinRwBuffer)) {
      rwSize_ = kMaxRwBuffer;
      f -= static_cast<double>(kMaxRwBuffer - kMinRwBuffer);
    } else {
      f /= 2;
      rwSize_ = kMinRwBuffer + static_cast<size_t>(f);
    }
    if (Free() < static_cast<int64_t>(rwSize_))
      return Fail(kErrNoMemory, " to allocate RW buffer [MakeIndex]");
    rw_.assign(rwSize_, 0);
    held_ += static_cast<int64_t>(rwSize_);

    const double p = x + f + 512 - 128;
    poolBytes_ = p > static_cast<double>(kPoolBlock) ? kPoolBlock : static_cast<size_t>(p);
    itemsPerPool_ = poolBytes_ / itemSize_;
    size_t pointers = poolBytes_ / 4;
    while (Free() <= static_cast<int64_t>(4 * pointers) && pointers >= kMinSlotPointers)
      pointers /= 2;
    if (pointers < kMinSlotPointers)
      return Fail(kErrNoMemory, " to allocate at least 256 s_ptrs [MakeIndex]");
    slotPointers_ = pointers;
    pointerBytes_ = 4 * pointers;
    held_ += static_cast<int64_t>(pointerBytes_);
    return true;
  }

  bool CheckDisk() {
    const int m = std::max(layout_.MaxKeys, 1);
    int64_t bytes = static_cast<int64_t>(count_) * static_cast<int64_t>(itemSize_);
    int64_t n = count_;
    for (int i = 0; i < levels_; ++i) {
      bytes += (n / m + 1) * static_cast<int64_t>(mdx::kNodeSize);
      n /= m;
    }
    const int64_t needed = bytes / 1024;
    const int64_t free = DiskFreeKB(FSplit(index_.name()).dir);
    if (free >= 0 && free < needed) {
      return Fail(kErrNoDiskSpace, "Available disk space: " + std::to_string(free) + " KBytes;" +
                                       "needed: " + std::to_string(needed) + " KBytes [MakeIndex]");
    }
    return true;
  }

  // ---- Progress ----

  void StartProgress() {
    const TIndexUnitState& s = IndexUnit();
    progress_ = s.ProgressProc;
    callsLeft_ = progress_ != nullptr ? s.ProgressCount : 0;
    const int32_t step = callsLeft_ > 0 ? (count_ / callsLeft_) * 2 : 0;
    step_ = step > 0 ? step : 2;
  }

  void Tick(int64_t number) {
    if (callsLeft_ > 0 && number % step_ == 0) {
      --callsLeft_;
      progress_();
    }
  }

  // ---- First pass ----

  // Makes at least one free slot: grows the slots by a pool, or by the
  // unused tail of the slot-pointer array; false when no slot can be added.
  bool GrowSlots() {
    if (slots_.size() >= slotPointers_) return false;
    if (poolsMayGrow_ && itemsPerPool_ > 0 &&
        Free() > static_cast<int64_t>(poolBytes_ + kPoolOverhead)) {
      pools_.push_back(std::make_unique<uint8_t[]>(poolBytes_));
      held_ += static_cast<int64_t>(poolBytes_ + kPoolOverhead);
      const size_t add = std::min(itemsPerPool_, slotPointers_ - slots_.size());
      for (size_t i = 0; i < add; ++i) slots_.push_back(pools_.back().get() + i * itemSize_);
      return true;
    }
    if (!poolsMayGrow_) return false;
    // No more pools: the pointers not yet needed become item storage.
    poolsMayGrow_ = false;
    const size_t remaining = slotPointers_ - slots_.size();
    const size_t extra = remaining * 4 / (itemSize_ + 4);
    if (extra == 0) return false;
    tail_ = std::make_unique<uint8_t[]>(extra * itemSize_);
    for (size_t i = 0; i < extra; ++i) slots_.push_back(tail_.get() + i * itemSize_);
    slotPointers_ = slots_.size();
    return true;
  }

  bool FirstPass() {
    source_.SetReadAhead(rwSize_ / 2);
    for (int32_t record = 1; record <= count_; ++record) {
      Tick(record);
      if (filled_ == slots_.size() && !GrowSlots()) {
        if (filled_ == 0) return Fail(kErrNoMemory, " to allocate at least 256 s_ptrs [MakeIndex]");
        if (!FlushRun()) return false;
      }
      uint8_t* item = slots_[filled_];
      const int got = source_.Produce(record, item);
      if (got < 0) return false;
      if (got == 0) continue;
      PutLE32(item + keyLength_, static_cast<uint32_t>(record));
      ++filled_;
    }
    if (runs_ == 0) {
      sorted_.assign(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(filled_));
      QuickSortKeys(sorted_.data(), sorted_.size(), layout_.Compare, keyLength_);
      return true;
    }
    if (filled_ > 0 && !FlushRun()) return false;
    return StartMerge();
  }

  // Sorts the filled slots and writes them to the run file as one run.
  bool FlushRun() {
    if (runs_ == 0) {
      runCapacity_ = filled_;
      runFile_.name = UniqueFilename();
      if (runFile_.name.empty()) return false;
      int code = runFile_.file.Open(runFile_.name, zl::os::kModeReadWriteExclusive);
      if (code != 0) return IoFail(code);
    }
    total_ += filled_;
    sorted_.assign(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(filled_));
    QuickSortKeys(sorted_.data(), sorted_.size(), layout_.Compare, keyLength_);
    const size_t chunk = (rwSize_ / 2) / itemSize_ * itemSize_;
    uint8_t* out = rw_.data() + rwSize_ / 2;
    size_t used = 0;
    for (const uint8_t* item : sorted_) {
      if (used + itemSize_ > chunk) {
        if (!WriteRunBytes(out, used)) return false;
        used = 0;
      }
      std::memcpy(out + used, item, itemSize_);
      used += itemSize_;
    }
    if (used > 0 && !WriteRunBytes(out, used)) return false;
    ++runs_;
    filled_ = 0;
    return true;
  }

  bool WriteRunBytes(const uint8_t* data, size_t size) {
    size_t done = 0;
    int code = runFile_.file.Write(data, size, &done);
    if (code != 0 || done != size) return IoFail(code);
    return true;
  }

  // ---- Merge ----

  bool StartMerge() {
    // The slot pointers are no longer needed.
    held_ -= static_cast<int64_t>(pointerBytes_);
    sorted_ = {};
    slots_ = {};
    tail_.reset();
    const size_t runs = runs_;
    while (Free() <= static_cast<int64_t>(kCursorSize * runs)) {
      if (pools_.empty()) return Fail(kErrNoMemory, "after freeing all pools [MakeIndex]");
      pools_.pop_back();
      held_ -= static_cast<int64_t>(poolBytes_ + kPoolOverhead);
    }
    held_ += static_cast<int64_t>(kCursorSize * runs);

    size_t perBuffer = 0;  // items per run buffer
    size_t poolItems = itemsPerPool_;
    if (!pools_.empty()) {
      const size_t runsPerPool = (runs - 1) / pools_.size() + 1;
      perBuffer = poolItems / runsPerPool;
    } else {
      // Ask for pools again, smaller after each refusal (once down to one
      // item per run).
      for (;;) {
        const size_t bytes = poolItems * itemSize_;
        if (poolItems > 0 && Free() > static_cast<int64_t>(bytes + kPoolOverhead)) {
          pools_.push_back(std::make_unique<uint8_t[]>(bytes));
          held_ += static_cast<int64_t>(bytes + kPoolOverhead);
          perBuffer = poolItems / runs;
          break;
        }
        if (poolItems <= runs) break;
        poolItems = std::max(poolItems / 2, runs);
      }
    }
    if (perBuffer == 0) return Fail(kErrNoMemory, "after freeing all pools [MakeIndex]");

    // Carve one buffer per run from the pools in order.
    const size_t bufferBytes = perBuffer * itemSize_;
    const size_t poolCapacity = poolItems * itemSize_;
    size_t pool = 0;
    size_t used = 0;
    cursors_.resize(runs);
    const uint64_t runBytes = static_cast<uint64_t>(runCapacity_) * itemSize_;
    const uint64_t allBytes = static_cast<uint64_t>(total_) * itemSize_;
    for (size_t r = 0; r < runs; ++r) {
      if (used + bufferBytes > poolCapacity) {
        ++pool;
        used = 0;
      }
      if (pool >= pools_.size()) return Fail(kErrNoMemory, "after freeing all pools [MakeIndex]");
      Cursor& c = cursors_[r];
      c.buffer = pools_[pool].get() + used;
      c.capacity = bufferBytes;
      used += bufferBytes;
      c.offset = r * runBytes;
      c.end = std::min<uint64_t>(c.offset + runBytes, allBytes);
    }
    for (Cursor& c : cursors_) {
      int state = Refill(c);
      if (state < 0) return false;
      if (state > 0) Insert(&c, 0);
    }
    return true;
  }

  // Reads the next part of a run into its buffer: 1 when items are there,
  // 0 when the run is used up, -1 on an error.
  int Refill(Cursor& c) {
    c.position = 0;
    c.bytes = 0;
    if (c.offset >= c.end) return 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(c.capacity, c.end - c.offset));
    size_t done = 0;
    int code = runFile_.file.ReadAt(c.offset, c.buffer, want, &done);
    if (code != 0 || done % itemSize_ != 0) {
      IoFail(code != 0 ? code : kErrReadFault);
      return -1;
    }
    c.bytes = done;
    c.offset = done < want ? c.end : c.offset + done;
    return done > 0 ? 1 : 0;
  }

  // Puts a cursor into the order among order_[from..] by bisection.
  void Insert(Cursor* c, size_t from) {
    size_t lo = from;
    size_t hi = order_.size();
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (ItemBefore(order_[mid]->Item(), c->Item(), layout_.Compare, keyLength_))
        lo = mid + 1;
      else
        hi = mid;
    }
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(lo), c);
  }

  // The next item in sorted order, nullptr at the end or on an error
  // (`failed` set).
  const uint8_t* NextItem(bool& failed) {
    if (runs_ == 0) return next_ < sorted_.size() ? sorted_[next_++] : nullptr;
    if (pendingCursor_ != nullptr) {
      // Advance the cursor whose item was handed out last, then put it
      // back in order.
      Cursor* c = pendingCursor_;
      pendingCursor_ = nullptr;
      order_.erase(order_.begin());
      c->position += itemSize_;
      bool more = c->position < c->bytes;
      if (!more) {
        int state = Refill(*c);
        if (state < 0) {
          failed = true;
          return nullptr;
        }
        more = state > 0;
      }
      if (more) Insert(c, 0);
    }
    if (order_.empty()) return nullptr;
    pendingCursor_ = order_.front();
    return pendingCursor_->Item();
  }

  // ---- Second pass ----

  // One node under construction per tree level.
  struct Level {
    std::array<uint8_t, mdx::kNodeSize> node{};
    int keys = 0;
    std::vector<uint8_t> max;  // largest key of the subtree built so far
  };

  int32_t SecondPass() {
    const int32_t firstPage = AppendPage(index_);
    if (firstPage < 0) {
      IoFail(0);
      return -1;
    }
    nextBlock_ = firstPage / static_cast<int32_t>(mdx::kPagesPerNode);
    bufferStart_ = nextBlock_;
    nodeBufferSize_ = rwSize_ / mdx::kNodeSize * mdx::kNodeSize;
    levelNodes_.resize(static_cast<size_t>(std::max(levels_, 2)));

    std::vector<uint8_t> previous;
    int64_t number = 0;
    bool failed = false;
    while (const uint8_t* item = NextItem(failed)) {
      Tick(++number);
      if (layout_.Unique && !previous.empty() &&
          layout_.Compare(previous.data(), item, keyLength_) == 0)
        continue;
      previous.assign(item, item + keyLength_);
      if (!AddLeafItem(item)) return -1;
    }
    if (failed) return -1;
    while (callsLeft_ > 0) {
      --callsLeft_;
      progress_();
    }
    int32_t root = Finish();
    if (root < 0 || !FlushNodes()) return -1;
    return root;
  }

  bool AddLeafItem(const uint8_t* item) {
    Level& leaf = levelNodes_[0];
    if (leaf.keys == layout_.MaxKeys) {
      int32_t page = WriteLevel(0);
      if (page < 0 || !Push(1, page, leaf.max)) return false;
      Clear(leaf);
    }
    uint8_t* entry = NodeEntry(leaf.node.data(), leaf.keys, layout_.ItemLength);
    std::memcpy(entry + mdx::kEntryNumber, item + keyLength_, 4);
    std::memcpy(entry + mdx::kEntryKey, item, static_cast<size_t>(keyLength_));
    ++leaf.keys;
    leaf.max.assign(item, item + keyLength_);
    return true;
  }

  // Hands a written child node up to level k: a new entry with the child's
  // largest key, or, in a full node, its trailing page, which completes the
  // node and sends it up in turn.
  bool Push(size_t k, int32_t page, const std::vector<uint8_t>& max) {
    if (k >= levelNodes_.size()) levelNodes_.resize(k + 1);
    Level& level = levelNodes_[k];
    uint8_t* entry = NodeEntry(level.node.data(), level.keys, layout_.ItemLength);
    PutLE32(entry + mdx::kEntryNumber, static_cast<uint32_t>(page));
    level.max = max;
    if (level.keys < layout_.MaxKeys) {
      std::memcpy(entry + mdx::kEntryKey, max.data(), static_cast<size_t>(keyLength_));
      ++level.keys;
      return true;
    }
    const int32_t written = WriteLevel(k);
    if (written < 0) return false;
    std::vector<uint8_t> subtreeMax = std::move(level.max);
    Clear(level);
    return Push(k + 1, written, subtreeMax);
  }

  // Writes what is left on the level stack, bottom-up; returns the root.
  // A level left without keys passes its pending child to the level above,
  // so no subtree is lost.
  int32_t Finish() {
    int32_t pending = 0;
    size_t top = 0;
    for (size_t k = 0; k < levelNodes_.size(); ++k) {
      if (levelNodes_[k].keys > 0) top = k;
    }
    for (size_t k = 0; k <= top; ++k) {
      Level& level = levelNodes_[k];
      if (pending != 0) {
        uint8_t* trailing = NodeEntry(level.node.data(), level.keys, layout_.ItemLength);
        PutLE32(trailing + mdx::kEntryNumber, static_cast<uint32_t>(pending));
      }
      if (level.keys > 0 || k == 0) {
        pending = WriteLevel(k);
        if (pending < 0) return -1;
      }
    }
    return pending;
  }

  void Clear(Level& level) {
    level.node.fill(0);
    level.keys = 0;
  }

  // Writes the node of level k as the next block; returns its page.
  int32_t WriteLevel(size_t k) {
    Level& level = levelNodes_[k];
    PutLE16(level.node.data() + mdx::kNodeKeyCount, static_cast<uint16_t>(level.keys));
    const size_t offset = static_cast<size_t>(nextBlock_ - bufferStart_) * mdx::kNodeSize;
    if (offset + mdx::kNodeSize > nodeBufferSize_) {
      if (!FlushNodes()) return -1;
      return WriteLevel(k);
    }
    std::memcpy(rw_.data() + offset, level.node.data(), mdx::kNodeSize);
    return (nextBlock_++) * static_cast<int32_t>(mdx::kPagesPerNode);
  }

  bool FlushNodes() {
    const size_t bytes = static_cast<size_t>(nextBlock_ - bufferStart_) * mdx::kNodeSize;
    if (bytes > 0) {
      size_t done = 0;
      int code = index_.WriteAt(static_cast<uint64_t>(bufferStart_) * mdx::kNodeSize, rw_.data(),
                                bytes, &done);
      if (code != 0 || done != bytes) return IoFail(code);
    }
    bufferStart_ = nextBlock_;
    return true;
  }

  const TBuildLayout& layout_;
  TKeySource& source_;
  zl::os::File& index_;
  const int keyLength_;
  const size_t itemSize_;
  const int32_t count_;

  int64_t held_ = 0;  // bytes the build holds
  int levels_ = 2;
  size_t rwSize_ = 0;
  std::vector<uint8_t> rw_;
  size_t poolBytes_ = 0;
  size_t itemsPerPool_ = 0;
  size_t slotPointers_ = 0;
  size_t pointerBytes_ = 0;  // size of the slot-pointer array as allocated
  bool poolsMayGrow_ = true;
  std::vector<std::unique_ptr<uint8_t[]>> pools_;
  std::unique_ptr<uint8_t[]> tail_;
  std::vector<uint8_t*> slots_;   // item slots with memory
  size_t filled_ = 0;             // slots holding an item of the current run
  std::vector<uint8_t*> sorted_;  // sorted pointers of a run or of all items
  size_t next_ = 0;

  RunFile runFile_;
  size_t runs_ = 0;
  size_t runCapacity_ = 0;  // items of every run but the last
  size_t total_ = 0;        // items in all runs
  std::vector<Cursor> cursors_;
  std::vector<Cursor*> order_;
  Cursor* pendingCursor_ = nullptr;

  TIndexProgressProc progress_ = nullptr;
  int32_t callsLeft_ = 0;
  int32_t step_ = 2;

  std::vector<Level> levelNodes_;
  int32_t nextBlock_ = 0;
  int32_t bufferStart_ = 0;
  size_t nodeBufferSize_ = 0;
};

}  // namespace

int32_t BuildTree(const TBuildLayout& layout, TKeySource& source, zl::os::File& indexFile) {
  return Builder(layout, source, indexFile).Run();
}

}  // namespace zl::storage
