// Sort keys and sort lists.
#include "sql/sort_list.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/data/conversions.h"
#include "platform/data/exceptions.h"
#include "sql/sql_helpers.h"
#include "value_conversions.h"

namespace zl::sql {

static_assert(std::endian::native == std::endian::little,
              "records hold their numbers in the machine's order, which must be little-endian");

namespace {

// A double's bits turned so that unsigned order is numeric order (a total
// order: NaNs sort past the infinities of their sign).
std::uint64_t OrderedBits(double value) {
  auto u = std::bit_cast<std::uint64_t>(value);
  return (u >> 63) != 0 ? ~u : u | (std::uint64_t{1} << 63);
}

template <typename T>
T Load(const std::uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Three-way comparison of one key's stored bytes, ascending.
int CompareKeyBytes(const TSortField& key, const std::uint8_t* a, const std::uint8_t* b) {
  switch (key.DataType()) {
    case ttString: {
      // Zero-padded, so bytewise order over the whole key is the texts' order.
      int c = std::memcmp(a, b, static_cast<std::size_t>(key.DataSize()));
      return (c > 0) - (c < 0);
    }
    case ttFloat: {
      std::uint64_t x = OrderedBits(Load<double>(a)), y = OrderedBits(Load<double>(b));
      return (x > y) - (x < y);
    }
    case ttInteger: {
      auto x = Load<std::int32_t>(a), y = Load<std::int32_t>(b);
      return (x > y) - (x < y);
    }
    case ttBoolean: {
      auto x = Load<std::uint16_t>(a), y = Load<std::uint16_t>(b);
      return (x > y) - (x < y);
    }
  }
  return 0;
}

// The keys of a record written as one byte string whose bytewise order is
// the list's order: texts as stored (zero-padded), integers and Booleans
// big-endian with an integer's sign bit turned, floats as OrderedBits
// big-endian, and every byte of a descending key inverted. It is read in
// chunks of 8 bytes, zero-padded past its end.
class OrderKey {
 public:
  explicit OrderKey(const TSortFields& keys) {
    for (int k = 0; k < keys.Count(); ++k) {
      const TSortField& key = keys.GetItem(k);
      parts_.push_back({key.Offset(), key.DataSize(), key.DataType(), key.Descending(), length_});
      length_ += key.DataSize();
    }
    std::size_t part = 0;
    for (std::int64_t begin = 0; begin < length_; begin += 8) {
      while (parts_[part].start + parts_[part].size <= begin) ++part;
      first_part_.push_back(part);
    }
  }

  int Chunks() const { return static_cast<int>(first_part_.size()); }

  // Writes chunks `first` to the last of a record's order key into `out`.
  void Write(const std::uint8_t* record, int first, std::uint8_t* out) const {
    const std::int64_t begin = std::int64_t{8} * first;
    std::memset(out, 0, static_cast<std::size_t>(std::int64_t{8} * Chunks() - begin));
    CopyBytes(record, first, length_, out);
  }

  // Chunk `index` of a record's order key, as one number.
  std::uint64_t Chunk(const std::uint8_t* record, int index) const {
    std::uint8_t bytes[8] = {};
    CopyBytes(record, index, std::min(std::int64_t{8} * index + 8, length_), bytes);
    return LoadBigEndian(bytes);
  }

  static std::uint64_t LoadBigEndian(const std::uint8_t* bytes) {
    std::uint64_t chunk;
    std::memcpy(&chunk, bytes, sizeof chunk);
    return __builtin_bswap64(chunk);  // the machine is little-endian
  }

 private:
  struct Part {
    std::int32_t offset;  // in the record
    std::int32_t size;
    TExprType type;
    bool descending;
    std::int64_t start;  // in the order key
  };

  // Copies a record's order key from the start of chunk `first` up to byte
  // `end` into `out`, which already holds zeros.
  void CopyBytes(const std::uint8_t* record, int first, std::int64_t end, std::uint8_t* out) const {
    const std::int64_t begin = std::int64_t{8} * first;
    for (std::size_t p = first_part_[first]; p < parts_.size() && parts_[p].start < end; ++p) {
      const Part& part = parts_[p];
      const std::int64_t from = std::max(begin, part.start);
      const std::int64_t to = std::min(end, part.start + part.size);
      const std::uint8_t* key = record + part.offset;
      std::uint8_t number[8];
      if (part.type != ttString) {
        Normalize(part.type, key, number);
        key = number;
      }
      key += from - part.start;
      std::uint8_t* dest = out + (from - begin);
      if (part.descending) {
        for (std::int64_t i = 0; i < to - from; ++i) dest[i] = static_cast<std::uint8_t>(~key[i]);
      } else {
        std::memcpy(dest, key, static_cast<std::size_t>(to - from));
      }
    }
  }

  // A number key's bytes in the order key, before any inversion.
  static void Normalize(TExprType type, const std::uint8_t* key, std::uint8_t* out) {
    std::uint64_t value = 0;
    int size = 0;
    switch (type) {
      case ttFloat:
        value = OrderedBits(Load<double>(key));
        size = 8;
        break;
      case ttInteger:
        value = static_cast<std::uint32_t>(Load<std::int32_t>(key)) ^ 0x80000000u;
        size = 4;
        break;
      case ttBoolean:
        value = Load<std::uint16_t>(key);
        size = 2;
        break;
      case ttString:
        break;
    }
    for (int i = size - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<std::uint8_t>(value);
  }

  std::vector<Part> parts_;
  std::vector<std::size_t> first_part_;  // per chunk, the first part it takes bytes of
  std::int64_t length_ = 0;
};

// One record in a sort: the chunk of its order key being sorted on, its
// number, which decides between records whose keys are equal, and its bytes.
struct SortEntry {
  std::uint64_t chunk;
  std::uint32_t id;
  const std::uint8_t* record;
};

// A radix sort on the 8-byte chunks of order keys, with a comparison sort
// per chunk. entries[begin, end) hold chunk `chunk` of their keys, and
// their ids rise among entries with equal chunks. They are ordered on that
// chunk; each run that agrees on it takes its next chunk (chunk_of(entry,
// c)) and is ordered on that, and so on to the last of `chunks`. Ties keep
// id order, so the result is that of a stable sort; comparisons touch the
// entries alone. take_run(begin, end, c) may finish a run that is about to
// need chunk c by itself: it returns true then.
template <typename ChunkOf, typename TakeRun>
void SortOnChunks(std::vector<SortEntry>& entries, std::size_t begin, std::size_t end, int chunk,
                  int chunks, ChunkOf chunk_of, TakeRun take_run) {
  struct Run {
    std::size_t begin, end;
    int chunk;
  };
  auto less = [](const SortEntry& a, const SortEntry& b) {
    return a.chunk != b.chunk ? a.chunk < b.chunk : a.id < b.id;
  };
  std::vector<Run> runs{{begin, end, chunk}};
  while (!runs.empty()) {
    const Run run = runs.back();
    runs.pop_back();
    auto first = entries.begin() + static_cast<std::ptrdiff_t>(run.begin);
    auto last = entries.begin() + static_cast<std::ptrdiff_t>(run.end);
    if (!std::is_sorted(first, last, less)) std::sort(first, last, less);
    const int next = run.chunk + 1;
    if (next >= chunks) continue;
    for (std::size_t i = run.begin; i < run.end;) {
      std::size_t j = i + 1;
      while (j < run.end && entries[j].chunk == entries[i].chunk) ++j;
      if (j - i > 1 && !take_run(i, j, next)) {
        for (std::size_t k = i; k < j; ++k) entries[k].chunk = chunk_of(entries[k], next);
        runs.push_back({i, j, next});
      }
      i = j;
    }
  }
}

// Runs whose remaining order keys take at most this many bytes are copied
// into one buffer and sorted there, in the processor's caches.
constexpr std::size_t kRunBuffer = 4 << 20;

// Writes -0.0 as 0.0: equal values then have equal bytes (IsEqual).
double StoredFloat(double value) { return value == 0 ? 0.0 : value; }

}  // namespace

// --- Keys --------------------------------------------------------------------

TSortList& TSortField::SortList() const { return fields_.SortList(); }

bool TSortField::ReadKey(void* buffer) { return SortList().GetFieldData(*this, buffer); }

void TSortField::WriteKey(const void* buffer) { SortList().SetFieldData(*this, buffer); }

std::string TSortField::GetAsString() { internal::CannotRead("string"); }
void TSortField::SetAsString(std::string_view) { internal::CannotAssign("string"); }
double TSortField::GetAsFloat() { internal::CannotRead("float"); }
void TSortField::SetAsFloat(double) { internal::CannotAssign("float"); }
std::int32_t TSortField::GetAsInteger() { internal::CannotRead("integer"); }
void TSortField::SetAsInteger(std::int32_t) { internal::CannotAssign("integer"); }
bool TSortField::GetAsBoolean() { internal::CannotRead("boolean"); }
void TSortField::SetAsBoolean(bool) { internal::CannotAssign("boolean"); }

std::string TSortStringField::GetAsString() {
  internal::TextBuffer text(static_cast<std::size_t>(DataSize()));
  return ReadKey(text.data()) ? std::string(text.Text()) : std::string();
}

void TSortStringField::SetAsString(std::string_view value) {
  // Room for DataSize - 1 bytes and the terminating zero; the rest is zeros.
  const auto size = static_cast<std::size_t>(DataSize());
  internal::TextBuffer stored(size);
  value.copy(stored.data(), std::min({value.size(), size - 1, value.find('\0')}));
  WriteKey(stored.data());
}

std::string TSortFloatField::GetAsString() {
  double value = 0;
  return ReadKey(&value) ? data::FloatToStr(value) : std::string();
}

void TSortFloatField::SetAsString(std::string_view value) {
  SetAsFloat(internal::TextToFloat(value));
}

double TSortFloatField::GetAsFloat() {
  double value = 0;
  return ReadKey(&value) ? value : 0;
}

void TSortFloatField::SetAsFloat(double value) {
  value = StoredFloat(value);
  WriteKey(&value);
}

std::string TSortIntegerField::GetAsString() {
  std::int32_t value = 0;
  return ReadKey(&value) ? data::IntToStr(value) : std::string();
}

void TSortIntegerField::SetAsString(std::string_view value) {
  SetAsInteger(internal::TextToInteger(value));
}

std::int32_t TSortIntegerField::GetAsInteger() {
  std::int32_t value = 0;
  return ReadKey(&value) ? value : 0;
}

void TSortIntegerField::SetAsInteger(std::int32_t value) { WriteKey(&value); }

std::string TSortBooleanField::GetAsString() {
  std::uint16_t value = 0;
  return ReadKey(&value) ? internal::BooleanLetter(value != 0) : std::string();
}

void TSortBooleanField::SetAsString(std::string_view value) {
  SetAsBoolean(internal::TextToBoolean(value));
}

bool TSortBooleanField::GetAsBoolean() {
  std::uint16_t value = 0;
  return ReadKey(&value) && value != 0;
}

void TSortBooleanField::SetAsBoolean(bool value) {
  std::uint16_t stored = value ? 1 : 0;
  WriteKey(&stored);
}

TSortField& TSortFields::GetItem(int index) const {
  if (index < 0 || index >= Count()) data::RaiseListIndexError(index);
  return *items_[index];
}

TSortField& TSortFields::Add(TExprType data_type) {
  std::unique_ptr<TSortField> key;
  switch (data_type) {
    case ttString:
      key = std::make_unique<TSortStringField>(*this);
      break;
    case ttFloat:
      key = std::make_unique<TSortFloatField>(*this);
      break;
    case ttInteger:
      key = std::make_unique<TSortIntegerField>(*this);
      break;
    case ttBoolean:
      key = std::make_unique<TSortBooleanField>(*this);
      break;
  }
  items_.push_back(std::move(key));
  return *items_.back();
}

// --- The sort list -------------------------------------------------------------

TSortList::TSortList(bool bookmark_mode) : fields_(*this), bookmark_mode_(bookmark_mode) {}

TSortField& TSortList::AddField(TExprType data_type, std::int32_t data_size, bool descending) {
  // The record size is fixed once records exist.
  if (GetRecordCount() > 0)
    throw ExQueryError("Cannot add a sort field to a list that holds records");
  std::int32_t size = 0;
  switch (data_type) {
    case ttString:
      size = std::max(data_size, 0) + 1;
      break;
    case ttFloat:
      size = 8;
      break;
    case ttInteger:
      size = 4;
      break;
    case ttBoolean:
      size = 2;
      break;
  }
  KeysChanged();
  TSortField& key = fields_.Add(data_type);
  key.data_size_ = size;
  key.descending_ = descending;
  key.offset_ = record_size_;
  record_size_ += size;
  return key;
}

void TSortList::CheckRecno(std::int32_t recno) const {
  if (recno < 1 || recno > GetRecordCount()) throw ExQueryError(kRecnoOutOfRange);
}

void TSortList::SetRecno(std::int32_t value) {
  CheckRecno(value);
  recno_ = value;
  // Walks go forward: fetch a record a few places on while this one is read.
  if (value <= GetRecordCount() - internal::kPrefetchDistance)
    internal::PrefetchBytes(RecordBytes(value - 1 + internal::kPrefetchDistance), record_size_);
}

bool TSortList::IsEqual(std::int32_t recno1, std::int32_t recno2) {
  CheckRecno(recno1);
  CheckRecno(recno2);
  const std::uint8_t* a = RecordBytes(recno1 - 1);
  const std::uint8_t* b = RecordBytes(recno2 - 1);
  return std::memcmp(a + 4, b + 4, static_cast<std::size_t>(record_size_ - 4)) == 0;
}

void TSortList::SortByAllKeys() {
  const std::int32_t n = GetRecordCount();
  if (fields_.Count() == 0 || n < 2) return;
  const OrderKey order(fields_);
  const int chunks = order.Chunks();
  std::vector<SortEntry> entries(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint8_t* record = RecordBytes(i);
    entries[i] = {order.Chunk(record, 0), static_cast<std::uint32_t>(i), record};
  }
  // A run small enough is sorted on a copy of the rest of its keys: each of
  // its records is read once instead of once per chunk. Its entries point
  // into the copy from then on.
  std::vector<std::uint8_t> buffer;
  auto take_run = [&](std::size_t begin, std::size_t end, int chunk) {
    const std::size_t m = end - begin;
    const std::size_t width = std::size_t{8} * static_cast<std::size_t>(chunks - chunk);
    if (m * width > kRunBuffer) return false;
    // No run needs more than all the records' keys: a short list takes a
    // short buffer.
    if (buffer.empty())
      buffer.resize(
          std::min(kRunBuffer, entries.size() * std::size_t{8} * static_cast<std::size_t>(chunks)));
    for (std::size_t k = begin; k < end; ++k) {
      // The records lie anywhere: ask for a few at once.
      const std::size_t ahead = 2 * internal::kPrefetchDistance;
      if (k + ahead < end) internal::PrefetchBytes(entries[k + ahead].record, record_size_);
      std::uint8_t* row = buffer.data() + (k - begin) * width;
      order.Write(entries[k].record, chunk, row);
      entries[k].chunk = OrderKey::LoadBigEndian(row);
      entries[k].record = row;
    }
    SortOnChunks(
        entries, begin, end, chunk, chunks,
        [chunk](const SortEntry& e, int c) {
          return OrderKey::LoadBigEndian(e.record + std::size_t{8} * (c - chunk));
        },
        [](std::size_t, std::size_t, int) { return false; });
    return true;
  };
  SortOnChunks(
      entries, 0, entries.size(), 0, chunks,
      [&](const SortEntry& e, int c) { return order.Chunk(e.record, c); }, take_run);
  buffer = {};
  std::vector<std::uint32_t> sorted(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) sorted[i] = entries[i].id;
  entries = {};
  Reorder(sorted);
}

void TSortList::Filter(const data::Variant& value) {
  matches_.clear();
  match_index_ = 0;
  match_bof_ = match_eof_ = true;
  if (fields_.Count() == 0) return;
  const TSortField& key = fields_.GetItem(0);

  // The value read as the key's type: a text, or the key's stored bytes.
  std::string text;
  std::uint8_t probe[8] = {};
  bool is_null = value.IsClear();
  try {
    switch (key.DataType()) {
      case ttString:
        if (!is_null) text = value.AsString();
        break;
      case ttFloat: {
        double d = is_null ? 0.0 : StoredFloat(value.AsFloat());
        std::memcpy(probe, &d, sizeof d);
        break;
      }
      case ttInteger: {
        std::int64_t i = 0;
        if (!is_null) {
          // A number with a fraction equals no integer.
          if (value.Type() == data::VarType::Double || value.Type() == data::VarType::Date) {
            double d = value.AsFloat();
            if (!(d >= INT32_MIN && d <= INT32_MAX) || d != std::trunc(d)) return;
            i = static_cast<std::int64_t>(d);
          } else {
            i = value.AsInt64();
          }
        }
        if (i < INT32_MIN || i > INT32_MAX) return;
        auto i32 = static_cast<std::int32_t>(i);
        std::memcpy(probe, &i32, sizeof i32);
        break;
      }
      case ttBoolean: {
        std::uint16_t b = !is_null && value.AsBoolean() ? 1 : 0;
        std::memcpy(probe, &b, sizeof b);
        break;
      }
    }
  } catch (const data::Exception&) {
    return;  // not a value of the key's type: nothing matches
  }

  const auto size = static_cast<std::size_t>(key.DataSize());
  if (!first_keys_valid_) {
    first_keys_.resize(size * static_cast<std::size_t>(GetRecordCount()));
    for (std::int32_t i = 0; i < GetRecordCount(); ++i)
      std::memcpy(first_keys_.data() + size * static_cast<std::size_t>(i),
                  RecordBytes(i) + key.Offset(), size);
    first_keys_valid_ = true;
  }
  // Record against value, in the list's order (reversed for a descending key).
  auto compare = [&](std::int32_t recno) {
    const std::uint8_t* p = first_keys_.data() + size * static_cast<std::size_t>(recno - 1);
    int c;
    if (key.DataType() == ttString) {
      std::size_t length =
          strnlen(reinterpret_cast<const char*>(p), static_cast<std::size_t>(key.DataSize()));
      c = std::memcmp(p, text.data(), std::min(length, text.size()));
      if (c == 0) c = (length > text.size()) - (length < text.size());
      c = (c > 0) - (c < 0);
    } else {
      c = CompareKeyBytes(key, p, probe);
    }
    return key.Descending() ? -c : c;
  };
  // The first record not below the value.
  std::int32_t low = 1, high = GetRecordCount();
  while (low <= high) {
    std::int32_t mid = low + (high - low) / 2;
    if (compare(mid) >= 0)
      high = mid - 1;
    else
      low = mid + 1;
  }
  for (std::int32_t r = low; r <= GetRecordCount() && compare(r) == 0; ++r) matches_.push_back(r);
  match_eof_ = matches_.empty();
}

void TSortList::FirstMatch() {
  match_index_ = 0;
  match_bof_ = true;
  match_eof_ = matches_.empty();
  if (!match_eof_) SetRecno(matches_[0]);
}

void TSortList::NextMatch() {
  if (match_eof_) return;
  match_bof_ = false;
  if (++match_index_ >= matches_.size()) {
    match_eof_ = true;
    return;
  }
  SetRecno(matches_[match_index_]);
}

void TSortList::SetSourceBookmark(const data::TBookmark& bookmark) {
  if (ActiveBuffer() == nullptr) return;
  bookmarks_.Release(GetSourceRecno());
  SetSourceRecno(bookmarks_.Add(bookmark));
}

data::TBookmark TSortList::GetSourceBookmark() { return bookmarks_.Get(GetSourceRecno()); }

bool TSortList::GetFieldData(TSortField& key, void* buffer) {
  const std::uint8_t* record = ActiveBuffer();
  if (record == nullptr) return false;
  std::memcpy(buffer, record + key.Offset(), static_cast<std::size_t>(key.DataSize()));
  return true;
}

std::int32_t TSortList::GetSourceRecno() {
  const std::uint8_t* record = ActiveBuffer();
  return record == nullptr ? 0 : Load<std::int32_t>(record);
}

void TSortList::Clear() {
  KeysChanged();
  first_keys_ = {};
  fields_.Clear();
  record_size_ = 4;
  recno_ = -1;
  bookmarks_.Clear();
  matches_.clear();
  match_index_ = 0;
  match_bof_ = match_eof_ = true;
}

// --- In memory -----------------------------------------------------------------

std::uint8_t* TMemSortList::Current() {
  return recno_ >= 1 && recno_ <= GetRecordCount() ? records_[recno_ - 1] : nullptr;
}

void TMemSortList::SetFieldData(TSortField& key, const void* buffer) {
  KeysChanged();
  if (std::uint8_t* record = Current())
    std::memcpy(record + key.Offset(), buffer, static_cast<std::size_t>(key.DataSize()));
}

void TMemSortList::SetSourceRecno(std::int32_t value) {
  if (std::uint8_t* record = Current()) std::memcpy(record, &value, sizeof value);
}

void TMemSortList::Insert() {
  KeysChanged();
  constexpr std::size_t kBlockSize = 1 << 16;
  auto size = static_cast<std::size_t>(record_size_);
  if (block_capacity_ - block_used_ < size) {
    block_capacity_ = std::max(kBlockSize / size, std::size_t{1}) * size;
    blocks_.push_back(std::make_unique<std::uint8_t[]>(block_capacity_));  // zero-filled
    block_used_ = 0;
  }
  records_.push_back(blocks_.back().get() + block_used_);
  block_used_ += size;
  recno_ = GetRecordCount();
}

void TMemSortList::Exchange(std::int32_t recno1, std::int32_t recno2) {
  CheckRecno(recno1);
  CheckRecno(recno2);
  KeysChanged();
  std::swap(records_[recno1 - 1], records_[recno2 - 1]);
}

void TMemSortList::Reorder(const std::vector<std::uint32_t>& order) {
  KeysChanged();
  std::vector<std::uint8_t*> sorted(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) sorted[i] = records_[order[i]];
  records_ = std::move(sorted);
}

void TMemSortList::Clear() {
  records_ = {};
  blocks_.clear();
  blocks_.shrink_to_fit();
  block_capacity_ = block_used_ = 0;
  TSortList::Clear();
}

// --- In a mapped file ----------------------------------------------------------

// The list is read in its keys' order while it is sorted and walked, each
// record many times: its pages stay (see KeepPages).
TFileSortList::TFileSortList(bool bookmark_mode, std::uint64_t map_size)
    : TSortList(bookmark_mode), file_(map_size) {
  file_.File().KeepPages();
}

std::uint8_t* TFileSortList::Current() {
  if (recno_ < 1 || recno_ > GetRecordCount()) return nullptr;
  // Only this list writes its file, so a record still in the buffer need
  // not be read again.
  const std::uint64_t offset = OffsetOf(recno_ - 1);
  if (offset == buffer_offset_ && buffer_.size() == static_cast<std::size_t>(record_size_))
    return buffer_.data();
  buffer_offset_ = kNoOffset;
  buffer_.resize(static_cast<std::size_t>(record_size_));
  file_.File().SetPosition(offset);
  file_.File().Read(buffer_.data(), buffer_.size());
  buffer_offset_ = offset;
  return buffer_.data();
}

void TFileSortList::WriteBack() {
  buffer_offset_ = kNoOffset;
  const std::uint64_t offset = OffsetOf(recno_ - 1);
  file_.File().SetPosition(offset);
  file_.File().Write(buffer_.data(), buffer_.size());
  buffer_offset_ = offset;
}

void TFileSortList::SetFieldData(TSortField& key, const void* buffer) {
  KeysChanged();
  std::uint8_t* record = Current();
  if (record == nullptr) return;
  std::memcpy(record + key.Offset(), buffer, static_cast<std::size_t>(key.DataSize()));
  WriteBack();
}

void TFileSortList::SetSourceRecno(std::int32_t value) {
  std::uint8_t* record = Current();
  if (record == nullptr) return;
  std::memcpy(record, &value, sizeof value);
  WriteBack();
}

void TFileSortList::Insert() {
  KeysChanged();
  TMemMapFile& file = file_.File();
  buffer_offset_ = kNoOffset;
  buffer_.assign(static_cast<std::size_t>(record_size_), 0);
  // Records follow one another from where the first one went.
  if (slots_.empty()) first_offset_ = file.UsedSize();
  const std::uint64_t offset = file.UsedSize();
  file.SetPosition(offset);
  file.Write(buffer_.data(), buffer_.size());
  slots_.push_back(static_cast<std::uint32_t>((offset - first_offset_) / buffer_.size()));
  buffer_offset_ = offset;
  recno_ = GetRecordCount();
}

void TFileSortList::Exchange(std::int32_t recno1, std::int32_t recno2) {
  CheckRecno(recno1);
  CheckRecno(recno2);
  KeysChanged();
  std::swap(slots_[recno1 - 1], slots_[recno2 - 1]);
}

const std::uint8_t* TFileSortList::RecordBytes(std::int32_t index) {
  return file_.File().View(OffsetOf(index), static_cast<std::size_t>(record_size_));
}

void TFileSortList::Reorder(const std::vector<std::uint32_t>& order) {
  KeysChanged();
  std::vector<std::uint32_t> sorted(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) sorted[i] = slots_[order[i]];
  slots_ = std::move(sorted);
}

void TFileSortList::Clear() {
  slots_ = {};
  buffer_ = {};
  buffer_offset_ = kNoOffset;
  file_.File().SetPosition(0);
  TSortList::Clear();
}

}  // namespace zl::sql
