// The statement model: items and lists, their ownership of resolvers and
// objects, and the aggregate maintenance of the column list.
#include "sql/statement_model.h"

#include <utility>

#include "platform/data/exceptions.h"
#include "sql/expr_grammar.h"

namespace zl::sql {

// Deletes through std::default_delete, so a null parser is a no-op, as delete on null is.
void TExprParserDeleter::operator()(TExprParser* parser) const {
  std::default_delete<TExprParser>()(parser);
}

// An unquoted name is returned unchanged. A quoted name loses everything up to its last '\', '/'
// or ':' and then its last extension: "C:\data\orders.dbf" gives "orders". With no separator, npos
// + 1 wraps to 0 and the whole name is kept.
std::string DefaultTableAlias(std::string_view name, bool quoted) {
  if (!quoted) return std::string(name);
  std::string_view file = name.substr(name.find_last_of("\\/:") + 1);
  // The last extension; a leading dot starts the name, not an extension.
  std::size_t dot = file.rfind('.');
  if (dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
  return std::string(file);
}

// --- TColumnItem ---------------------------------------------------------------

TColumnItem::~TColumnItem() {
  // The resolver is freed only when AutoFree says the item owns it.
  if (AutoFree) TExprParserDeleter()(resolver_);
}

void TColumnItem::SetResolver(TExprParser* resolver) {
  // Setting the resolver already held must not free it, or the item would keep a dangling pointer.
  if (resolver == resolver_) return;
  if (AutoFree) TExprParserDeleter()(resolver_);
  resolver_ = resolver;
}

void TColumnItem::SetCastLen(int length) {
  // The range 1..65535 is exactly what the 16-bit cast_len_ can hold.
  if (length < 1 || length > 65535) throw data::EListError(kCastLengthError);
  cast_len_ = static_cast<std::uint16_t>(length);
}

// --- TColumnList ---------------------------------------------------------------

void TColumnList::DeleteAggregate(std::int32_t recno) {
  // Removes the accumulator entry of one record from every aggregate of every column.
  for (const auto& column : items_)
    for (int i = 0; i < column->Aggregates.Count(); ++i)
      column->Aggregates[i].Accumulators.Delete(recno);
}

// old_recnos[k] is the old number of the record now at position k + 1. Each entry moves there:
// with {3, 1}, the entry of 3 becomes 1 and that of 1 becomes 2. Records missing from the list
// lose their entries, and records without an entry are skipped.
void TColumnList::ReorderAggregates(const std::vector<std::int32_t>& old_recnos) {
  for (const auto& column : items_) {
    for (int i = 0; i < column->Aggregates.Count(); ++i) {
      TAggSparseList& old_list = column->Aggregates[i].Accumulators;
      TAggSparseList reordered(1000);
      for (std::size_t k = 0; k < old_recnos.size(); ++k) {
        std::int32_t from = old_recnos[k];
        if (!old_list.Exists(from)) continue;
        auto to = static_cast<std::int32_t>(k + 1);
        reordered.SetValue(to, old_list.GetValue(from));
        reordered.SetSumOfSquares(to, old_list.GetSumOfSquares(from));
        reordered.SetValueCount(to, old_list.GetValueCount(from));
      }
      // The rebuilt list replaces the old one whole, so no old number survives.
      old_list = std::move(reordered);
    }
  }
}

// --- TCreateFields -------------------------------------------------------------

TCreateField& TCreateFields::Add(std::string name, std::int32_t field_type, bool drop,
                                 std::int32_t blob_type, std::int32_t size, std::int32_t scale,
                                 std::int32_t precision) {
  // The list owns each field through a unique_ptr, so the returned reference stays valid when the
  // vector grows.
  auto field = std::make_unique<TCreateField>(this);
  field->FieldName = std::move(name);
  field->FieldType = field_type;
  field->MustDrop = drop;
  field->BlobType = blob_type;
  field->Size = size;
  field->Scale = scale;
  field->Precision = precision;
  fields_.push_back(std::move(field));
  return *fields_.back();
}

// An out-of-range index gives nullptr rather than raising.
TCreateField* TCreateFields::Get(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return fields_[static_cast<std::size_t>(index)].get();
}

}  // namespace zl::sql
