// Result columns.
#include <cstring>
#include <utility>

#include "platform/data/conversions.h"
#include "platform/data/exceptions.h"
#include "platform/data/strings.h"
#include "sql/xqbase_resultset.h"
#include "sql/xqmiscel.h"
#include "xqbase_util.h"

namespace zl::sql {

namespace {

// Stores a value through `store`; a value that the column's type cannot
// take (a text that is no number, a number beyond 32 bits) fails with the
// engine's message in the manner of the column's other conversions, such as
// "Invalid integer value ABC", and not with the variant's own.
template <typename Store>
void StoreVariant(const data::Variant& value, const char* kind, Store store) {
  try {
    store();
  } catch (const data::EVariantError&) {
    // Only variant conversion errors are translated; any other error passes through unchanged.
    throw ExQueryError(std::string("Invalid ") + kind + " value " + data::VarToStr(value));
  }
}

}  // namespace

TResultSet& TxqField::ResultSet() const { return fields_.ResultSet(); }

// These go through the owning result set, which reads the current record. GetData returns false
// when the value is null.
bool TxqField::GetData(void* buffer) { return ResultSet().GetFieldData(*this, buffer); }
void TxqField::SetData(const void* buffer) { ResultSet().SetFieldData(*this, buffer); }
bool TxqField::GetIsNull() { return ResultSet().GetIsNull(*this); }
void TxqField::SetNull() { ResultSet().SetNull(*this); }

// A null source leaves the target untouched. The target's type picks the getter, and any type
// other than float, integer or Boolean goes through text.
void TxqField::AssignTo(data::TField& field) {
  if (GetIsNull()) return;
  switch (FieldTypeToExprType(field.DataType())) {
    case ttFloat:
      field.SetAsFloat(GetAsFloat());
      break;
    case ttInteger:
      field.SetAsInteger(GetAsInteger());
      break;
    case ttBoolean:
      field.SetAsBoolean(GetAsBoolean());
      break;
    default:
      field.SetAsString(GetAsString());
      break;
  }
}

// A null expression leaves the column as it is. Otherwise the expression's type picks the setter,
// and the column's own setter converts the value.
void TxqField::SetFromExpression(TExpression& expression) {
  if (expression.IsNull()) return;
  switch (expression.ExprType()) {
    case ttString:
      SetAsString(expression.AsString());
      break;
    case ttFloat:
      SetAsFloat(expression.AsFloat());
      break;
    case ttInteger:
      SetAsInteger(expression.AsInteger());
      break;
    case ttBoolean:
      SetAsBoolean(expression.AsBoolean());
      break;
  }
}

// With no source field, the width is data_size_. With a source field, a string type uses its Size
// and any other type its DataSize.
int TxqField::ColWidth() const {
  if (source_field_ == nullptr) return data_size_;
  return data::IsStringType(source_field_->DataType()) ? source_field_->Size()
                                                       : source_field_->DataSize();
}

// Every accessor of the base class raises, so each column type overrides the ones it supports. The
// variant getter reports "string".
data::Variant TxqField::GetAsVariant() { internal::CannotRead("string"); }
std::string TxqField::GetAsString() { internal::CannotRead("string"); }
void TxqField::SetAsString(std::string_view) { internal::CannotAssign("string"); }
double TxqField::GetAsFloat() { internal::CannotRead("float"); }
void TxqField::SetAsFloat(double) { internal::CannotAssign("float"); }
std::int32_t TxqField::GetAsInteger() { internal::CannotRead("integer"); }
void TxqField::SetAsInteger(std::int32_t) { internal::CannotAssign("integer"); }
bool TxqField::GetAsBoolean() { internal::CannotRead("boolean"); }
void TxqField::SetAsBoolean(bool) { internal::CannotAssign("boolean"); }

// --- Text ----------------------------------------------------------------------

data::Variant TxqStringField::GetAsVariant() {
  // A null column gives a Null variant, not an empty string.
  return GetIsNull() ? data::Variant::Null() : data::Variant(GetAsString());
}

void TxqStringField::SetAsVariant(const data::Variant& value) {
  if (value.IsClear())
    Clear();
  else
    SetAsString(value.AsString());
}

std::string TxqStringField::GetAsString() {
  // The buffer is zeroed and sized to the column. A null value, where GetData returns false, reads
  // as the empty string.
  internal::TextBuffer text(DataSize());
  return GetData(text.data()) ? std::string(text.Text()) : std::string();
}

void TxqStringField::SetAsString(std::string_view value) {
  internal::TextBuffer stored(DataSize());
  // At most DataSize bytes are copied: with size 4, "abcdef" is stored as "abcd" with no
  // terminator, which Text() still bounds. Shorter text keeps the zeroed tail.
  value.copy(stored.data(), DataSize());
  SetData(stored.data());
}

double TxqStringField::GetAsFloat() {
  std::string text = GetAsString();
  // Empty or null text reads as 0 instead of failing to parse.
  return text.empty() ? 0 : internal::TextToFloat(text);
}

void TxqStringField::SetAsFloat(double value) { SetAsString(data::FloatToStr(value)); }

std::int32_t TxqStringField::GetAsInteger() {
  std::string text = GetAsString();
  return text.empty() ? 0 : internal::TextToInteger(text);
}

void TxqStringField::SetAsInteger(std::int32_t value) { SetAsString(data::IntToStr(value)); }

bool TxqStringField::GetAsBoolean() {
  std::string text = GetAsString();
  // Only a first letter of T, t, Y or y is true: "yes" gives true, "1" gives false.
  return !text.empty() && std::strchr("TtYy", text[0]) != nullptr;
}

void TxqStringField::SetAsBoolean(bool value) { SetAsString(internal::BooleanLetter(value)); }

void TxqStringField::Clear() {
  // The value is emptied first and the null flag set after, so the cleared record holds no stale
  // text.
  SetAsString("");
  SetNull();
}

// --- Float ---------------------------------------------------------------------

data::Variant TxqFloatField::GetAsVariant() {
  double value = 0;
  return GetData(&value) ? data::Variant(value) : data::Variant::Null();
}

void TxqFloatField::SetAsVariant(const data::Variant& value) {
  if (value.IsClear())
    Clear();
  else
    StoreVariant(value, "floating point", [&] { SetAsFloat(value.AsFloat()); });
}

std::string TxqFloatField::GetAsString() {
  double value = 0;
  return GetData(&value) ? data::FloatToStr(value) : std::string();
}

void TxqFloatField::SetAsString(std::string_view value) {
  // An empty text makes a float column null, whereas the integer column stores 0.
  if (value.empty())
    Clear();
  else
    SetAsFloat(internal::TextToFloat(value));
}

double TxqFloatField::GetAsFloat() {
  double value = 0;
  return GetData(&value) ? value : 0;
}

void TxqFloatField::SetAsFloat(double value) { SetData(&value); }

// Rounds halves to even, so 2.5 gives 2. A value outside 32 bits raises.
std::int32_t TxqFloatField::GetAsInteger() { return internal::RoundToInteger(GetAsFloat()); }

void TxqFloatField::SetAsInteger(std::int32_t value) { SetAsFloat(value); }

void TxqFloatField::Clear() {
  SetAsFloat(0);
  SetNull();
}

// --- Integer -------------------------------------------------------------------

data::Variant TxqIntegerField::GetAsVariant() {
  std::int32_t value = 0;
  return GetData(&value) ? data::Variant(value) : data::Variant::Null();
}

void TxqIntegerField::SetAsVariant(const data::Variant& value) {
  if (value.IsClear())
    Clear();
  else
    StoreVariant(value, "integer", [&] { SetAsInteger(value.AsInteger()); });
}

std::string TxqIntegerField::GetAsString() {
  std::int32_t value = 0;
  return GetData(&value) ? data::IntToStr(value) : std::string();
}

void TxqIntegerField::SetAsString(std::string_view value) {
  // An empty text stores 0, not null.
  SetAsInteger(value.empty() ? 0 : internal::TextToInteger(value));
}

double TxqIntegerField::GetAsFloat() { return GetAsInteger(); }

// 3.5 is stored as 4, and 1e10 raises "Invalid integer value".
void TxqIntegerField::SetAsFloat(double value) { SetAsInteger(internal::RoundToInteger(value)); }

std::int32_t TxqIntegerField::GetAsInteger() {
  std::int32_t value = 0;
  return GetData(&value) ? value : 0;
}

void TxqIntegerField::SetAsInteger(std::int32_t value) { SetData(&value); }

void TxqIntegerField::Clear() {
  SetAsInteger(0);
  SetNull();
}

// --- Boolean -------------------------------------------------------------------

data::Variant TxqBooleanField::GetAsVariant() {
  std::uint16_t value = 0;
  // A Boolean is held as a 16-bit value, and any nonzero value reads as true.
  return GetData(&value) ? data::Variant(value != 0) : data::Variant::Null();
}

void TxqBooleanField::SetAsVariant(const data::Variant& value) {
  if (value.IsClear())
    Clear();
  else
    StoreVariant(value, "boolean", [&] { SetAsBoolean(value.AsBoolean()); });
}

std::string TxqBooleanField::GetAsString() {
  std::uint16_t value = 0;
  return GetData(&value) ? internal::BooleanLetter(value != 0) : std::string();
}

void TxqBooleanField::SetAsString(std::string_view value) {
  // An empty text stores false, not null.
  SetAsBoolean(internal::TextToBoolean(value));
}

bool TxqBooleanField::GetAsBoolean() {
  std::uint16_t value = 0;
  return GetData(&value) && value != 0;
}

void TxqBooleanField::SetAsBoolean(bool value) {
  std::uint16_t stored = value ? 1 : 0;
  SetData(&stored);
}

void TxqBooleanField::Clear() {
  SetAsBoolean(false);
  SetNull();
}

// --- The column list -------------------------------------------------------------

TxqField& TxqFields::Items(int index) const {
  // An index out of range raises a list index error instead of reading past items_.
  if (index < 0 || index >= Count()) data::RaiseListIndexError(index);
  return *items_[index];
}

// Two passes, so a column's own field name wins over another column's alternate name even when
// that column comes first.
TxqField* TxqFields::FindField(std::string_view name) const {
  for (const auto& f : items_)
    if (data::AnsiSameText(f->FieldName(), name)) return f.get();
  for (const auto& f : items_)
    if (data::AnsiSameText(f->AlternateName(), name)) return f.get();
  return nullptr;
}

TxqField& TxqFields::Add(TExprType data_type) {
  // Field numbers are 1-based: the new field takes the current count plus one.
  auto field_no = static_cast<std::int32_t>(items_.size()) + 1;
  std::unique_ptr<TxqField> field;
  switch (data_type) {
    case ttString:
      field = std::make_unique<TxqStringField>(*this, field_no);
      break;
    case ttFloat:
      field = std::make_unique<TxqFloatField>(*this, field_no);
      break;
    case ttInteger:
      field = std::make_unique<TxqIntegerField>(*this, field_no);
      break;
    case ttBoolean:
      field = std::make_unique<TxqBooleanField>(*this, field_no);
      break;
  }
  items_.push_back(std::move(field));
  return *items_.back();
}

void TxqFields::Delete(int index) {
  if (index < 0 || index >= Count()) data::RaiseListIndexError(index);
  // Erasing shifts every later column down by one index.
  items_.erase(items_.begin() + index);
}

}  // namespace zl::sql
