// Result sets in memory and in a mapped temporary file.
#include "sql/xqbase_resultset.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <utility>

#include "sql/xqbase_sort.h"
#include "sql/xqlex_tokens.h"
#include "sql/xqmiscel.h"
#include "xqbase_util.h"

namespace zl::sql {

namespace {

constexpr std::uint16_t kNotNull = 0xFFFF;

std::uint16_t LoadFlag(const std::uint8_t* p) {
  std::uint16_t flag;
  std::memcpy(&flag, p, sizeof flag);
  return flag;
}

void StoreFlag(std::uint8_t* p, std::uint16_t flag) { std::memcpy(p, &flag, sizeof flag); }

std::int32_t LoadReference(const std::uint8_t* record) {
  std::int32_t value;
  std::memcpy(&value, record, sizeof value);
  return value;
}

}  // namespace

// --- The abstract set ------------------------------------------------------------

void TResultSet::SetRecNo(std::int32_t value) {
  // Returning before the range check lets a caller set the current record again at no cost, even
  // when the set has since emptied. For a walk, the prefetch index is value - 1 + the distance,
  // and the guard keeps it at or below count - 1.
  if (value == recno_) return;
  const std::int32_t count = GetRecordCount();
  if (value < 1 || value > count) throw ExQueryError("Recno out of range");
  recno_ = value;
  // Walks go forward: fetch a record a few places on while this one is read.
  if (value <= count - internal::kPrefetchDistance)
    Prefetch(value - 1 + internal::kPrefetchDistance);
}

// FindField gives null for an unknown name. This wrapper turns that into an error, so callers get
// a reference that is never null.
TxqField& TResultSet::FieldByName(std::string_view name) const {
  TxqField* field = FindField(name);
  if (field == nullptr) throw ExQueryError("Field " + std::string(name) + " was not found");
  return *field;
}

// Each field takes a 2-byte null flag followed by its data, padded to an even length. For example,
// after the 4-byte source reference, an INTEGER and a CHAR(5) give a record of 4 + (2+4) + (2+6) =
// 18 bytes.
TxqField& TResultSet::AddField(std::string field_name, std::string alternate_name,
                               bool use_display_label, std::uint16_t cast_length,
                               std::uint16_t cast_type, bool analyzer_flag,
                               data::TField* source_field, std::int32_t size, TExprType data_type) {
  // The record size is fixed once records exist.
  if (GetRecordCount() > 0)
    throw ExQueryError("Cannot add a field to a result set that holds records");
  // A cast type overrides the analyzer's data type. Any other cast value keeps the data type and
  // size that were passed in.
  switch (cast_type) {
    case xqtok::tkCHAR:
      // The analyzer sizes only string expressions; a CAST to CHAR holds
      // its own length whatever it converts.
      data_type = ttString;
      size = cast_length;
      break;
    case xqtok::tkINTEGER:
      data_type = ttInteger;
      break;
    case xqtok::tkBOOLEAN:
      data_type = ttBoolean;
      break;
    case xqtok::tkDATE:
    case xqtok::tkTIME:
    case xqtok::tkDATETIME:
    case xqtok::tkFLOAT:
    case xqtok::tkMONEY:
      data_type = ttFloat;  // day numbers with fractions
      break;
    default:
      break;
  }
  // A string's size comes from its argument, and a negative size counts as 0. A data type outside
  // these four cases keeps 0 bytes and takes only its flag.
  std::int64_t data_size = 0;
  switch (data_type) {
    case ttString:
      data_size = std::max(size, 0);
      break;
    case ttFloat:
      data_size = 8;
      break;
    case ttInteger:
      data_size = 4;
      break;
    case ttBoolean:
      data_size = 2;
      break;
  }
  // The odd-byte padding keeps every flag and value at an even offset, since every offset starts
  // from 4 and grows by even steps.
  std::int64_t area = data_size + data_size % 2;
  // Data sizes must fit the 16-bit data_size_, and record offsets must stay within int32.
  if (data_size > UINT16_MAX || record_size_ + 2 + area > INT32_MAX)
    throw ExQueryError("Field " + field_name + " is too large (" + std::to_string(data_size) +
                       " bytes)");
  TxqField& field = fields_.Add(data_type);
  field.SetFieldName(std::move(field_name));
  field.SetAlternateName(std::move(alternate_name));
  field.SetUseDisplayLabel(use_display_label);
  field.SetCastLength(cast_length);
  field.SetCastType(cast_type);
  field.SetAnalyzerFlag(analyzer_flag);
  field.SetSourceField(source_field);
  field.data_size_ = static_cast<std::uint16_t>(data_size);
  field.offset_ = record_size_;
  record_size_ += static_cast<std::int32_t>(2 + area);
  return field;
}

// Returns false both when there is no current record and when the field is null. When it returns
// true, buffer must have room for DataSize bytes.
bool TResultSet::GetFieldData(TxqField& column, void* buffer) {
  assert(&column.ResultSet() == this);
  std::int32_t index = CurrentIndex();
  if (index < 0) return false;
  const std::uint8_t* flag = LoadRecord(index) + column.Offset();
  // A flag of 0 means NULL. The flag is written as 0xFFFF when a value is stored, and a new record
  // is zero-filled, so every field starts NULL.
  if (LoadFlag(flag) == 0) return false;
  std::memcpy(buffer, flag + 2, column.DataSize());
  return true;
}

// A null buffer, or having no current record, leaves the field untouched. It does not make the
// field NULL.
void TResultSet::SetFieldData(TxqField& column, const void* buffer) {
  assert(&column.ResultSet() == this);
  std::int32_t index = CurrentIndex();
  if (index < 0 || buffer == nullptr) return;
  std::uint8_t* flag = LoadRecord(index) + column.Offset();
  StoreFlag(flag, kNotNull);
  std::memcpy(flag + 2, buffer, column.DataSize());
  // LoadRecord may return a scratch copy of a record held in a file. StoreRecord writes that copy
  // back, so it must follow every change.
  StoreRecord(index);
}

bool TResultSet::GetIsNull(TxqField& column) {
  std::int32_t index = CurrentIndex();
  return index >= 0 && LoadFlag(LoadRecord(index) + column.Offset()) == 0;
}

// Sets the field to NULL without clearing its old data bytes. GetFieldData never reads those bytes
// while the flag is 0.
void TResultSet::SetNull(TxqField& column) {
  std::int32_t index = CurrentIndex();
  if (index < 0) return;
  StoreFlag(LoadRecord(index) + column.Offset(), 0);
  StoreRecord(index);
}

// The sort list gives, in its own order, the 1-based source recnos to keep. Each one must be in
// range and named once, and any record it leaves out is released and dropped. For example, with 3
// records and a list of 3, 1, the order is [2, 0] and record 2 goes.
void TResultSet::SortWithList(TxqSortList& sort_list) {
  const std::int32_t count = GetRecordCount();
  std::vector<std::uint32_t> order;
  order.reserve(static_cast<std::size_t>(sort_list.GetRecordCount()));
  std::vector<bool> named(static_cast<std::size_t>(count));
  for (std::int32_t i = 1; i <= sort_list.GetRecordCount(); ++i) {
    sort_list.SetRecno(i);
    std::int32_t recno = sort_list.GetSourceRecno();
    // A bad or repeated recno throws before any bookmark is released or any record is moved.
    if (recno < 1 || recno > count || named[recno - 1]) throw ExQueryError("Recno out of range");
    named[recno - 1] = true;
    order.push_back(static_cast<std::uint32_t>(recno - 1));
  }
  for (std::int32_t i = 0; i < count; ++i)
    if (!named[i]) ReleaseBookmark(i);
  Reorder(order);
  // Clamping keeps the current recno valid when the list named fewer records than the set held.
  if (recno_ > GetRecordCount()) recno_ = GetRecordCount();
}

void TResultSet::ClearColumns() {
  fields_.Clear();
  // A record with no fields still holds its 4-byte source reference.
  record_size_ = 4;
}

void TResultSet::ClearAll() { ClearColumns(); }

// The reference is a bookmark handle only when it is positive. Zero and negative marks own
// nothing.
void TResultSet::ReleaseBookmark(std::int32_t index) {
  std::int32_t reference = LoadReference(LoadRecord(index));
  if (reference > 0) bookmarks_.Release(reference);
}

void TResultSet::WriteSourceReference(std::int32_t value) {
  std::int32_t index = CurrentIndex();
  std::memcpy(LoadRecord(index), &value, sizeof value);
  StoreRecord(index);
}

void TResultSet::SetSourceBookmark(const data::TBookmark& bookmark) {
  std::int32_t index = CurrentIndex();
  if (index < 0) return;
  // The new handle is added before the old one is released.
  std::int32_t handle = bookmarks_.Add(bookmark);
  ReleaseBookmark(index);
  WriteSourceReference(handle);
}

data::TBookmark TResultSet::GetSourceBookmark() { return bookmarks_.Get(SourceReference()); }

void TResultSet::FreeSourceBookmark() { SetSourceMark(0); }

// Only marks of 0 or below may be written here. A positive value would be taken for a handle and
// released later.
void TResultSet::SetSourceMark(std::int32_t mark) {
  assert(mark <= 0);
  std::int32_t index = CurrentIndex();
  if (index < 0) return;
  ReleaseBookmark(index);
  WriteSourceReference(mark);
}

std::int32_t TResultSet::SourceReference() {
  std::int32_t index = CurrentIndex();
  return index < 0 ? 0 : LoadReference(LoadRecord(index));
}

// Returns the old 1-based recnos of the records that stay, in order. For example, with records 1
// to 4 and record 2 marked, it returns [1, 3, 4].
std::vector<std::int32_t> TResultSet::DeleteMarkedRecords() {
  const std::int32_t count = GetRecordCount();
  std::vector<std::uint32_t> order;
  std::vector<std::int32_t> kept;
  order.reserve(static_cast<std::size_t>(count));
  kept.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    // A marked record holds no bookmark: the mark released it.
    if (LoadReference(LoadRecord(i)) == kDeleteMark) continue;
    order.push_back(static_cast<std::uint32_t>(i));
    kept.push_back(i + 1);
  }
  // When nothing was marked, the order is left untouched.
  if (static_cast<std::int32_t>(order.size()) != count) {
    Reorder(order);
    if (recno_ > GetRecordCount()) recno_ = GetRecordCount();
  }
  return kept;
}

