// Mending a shared index from its table after the processes that held it
// stopped. The keys every record must have are computed as key maintenance
// computes them (the record read as any read gives it, its FOR condition and
// key evaluated on it), then each tag's tree is walked and compared with
// them: an entry whose record no longer has that key goes, a record without
// its entry gets one. Only a tree that no longer holds together (a page out
// of the file, keys out of order, a record twice) is built anew, at the end
// of the file, as a new tag's tree is.
#include "storage/index_mend.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "storage/bytes.h"
#include "storage/engine_errors.h"
#include "storage/index.h"
#include "storage/index_nav.h"
#include "storage/index_update.h"
#include "storage/work_areas.h"
#include "work_areas_internal.h"

namespace zl::storage {

namespace {

// Keeps the current record of an area (buffers, number, end flags) and puts
// it back when the mend is done: the caller may be an append whose new
// record waits in the buffers.
class CurrentRecordKeeper {
 public:
  explicit CurrentRecordKeeper(TWorkArea& area)
      : area_(area),
        raw_(area.Dbf.Raw),
        record_(area.Dbf.RecordNumber),
        atEnd_(area.Dbf.AtEnd),
        atBeginning_(area.Dbf.AtBeginning) {
    // The native record is kept converted: the mend reads records into it.
    SettleNative(area);
    if (area.Native != nullptr) native_.assign(area.Native, area.Native + area.NativeSize);
  }
  ~CurrentRecordKeeper() {
    TDbfFile& dbf = area_.Dbf;
    dbf.Raw = raw_;
    dbf.RecordNumber = record_;
    dbf.AtEnd = atEnd_;
    dbf.AtBeginning = atBeginning_;
    if (!native_.empty()) std::memcpy(area_.Native, native_.data(), native_.size());
  }
  CurrentRecordKeeper(const CurrentRecordKeeper&) = delete;
  CurrentRecordKeeper& operator=(const CurrentRecordKeeper&) = delete;

 private:
  TWorkArea& area_;
  std::vector<uint8_t> raw_;
  std::vector<uint8_t> native_;
  int32_t record_;
  bool atEnd_;
  bool atBeginning_;
};

// One tag of the file, opened for the mend, with what the table says it
// must hold: for each record whether it has a key there (its FOR condition
// holds) and which.
struct TTagPlan {
  std::unique_ptr<TIndexTag> Tag;
  std::vector<uint8_t> Keys;    // key length bytes per record, record 1 first
  std::vector<uint8_t> Wanted;  // 1 when the record has a key in the tag

