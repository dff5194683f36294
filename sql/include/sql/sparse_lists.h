// Small containers of the SQL engine's statement model: sparse arrays and
// lists indexed by record number, the per-aggregate accumulator store, the
// aggregate items and lists that hold it, the user-defined index range of the
// RANGE clause and the ParamsAsFields list of the query component.
//
// Accumulators are indexed by result record number. A result of many rows has
// few groups, so the store is sparse: only indexes that receive a value take
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/data/exceptions.h"
#include "platform/data/strings.h"
#include "platform/data/variant.h"
#include "sql/sql_helpers.h"

namespace zl::sql {

// The message of a negative index given to a sparse array or list.
inline constexpr char kSparseIndexError[] = "List Index Error!";

// The section size of a sparse array, chosen at creation: Small sections
// hold 16 entries, Large ones 256.
enum class SparseQuantum : std::uint8_t { Small, Large };

template <class T, class Slot = T*>
class TSparseList;

// Values indexed by a 32-bit index 0 .. 2^31-1, of which few are present. The
// indexes are cut into sections of 16 or 256 slots; a section is allocated
// (empty) when one of its slots is first written, and the section table grows
// to the highest section written. An empty Slot means "absent".
//
// Slot is T* (the array does not own the values) or std::unique_ptr<T> (it
// does: overwriting or clearing a slot frees its value).
//
// The last read is cached, so reading the same index again costs no lookup;
// every write clears the cache.
template <class T, class Slot = T*>
class TSparsePointerArray {
 public:
  explicit TSparsePointerArray(SparseQuantum quantum)
      : shift_(quantum == SparseQuantum::Small ? 4 : 8), mask_((1 << shift_) - 1) {}
  TSparsePointerArray(const TSparsePointerArray&) = delete;
  TSparsePointerArray& operator=(const TSparsePointerArray&) = delete;
  TSparsePointerArray(TSparsePointerArray&&) noexcept = default;
  TSparsePointerArray& operator=(TSparsePointerArray&&) noexcept = default;

  // The value at an index; nullptr when absent or the index is negative.
  T* GetAt(std::int32_t index) const {
    if (index < 0) return nullptr;
    if (index == cache_index_) return cache_value_;
    T* value = nullptr;
    if (const Slot* slot = FindSlot(index)) value = Raw(*slot);
    cache_index_ = index;
    cache_value_ = value;
    return value;
  }

  // Writes a value (an empty Slot removes the entry). Putting nothing at an
  // absent index changes nothing. The high bound follows: raised by a value
  // above it, lowered to the next present index when its entry is removed.
  // A negative index raises EListError "List Index Error!".
  void PutAt(std::int32_t index, Slot value) {
    if (index < 0) throw data::EListError(kSparseIndexError);
    cache_index_ = -1;
    if (!value) {
      Slot* slot = FindSlot(index);
      if (slot == nullptr || !*slot) return;
      *slot = Slot{};
      if (index == high_bound_) high_bound_ = HighestFrom(index - 1);
      return;
    }
    std::size_t section = static_cast<std::size_t>(index) >> shift_;
    if (section >= sections_.size()) sections_.resize(section + 1);
    if (!sections_[section]) sections_[section] = std::make_unique<Slot[]>(SectionSize());
    sections_[section][index & mask_] = std::move(value);
    if (index > high_bound_) high_bound_ = index;
  }

  // Calls callback(index, value) for every present entry in index order until
  // it returns non-zero; returns that result, or 0 when every call gave 0.
  template <class Callback>
  int ForAll(Callback&& callback) const {
    const int size = SectionSize();
    for (std::size_t s = 0; s < sections_.size(); ++s) {
      const Slot* section = sections_[s].get();
      if (section == nullptr) continue;
      for (int j = 0; j < size; ++j) {
        if (!section[j]) continue;
        auto index = static_cast<std::int32_t>((s << shift_) | static_cast<std::size_t>(j));
        if (int result = callback(index, Raw(section[j])); result != 0) return result;
      }
    }
    return 0;
  }

  // The highest index holding a value, -1 when none.
  std::int32_t HighBound() const { return high_bound_; }
  // Number of entries of the section table.
  std::size_t SectionCount() const { return sections_.size(); }

 private:
  friend class TSparseList<T, Slot>;

  static T* Raw(const Slot& slot) {
    if constexpr (std::is_pointer_v<Slot>)
      return slot;
    else
      return slot.get();
  }

  int SectionSize() const { return 1 << shift_; }

  // The slot of an index when its section exists, else nullptr.
  Slot* FindSlot(std::int32_t index) const {
    std::size_t section = static_cast<std::size_t>(index) >> shift_;
    if (section >= sections_.size() || !sections_[section]) return nullptr;
    return &sections_[section][index & mask_];
  }