// --- A file of records -----------------------------------------------------------

void TResultRecordFile::Restart() {
  // New records start after all bytes already used in the file, so the room held by earlier
  // records is not reused.
  first_position_ = file_.File().UsedSize();
  count_ = 0;
  scratch_position_ = kNoPosition;
}

std::uint32_t TResultRecordFile::Append(std::int32_t size) {
  // The first record of a run is placed after whatever the file already holds.
  if (count_ == 0) first_position_ = file_.File().UsedSize();
  TMemMapFile& file = file_.File();
  // The cache is marked invalid before the write, so if Write throws, scratch_ is not taken for
  // the record at that position.
  scratch_position_ = kNoPosition;
  // The new record is written as zeros, which makes every field NULL with no bookmark. scratch_
  // then stays as the cached copy of that record.
  scratch_.assign(static_cast<std::size_t>(size), 0);
  const std::uint64_t position = PositionOf(count_, size);
  file.SetPosition(position);
  file.Write(scratch_.data(), scratch_.size());
  scratch_position_ = position;
  return count_++;
}

std::uint8_t* TResultRecordFile::Load(std::uint32_t n, std::int32_t size) {
  // Only this object writes its file, so a record still in the scratch copy
  // need not be read again.
  const std::uint64_t position = PositionOf(n, size);
  // A cache hit must match both the position and the size, since PositionOf depends on the size.
  if (position == scratch_position_ && scratch_.size() == static_cast<std::size_t>(size))
    return scratch_.data();
  scratch_position_ = kNoPosition;
  scratch_.resize(static_cast<std::size_t>(size));
  // Records read in order come through the view, a page of them at a time;
  // a record met out of order is read through the file, which brings no
  // page of the view in (a walk in a sorted order over a large file would
  // bring in a page for each record).
  constexpr std::uint64_t kNear = 64 * 1024;
  // Reads within 64 KB ahead of the last one count as in order. For example, 100-byte records read
  // one after another each start at the previous end, a gap of 0.
  if (last_read_end_ != kNoPosition && position >= last_read_end_ &&
      position - last_read_end_ < kNear) {
    file_.File().SetPosition(position);
    file_.File().Read(scratch_.data(), scratch_.size());
  } else {
    file_.File().ReadThroughFile(position, scratch_.data(), scratch_.size());
  }
  last_read_end_ = position + scratch_.size();
  scratch_position_ = position;
  return scratch_.data();
}

