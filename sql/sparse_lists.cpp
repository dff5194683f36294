// Aggregate stores, aggregate lists, user ranges and ParamsAsFields.
#include "sql/sparse_lists.h"

namespace zl::sql {

// --- TAggSparseList ------------------------------------------------------------

TAggSparseList::TAggSparseList(int capacity)
    : list_(capacity > 256 ? SparseQuantum::Large : SparseQuantum::Small) {}

// An index exists from its first set or At call until Delete, even when its stored value is zero.
// The getters below cannot show this, since a missing entry reads as zero.
bool TAggSparseList::Exists(std::int32_t index) const { return list_.Get(index) != nullptr; }

// Returns the entry at the index, creating a default one on first use, so every setter below makes
// the index exist.
TAggSparseList::Entry& TAggSparseList::At(std::int32_t index) {
  if (Entry* entry = list_.Get(index)) return *entry;
  auto entry = std::make_unique<Entry>();
  // The reference is taken before the pointer moves into the list; the entry stays on the heap, so
  // the reference remains valid after the move.
  Entry& made = *entry;
  list_.Put(index, std::move(entry));
  return made;
}

// Getters never create an entry: an absent index reads as Variant(0), 0.0 or 0.
data::Variant TAggSparseList::GetValue(std::int32_t index) const {
  const Entry* entry = list_.Get(index);
  return entry != nullptr ? entry->value : data::Variant(0);
}

void TAggSparseList::SetValue(std::int32_t index, const data::Variant& value) {
  // A null value is stored as 0, so GetValue never returns null for an index that was set.
  At(index).value = value.IsNull() ? data::Variant(0) : value;
}

double TAggSparseList::GetSumOfSquares(std::int32_t index) const {
  const Entry* entry = list_.Get(index);
  return entry != nullptr ? entry->sum_of_squares : 0.0;
}

void TAggSparseList::SetSumOfSquares(std::int32_t index, double value) {
  At(index).sum_of_squares = value;
}

std::int32_t TAggSparseList::GetValueCount(std::int32_t index) const {
  const Entry* entry = list_.Get(index);
  return entry != nullptr ? entry->count : 0;
}

// Setting only the count still creates the whole entry, with its value and sum of squares at their
// defaults.
void TAggSparseList::SetValueCount(std::int32_t index, std::int32_t value) {
  At(index).count = value;
}

void TAggSparseList::Delete(std::int32_t index) { list_.Delete(index); }

// --- TAggregateList ------------------------------------------------------------

void TAggregateList::Assign(const TAggregateList& source) {
  // Guards against self-assignment, where Clear would empty the source before its items were
  // copied.
  if (&source == this) return;
  Clear();
  for (int i = 0; i < source.Count(); ++i) {
    const TAggregateItem& from = source[i];
    TAggregateItem& to = Add();
    // Only these four fields are copied; any other field of each item keeps the default that Add
    // gives it.
    to.ArgumentText = from.ArgumentText;
    to.SourceColumn = from.SourceColumn;
    to.Kind = from.Kind;
    to.Distinct = from.Distinct;
  }
}

// --- TUserDefinedRange ---------------------------------------------------------

void TUserDefinedRange::ClearResolvers() {
  StartResolvers.clear();
  EndResolvers.clear();
}

// --- ParamsAsFields ------------------------------------------------------------

void TParamsAsFieldsItem::SetName(const std::string& name) {
  if (owner_->FindItem(name) != nullptr) throw ExQueryError("ParamsAsFields: duplicate name");
  name_ = name;
}

void TParamsAsFieldsItem::Assign(const TParamsAsFieldsItem& source) {
  SetName(source.Name());
  value_ = source.Value();
}

std::string TParamsAsFieldsItem::GetDisplayName() const {
  if (name_.empty() && value_.empty()) return "TParamsAsFieldsItem";
  return name_ + " - " + value_;
}

TParamsAsFieldsItem* TParamsAsFields::FindItem(const std::string& name) const {
  for (const auto& item : items_)
    if (item->Name() == name) return item.get();
  return nullptr;
}

}  // namespace zl::sql