  // The highest index at or below `from` holding a value, -1 when none;
  // absent sections are skipped whole.
  std::int32_t HighestFrom(std::int32_t from) const {
    if (from < 0) return -1;
    std::size_t from_section = static_cast<std::size_t>(from) >> shift_;
    for (std::size_t s = from_section + 1; s-- > 0;) {
      const Slot* section = s < sections_.size() ? sections_[s].get() : nullptr;
      if (section == nullptr) continue;
      int top = s == from_section ? (from & mask_) : mask_;
      for (int j = top; j >= 0; --j)
        if (section[j])
          return static_cast<std::int32_t>((s << shift_) | static_cast<std::size_t>(j));
    }
    return -1;
  }

  // Moves every entry above `index` one index down; the entry at `index` is
  // overwritten (freed when owned). Only existing sections are walked.
  void ShiftDown(std::int32_t index) {
    cache_index_ = -1;
    if (index > high_bound_) return;
    std::size_t first = static_cast<std::size_t>(index) >> shift_;
    std::size_t last = static_cast<std::size_t>(high_bound_) >> shift_;
    int size = SectionSize();
    for (std::size_t s = first; s <= last; ++s) {
      Slot* section = sections_[s].get();
      if (section != nullptr)
        for (int j = (s == first ? (index & mask_) : 0); j < size - 1; ++j)
          section[j] = std::move(section[j + 1]);
      // The last slot receives the first entry of the next section.
      Slot* next = s + 1 < sections_.size() ? sections_[s + 1].get() : nullptr;
      if (next != nullptr && next[0]) {
        if (section == nullptr) {
          sections_[s] = std::make_unique<Slot[]>(size);
          section = sections_[s].get();
        }
        section[size - 1] = std::move(next[0]);
      } else if (section != nullptr) {
        section[size - 1] = Slot{};
      }
    }
    high_bound_ = high_bound_ > index ? high_bound_ - 1 : HighestFrom(index - 1);
  }

  int shift_;
  int mask_;
  std::vector<std::unique_ptr<Slot[]>> sections_;
  std::int32_t high_bound_ = -1;
  mutable std::int32_t cache_index_ = -1;
  mutable T* cache_value_ = nullptr;
};

// A list over a sparse array: Count is one above the highest index written,
// and Delete moves the later entries down like a list's removal does.
template <class T, class Slot>
class TSparseList {
 public:
  explicit TSparseList(SparseQuantum quantum) : quantum_(quantum), array_(quantum) {}

  // The value at an index, nullptr when absent. A negative index raises
  // EListError "List Index Error!".
  T* Get(std::int32_t index) const {
    if (index < 0) throw data::EListError(kSparseIndexError);
    return array_.GetAt(index);
  }

  // Writes a value (an empty Slot removes the entry); Count becomes the
  // array's high bound + 1. A negative index raises EListError.
  void Put(std::int32_t index, Slot value) {
    array_.PutAt(index, std::move(value));
    count_ = std::int64_t{array_.HighBound()} + 1;
  }

  // For 0 <= index < Count: removes the entry at index (freed when owned),
  // moves every later entry one index down and lowers Count by 1. Other
  // indexes are ignored. Costs the present entries above index.
  void Delete(std::int32_t index) {
    if (index < 0 || index >= count_) return;
    array_.ShiftDown(index);
    --count_;
  }

  // Removes every entry.
  void Clear() {
    array_ = TSparsePointerArray<T, Slot>(quantum_);
    count_ = 0;
  }

  // Calls callback(index, value) for every present entry in index order until
  // it returns non-zero; returns that result.
  template <class Callback>
  int ForAll(Callback&& callback) const {
    return array_.ForAll(std::forward<Callback>(callback));
  }

  // 64-bit: an entry at index 2^31-1 makes it 2^31.
  std::int64_t Count() const { return count_; }
  // The array's high bound (the highest index holding a value, -1 if none).
  std::int32_t HighBound() const { return array_.HighBound(); }

 private:
  SparseQuantum quantum_;
  TSparsePointerArray<T, Slot> array_;
  std::int64_t count_ = 0;
};

// The accumulators of one aggregate, one entry per result record number: the
// value (a sum, minimum or maximum), the sum of squares (STDEV) and the count
// of accumulated values. An absent entry reads as 0, 0.0 and 0.
class TAggSparseList {
 public:
  // A capacity above 256 gives large sections, else small ones.
  explicit TAggSparseList(int capacity);

  // True when the index has an entry. Every index below is checked for sign:
  // a negative one raises EListError "List Index Error!".
  bool Exists(std::int32_t index) const;

  data::Variant GetValue(std::int32_t index) const;
  // Stores the value, creating the entry when absent; a Null value is stored
  // as 0.
  void SetValue(std::int32_t index, const data::Variant& value);
  double GetSumOfSquares(std::int32_t index) const;
  void SetSumOfSquares(std::int32_t index, double value);
  std::int32_t GetValueCount(std::int32_t index) const;
  void SetValueCount(std::int32_t index, std::int32_t value);

  // Frees the entry at an index and moves every later entry one index down,
  // so that the entries stay aligned with the result records when one is
  // deleted.
  void Delete(std::int32_t index);

 private:
  struct Entry {
    data::Variant value{0};
    double sum_of_squares = 0.0;
    std::int32_t count = 0;
  };