// Writes scratch_ back as record n. It must hold that record, as the last Load or Append of n left
// it.
void TResultRecordFile::Store(std::uint32_t n, std::int32_t size) {
  const std::uint64_t position = PositionOf(n, size);
  scratch_position_ = kNoPosition;
  file_.File().SetPosition(position);
  file_.File().Write(scratch_.data(), scratch_.size());
  scratch_position_ = position;
}

// --- In memory, and past the limit in a file ---------------------------------------

bool TMemResultSet::MakeMemoryRoom() {
  // Capacity and block size are set by the first record of each run, since the record size cannot
  // change while records exist. A memory limit of 0 means no limit. For example, a limit of
  // 1,000,000 bytes and 18-byte records give a capacity of 55,555.
  if (memory_records_ == 0) {
    // The record size is fixed while records exist.
    const auto size = static_cast<std::uint64_t>(RecordSize());
    const std::uint64_t capacity = memory_limit_ == 0 ? UINT32_MAX : memory_limit_ / size;
    memory_capacity_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(capacity, UINT32_MAX));
    block_records_ = static_cast<std::uint32_t>(std::max<std::uint64_t>(kBlockBytes / size, 1));
  }
  // Returning false sends Insert to the file.
  if (memory_records_ >= memory_capacity_) return false;
  // A new block is needed each time memory_records_ reaches a multiple of block_records_.
  if (memory_records_ / block_records_ >= blocks_.size()) {
    // Blocks are not zeroed: each record is as it is inserted.
    blocks_.push_back(std::unique_ptr<std::uint8_t[]>(
        new std::uint8_t[std::size_t{block_records_} * static_cast<std::size_t>(RecordSize())]));
  }
  return true;
}