  int KeyLength() const { return Tag->KeyLength(); }
  uint8_t* KeyOf(int32_t record) {
    return Keys.data() + static_cast<size_t>(record - 1) * static_cast<size_t>(KeyLength());
  }
};

// Builds a tag's tree anew from the table at the end of the file and makes
// it the tag's tree; the old tree's nodes stay in the file, unreached.
bool RebuildTag(TIndexArea& index, TIndexTag& tag) {
  bool satisfied = false;
  const int32_t root = BuildTag(tag, tag.ForExpression, satisfied);
  // The build wrote its nodes straight to the file.
  index.Index.Nodes.Clear();
  if (root <= 0) return false;
  PutLE32(tag.Header.data() + mdx::kTagRoot, static_cast<uint32_t>(root));
  if (tag.Header[mdx::kTagHasFor] != 0) tag.Header[mdx::kTagForSatisfied] = satisfied ? 1 : 0;
  const int32_t next = AppendPage(index.Index.File);
  if (next > 0) {
    PutLE32(index.Index.Header.data() + mdx::kLastPage, static_cast<uint32_t>(next - 1));
    index.Index.HeaderChanged = true;
  }
  tag.AnchorChanged = true;
  WriteAnchor(index, tag);
  return !tag.AnchorChanged;
}

// Compares one tag's tree with its plan and mends it.
bool MendTag(TIndexArea& index, TWorkArea& area, TTagPlan& plan) {
  TIndexTag& tag = *plan.Tag;
  const int length = plan.KeyLength();
  const int32_t count = area.Dbf.RecordCount;
  const TTreeCheck tree = CheckTagTree(*tag.File, tag.Header.data(), tag.Compare, count, false);
  if (!tree.ok()) return RebuildTag(index, tag);
  auto entryKey = [&](size_t i) {
    return reinterpret_cast<const uint8_t*>(tree.KeyBytes.data()) + i * static_cast<size_t>(length);
  };
  // The tree holds every record at most once and none past the count.
  std::vector<uint8_t> held(static_cast<size_t>(count), 0);
  std::vector<size_t> stale;  // entries to take out
  std::vector<size_t> kept;   // entries that stay, in key order
  for (size_t i = 0; i < tree.Records.size(); ++i) {
    const int32_t record = tree.Records[i];
    if (plan.Wanted[static_cast<size_t>(record) - 1] == 0 ||
        tag.Compare(entryKey(i), plan.KeyOf(record), length) != 0) {
      stale.push_back(i);
    } else {
      held[static_cast<size_t>(record) - 1] = 1;
      kept.push_back(i);
    }
  }
  // A unique tag holds one entry per key, of any record that has it.
  auto keptHolds = [&](const uint8_t* key) {
    const auto at = std::lower_bound(
        kept.begin(), kept.end(), key,
        [&](size_t i, const uint8_t* k) { return tag.Compare(entryKey(i), k, length) < 0; });
    return at != kept.end() && tag.Compare(entryKey(*at), key, length) == 0;
  };
  std::vector<int32_t> missing;
  for (int32_t record = 1; record <= count; ++record) {
    const size_t r = static_cast<size_t>(record) - 1;
    if (plan.Wanted[r] == 0 || held[r] != 0) continue;
    if (tag.Unique() && keptHolds(plan.KeyOf(record))) continue;
    missing.push_back(record);
  }
  for (size_t i : stale) {
    if (DeleteIndexKey(tag, entryKey(i), tree.Records[i]) != 0) {
      if (Engine().LastError == 0)
        SetError(kErrInternal, "Index file corrupted. " + TagContextOf(tag) + " [MendIndex]");
      return false;
    }
  }
  // The records go in as appends put them in: each the current record.
  std::array<uint8_t, mdx::kMaxKeyLength + 1> key{};
  for (int32_t record : missing) {
    if (!work_areas::ReadRecord(area, record)) return false;
    CurrentRecordKey(tag, key.data());
    if (AppendIndex(tag, key.data()) != 0) return false;
  }
  return true;
}

}  // namespace

bool MendIndexFromTable() {
  TWorkArea* area = CurrentArea();
  TIndexArea* index = CurrentIndexArea();
  if (area == nullptr || index == nullptr || !index->Index.File.IsOpen() ||
      index->Index.Header.size() != mdx::kHeaderSize)
    return true;
  // Nothing this process kept of the file is current: the holders that
  // stopped wrote nodes without counting a change.
  index->Index.Nodes.Clear();
  IndexNav().Path.Drop();
  work_areas::RefreshCount(*area);
  CurrentRecordKeeper keeper(*area);
  // The mend's own seeks leave neither a path nor a found flag behind.
  struct SearchStateKeeper {
    bool found = IndexUnit().Found;
    ~SearchStateKeeper() {
      IndexNav().Path.Drop();
      IndexUnit().Found = found;
    }
  } searchState;

  std::vector<TTagPlan> plans;
  const int tags = std::min(TagCount(index->Index.Header.data()), mdx::kMaxTags);
  const int32_t count = area->Dbf.RecordCount;
  for (int n = 1; n <= tags; ++n) {
    TTagPlan plan;
    plan.Tag = OpenTag(n);
    if (plan.Tag == nullptr) return false;
    plan.Tag->Path = &IndexNav().Path;
    plan.Keys.assign(static_cast<size_t>(count) * static_cast<size_t>(plan.KeyLength()), 0);
    plan.Wanted.assign(static_cast<size_t>(count), 0);
    plans.push_back(std::move(plan));
  }
  // One pass over the table gives the keys of every tag.
  for (int32_t record = 1; record <= count; ++record) {
    if (!work_areas::ReadRecord(*area, record)) return false;
    for (TTagPlan& plan : plans) {
      plan.Wanted[static_cast<size_t>(record) - 1] = SatisfiesFor(*plan.Tag) ? 1 : 0;
      CurrentRecordKey(*plan.Tag, plan.KeyOf(record));
    }
  }
  for (TTagPlan& plan : plans)
    if (!MendTag(*index, *area, plan)) return false;
  return WriteMdxHeader(index->Index);
}

}  // namespace zl::storage