  Entry& At(std::int32_t index);

  TSparseList<Entry, std::unique_ptr<Entry>> list_;
};

// A list that owns its items. Add makes an item that knows its list (Owner is
// the derived list class); Clear and the destructor free the items.
template <class Item, class Owner>
class TOwningList {
 public:
  TOwningList() = default;
  TOwningList(const TOwningList&) = delete;
  TOwningList& operator=(const TOwningList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  // The item at an index; EListError outside 0..Count()-1.
  Item& operator[](int index) const {
    if (index < 0 || index >= Count()) data::RaiseListIndexError(index);
    return *items_[static_cast<std::size_t>(index)];
  }
  // Appends a new item owned by the list and returns it.
  Item& Add() {
    items_.push_back(std::make_unique<Item>(static_cast<Owner*>(this)));
    return *items_.back();
  }
  // Inserts a new item at an index (0..Count()) and returns it.
  Item& Insert(int index) {
    if (index < 0 || index > Count()) data::RaiseListIndexError(index);
    return **items_.insert(items_.begin() + index,
                           std::make_unique<Item>(static_cast<Owner*>(this)));
  }
  // Frees every item.
  void Clear() { items_.clear(); }

 protected:
  // Frees the item at an index and removes it; EListError outside the list.
  void DeleteItem(int index) {
    if (index < 0 || index >= Count()) data::RaiseListIndexError(index);
    items_.erase(items_.begin() + index);
  }

  std::vector<std::unique_ptr<Item>> items_;
};

// The aggregate functions; the numbers are the ones the statement model
// stores.
enum TAggregateKind : std::uint8_t {
  akSUM = 0,
  akAVG = 1,
  akSTDEV = 2,
  akMIN = 3,
  akMAX = 4,
  akCOUNT = 5,
};

class TAggregateList;

// One aggregate of a column: its argument, where the argument's values are
// found, its function, and its accumulators per result record.
class TAggregateItem {
 public:
  explicit TAggregateItem(TAggregateList* owner) : owner_(owner) {}
  TAggregateList* Owner() const { return owner_; }

  // The argument's expression text ("0" for COUNT(*)).
  std::string ArgumentText;
  // Index of the column that holds the argument's values, -1 until the
  // analyzer adds it.
  int SourceColumn = -1;
  TAggregateKind Kind = akSUM;
  // Set for SUM(DISTINCT ...) and the like.
  bool Distinct = false;
  // The accumulators, indexed by result record number.
  TAggSparseList Accumulators{1000};

 private:
  TAggregateList* owner_;
};

// The aggregates of one column, in the order of their "{Aggregate %d}"
// placeholders.
class TAggregateList : public TOwningList<TAggregateItem, TAggregateList> {
 public:
  TAggregateItem& GetItem(int index) const { return (*this)[index]; }
  // Replaces the items with copies of another list's: argument text, source
  // column, kind and distinct flag. The accumulators are not copied.
  void Assign(const TAggregateList& source);
};

// The index range of a SELECT's RANGE clause: the fields, the start and end
// value texts, the index to use, and the resolvers of the start and end values
// (owned; entries may be empty).
class TUserDefinedRange {
 public:
  data::TStringList FieldNames;
  data::TStringList StartValues;
  data::TStringList EndValues;
  std::string IndexName;
  std::vector<TExprParserPtr> StartResolvers;
  std::vector<TExprParserPtr> EndResolvers;

  // Frees the resolvers of both lists and empties them.
  void ClearResolvers();
};

class TParamsAsFields;

// One entry of ParamsAsFields: a parameter name and the text of the value it
// stands for.
class TParamsAsFieldsItem {
 public:
  explicit TParamsAsFieldsItem(TParamsAsFields* owner) : owner_(owner) {}
  TParamsAsFields* Owner() const { return owner_; }

  const std::string& Name() const { return name_; }
  // Stores the name. When any item of the list (this one included) already
  // has exactly this name (case-sensitive), raises ExQueryError
  // "ParamsAsFields: duplicate name" and keeps the old name.
  void SetName(const std::string& name);
  const std::string& Value() const { return value_; }
  void SetValue(std::string value) { value_ = std::move(value); }

  // Copies Name (through SetName) and Value of another item. Only items can
  // be assigned to an item.
  void Assign(const TParamsAsFieldsItem& source);
  // Name + " - " + Value; the class name when both are empty.
  std::string GetDisplayName() const;

 private:
  TParamsAsFields* owner_;
  std::string name_;
  std::string value_;
};

// The ParamsAsFields list of the query component, in order. Items are made
// with empty names by Add.
class TParamsAsFields : public TOwningList<TParamsAsFieldsItem, TParamsAsFields> {
 public:
  // Frees the item at an index and removes it; EListError outside the list.
  void Delete(int index) { DeleteItem(index); }
  // The first item named exactly `name` (case-sensitive), nullptr when none.
  TParamsAsFieldsItem* FindItem(const std::string& name) const;
};

}  // namespace zl::sql