void TMemResultSet::Insert() {
  if (slots_.size() >= static_cast<std::size_t>(INT32_MAX))
    throw ExQueryError("Too many records in the result set");
  // Slots below memory_capacity_ are records in memory. A slot at memory_capacity_ + n is record n
  // of the file.
  if (MakeMemoryRoom()) {
    const std::uint32_t slot = memory_records_++;
    std::memset(MemoryRecord(slot), 0, static_cast<std::size_t>(RecordSize()));
    slots_.push_back(slot);
  } else {
    if (!file_) file_ = std::make_unique<TResultRecordFile>(map_size_);
    slots_.push_back(memory_capacity_ + file_->Append(RecordSize()));
  }
  // The new record becomes the current one.
  recno_ = GetRecordCount();
}

std::uint8_t* TMemResultSet::LoadRecord(std::int32_t index) {
  const std::uint32_t slot = slots_[index];
  if (slot < memory_capacity_) return MemoryRecord(slot);
  return file_->Load(slot - memory_capacity_, RecordSize());
}

void TMemResultSet::StoreRecord(std::int32_t index) {
  const std::uint32_t slot = slots_[index];
  // Records in memory are changed in place, so only records in the file need writing back.
  if (slot >= memory_capacity_) file_->Store(slot - memory_capacity_, RecordSize());
}

void TMemResultSet::Delete() {
  std::int32_t index = CurrentIndex();
  if (index < 0) return;
  ReleaseBookmark(index);
  // Only the slot goes. The record's room in memory or in the file is not reused.
  slots_.erase(slots_.begin() + index);
  // Deleting the last record moves to the new last one, and deleting the only record leaves recno
  // at 0.
  if (recno_ > GetRecordCount()) recno_ = GetRecordCount();
}

void TMemResultSet::Reorder(const std::vector<std::uint32_t>& order) {
  std::vector<std::uint32_t> sorted(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) sorted[i] = slots_[order[i]];
  slots_ = std::move(sorted);
  // When most records in memory were dropped (grouping keeps one record a
  // group), the kept ones move to new blocks and the old blocks go.
  std::uint32_t kept = 0;
  for (std::uint32_t slot : slots_) kept += slot < memory_capacity_ ? 1 : 0;
  // For example, 1000 records in memory of which grouping keeps 300: 300 is not above 500, so the
  // 300 are copied into new blocks.
  if (blocks_.size() < 2 || kept > memory_records_ / 2) return;
  // The old blocks stay alive in old_blocks until every kept record has been copied out of them.
  std::vector<std::unique_ptr<std::uint8_t[]>> old_blocks = std::move(blocks_);
  const std::uint32_t old_block_records = block_records_;
  blocks_.clear();
  memory_records_ = 0;
  const auto size = static_cast<std::size_t>(RecordSize());
  for (std::uint32_t& slot : slots_) {
    if (slot >= memory_capacity_) continue;
    const std::uint8_t* from =
        old_blocks[slot / old_block_records].get() + std::size_t{slot % old_block_records} * size;
    // This cannot fail here. With memory_records_ at 0, it works out the capacity again, and the
    // kept records always fit.
    MakeMemoryRoom();
    const std::uint32_t moved = memory_records_++;
    std::memcpy(MemoryRecord(moved), from, size);
    slot = moved;
  }
}

void TMemResultSet::Prefetch(std::int32_t index) {
  // Records in the file are read when they are reached.
  const std::uint32_t slot = slots_[index];
  if (slot < memory_capacity_) internal::PrefetchBytes(MemoryRecord(slot), RecordSize());
}

void TMemResultSet::ClearRecords() {
  ReleaseAllBookmarks();
  slots_ = {};
  // Assigning a new vector releases the old storage, which clear() would keep.
  blocks_ = std::vector<std::unique_ptr<std::uint8_t[]>>();
  memory_records_ = 0;
  // A capacity of 0, together with memory_records_ at 0, makes the next Insert work out its
  // capacity again.
  memory_capacity_ = 0;
  file_.reset();  // deletes the file
  recno_ = -1;
}

void TMemResultSet::ClearAll() {
  ClearColumns();
  ClearRecords();
}

// --- In a mapped file ------------------------------------------------------------

TFileResultSet::TFileResultSet(std::uint64_t map_size)
    : map_size_(map_size), file_(std::make_unique<TResultRecordFile>(map_size)) {}

std::uint8_t* TFileResultSet::LoadRecord(std::int32_t index) {
  return file_->Load(slots_[index], RecordSize());
}

void TFileResultSet::StoreRecord(std::int32_t index) { file_->Store(slots_[index], RecordSize()); }

void TFileResultSet::Insert() {
  // ClearAll drops the file, so the first Insert after it makes a new one.
  if (!file_) file_ = std::make_unique<TResultRecordFile>(map_size_);
  // Records follow one another from where the first one went (records that
  // were deleted keep their room).
  if (slots_.empty()) file_->Restart();
  slots_.push_back(file_->Append(RecordSize()));
  recno_ = GetRecordCount();
}

void TFileResultSet::Delete() {
  std::int32_t index = CurrentIndex();
  if (index < 0) return;
  ReleaseBookmark(index);
  slots_.erase(slots_.begin() + index);
  if (recno_ > GetRecordCount()) recno_ = GetRecordCount();
}

// Only the slot order changes. Records stay where they are in the file.
void TFileResultSet::Reorder(const std::vector<std::uint32_t>& order) {
  std::vector<std::uint32_t> sorted(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) sorted[i] = slots_[order[i]];
  slots_ = std::move(sorted);
}

void TFileResultSet::ClearRecords() {
  ReleaseAllBookmarks();
  slots_ = {};
  // The file is kept. The next Insert restarts after the bytes already used in it.
  recno_ = -1;
}

void TFileResultSet::ClearAll() {
  ClearColumns();
  ClearRecords();
  file_.reset();  // deletes the temporary file
}

}  // namespace zl::sql
