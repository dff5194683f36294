// Result columns.
#include <cstring>
#include <utility>

#include "platform/data/conversions.h"
#include "platform/data/exceptions.h"
#include "platform/data/strings.h"
#include "sql/result_set.h"
#include "sql/sql_helpers.h"
#include "value_conversions.h"

namespace zl::sql {

namespace {

// Stores a value through `store`; a value that the column's type cannot
// take (a text that is no number, a number beyond 32 bits) fails with the
// engine's message in the manner of the column's other conversions, such as
// "Invalid integer value ABC", and not with the variant's own.
template <typename Store>
void StoreVariant(const data::Variant& value, const char* kind, Store store) {
  // Only EVariantError is turned into the query error; any other exception thrown by store passes
  // through unchanged.
  try {
    store();
  } catch (const data::EVariantError&) {
    throw ExQueryError(std::string("Invalid ") + kind + " value " + data::VarToStr(value));
  }
}

}  // namespace

// The field reaches its result set through the list that owns it, and GetData, SetData, GetIsNull
// and SetNull below all go through that set.
TResultSet& TResultField::ResultSet() const { return fields_.ResultSet(); }

// A false return means there was no data to read; each typed getter then falls back to an empty
// text, 0 or false.
bool TResultField::GetData(void* buffer) { return ResultSet().GetFieldData(*this, buffer); }
void TResultField::SetData(const void* buffer) { ResultSet().SetFieldData(*this, buffer); }
bool TResultField::GetIsNull() { return ResultSet().GetIsNull(*this); }
void TResultField::SetNull() { ResultSet().SetNull(*this); }

// A null column returns at once and leaves the target field as it was. The target's type picks the
// getter, and any type other than float, integer or Boolean is copied as text, so an integer
// column assigned to a float field is read through this column's GetAsFloat.
void TResultField::AssignTo(data::TField& field) {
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

// A null expression returns at once and leaves the column's current value in place rather than
// setting it to null. The expression's type picks the setter, and this column's own type converts
// the value; an expression type outside the four cases stores nothing.
void TResultField::SetFromExpression(TExpression& expression) {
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

// Without a source field, the column's own data_size_ is the width. A text source gives its
// Size(), and any other source gives its DataSize().
int TResultField::ColWidth() const {
  if (source_field_ == nullptr) return data_size_;
  return data::IsStringType(source_field_->DataType()) ? source_field_->Size()
                                                       : source_field_->DataSize();
}

// Each base accessor hands off to CannotRead or CannotAssign with a type name; the typed
// subclasses override the ones their type supports.
data::Variant TResultField::GetAsVariant() { internal::CannotRead("string"); }
std::string TResultField::GetAsString() { internal::CannotRead("string"); }
void TResultField::SetAsString(std::string_view) { internal::CannotAssign("string"); }
double TResultField::GetAsFloat() { internal::CannotRead("float"); }
void TResultField::SetAsFloat(double) { internal::CannotAssign("float"); }
std::int32_t TResultField::GetAsInteger() { internal::CannotRead("integer"); }
void TResultField::SetAsInteger(std::int32_t) { internal::CannotAssign("integer"); }
bool TResultField::GetAsBoolean() { internal::CannotRead("boolean"); }
void TResultField::SetAsBoolean(bool) { internal::CannotAssign("boolean"); }

// --- Text ----------------------------------------------------------------------

data::Variant TResultStringField::GetAsVariant() {
  // A null column gives a Null variant, not an empty text.
  return GetIsNull() ? data::Variant::Null() : data::Variant(GetAsString());
}

// A clear variant goes through Clear, which blanks the stored bytes and marks the column null; any
// other variant is stored in its text form.
void TResultStringField::SetAsVariant(const data::Variant& value) {
  if (value.IsClear())
    Clear();
  else
    SetAsString(value.AsString());
}

std::string TResultStringField::GetAsString() {
  // The buffer is sized to the column's DataSize for GetData to fill; no data gives an empty
  // string.
  internal::TextBuffer text(DataSize());
  return GetData(text.data()) ? std::string(text.Text()) : std::string();
}

void TResultStringField::SetAsString(std::string_view value) {
  internal::TextBuffer stored(DataSize());
  // copy writes at most DataSize bytes, so longer text is cut: with DataSize 5, "abcdefg" is
  // stored as "abcde".
  value.copy(stored.data(), DataSize());
  SetData(stored.data());
}

double TResultStringField::GetAsFloat() {
  std::string text = GetAsString();
  // Empty text reads as 0 instead of going through TextToFloat.
  return text.empty() ? 0 : internal::TextToFloat(text);
}

void TResultStringField::SetAsFloat(double value) { SetAsString(data::FloatToStr(value)); }

std::int32_t TResultStringField::GetAsInteger() {
  std::string text = GetAsString();
  return text.empty() ? 0 : internal::TextToInteger(text);
}

void TResultStringField::SetAsInteger(std::int32_t value) { SetAsString(data::IntToStr(value)); }

bool TResultStringField::GetAsBoolean() {
  std::string text = GetAsString();
  // Only a first letter of T, t, Y or y reads as true: "Yes" gives true, while "1", "no" and empty
  // text give false.
  return !text.empty() && std::strchr("TtYy", text[0]) != nullptr;
}

void TResultStringField::SetAsBoolean(bool value) { SetAsString(internal::BooleanLetter(value)); }

// The stored text is blanked before the column is marked null.
void TResultStringField::Clear() {
  SetAsString("");
  SetNull();
}

// --- Float ---------------------------------------------------------------------

data::Variant TResultFloatField::GetAsVariant() {
  double value = 0;
  return GetData(&value) ? data::Variant(value) : data::Variant::Null();
}

// A failed conversion reports "Invalid floating point value" followed by the value's text.
void TResultFloatField::SetAsVariant(const data::Variant& value) {
  if (value.IsClear())
    Clear();
  else
    StoreVariant(value, "floating point", [&] { SetAsFloat(value.AsFloat()); });
}

std::string TResultFloatField::GetAsString() {
  double value = 0;
  return GetData(&value) ? data::FloatToStr(value) : std::string();
}

void TResultFloatField::SetAsString(std::string_view value) {
  // Empty text makes the column null through Clear; the integer column stores 0 for empty text
  // instead.
  if (value.empty())
    Clear();
  else
    SetAsFloat(internal::TextToFloat(value));
}

double TResultFloatField::GetAsFloat() {
  double value = 0;
  return GetData(&value) ? value : 0;
}

void TResultFloatField::SetAsFloat(double value) { SetData(&value); }

// With no data, GetAsFloat gives 0, and RoundToInteger then gives 0 as well.
std::int32_t TResultFloatField::GetAsInteger() { return internal::RoundToInteger(GetAsFloat()); }

void TResultFloatField::SetAsInteger(std::int32_t value) { SetAsFloat(value); }

void TResultFloatField::Clear() {
  SetAsFloat(0);
  SetNull();
}

// --- Integer -------------------------------------------------------------------

data::Variant TResultIntegerField::GetAsVariant() {
  std::int32_t value = 0;
  return GetData(&value) ? data::Variant(value) : data::Variant::Null();
}

void TResultIntegerField::SetAsVariant(const data::Variant& value) {
  if (value.IsClear())
    Clear();
  else
    StoreVariant(value, "integer", [&] { SetAsInteger(value.AsInteger()); });
}

std::string TResultIntegerField::GetAsString() {
  std::int32_t value = 0;
  return GetData(&value) ? data::IntToStr(value) : std::string();
}

void TResultIntegerField::SetAsString(std::string_view value) {
  // Empty text stores 0 and does not make the column null, unlike the float column.
  SetAsInteger(value.empty() ? 0 : internal::TextToInteger(value));
}

double TResultIntegerField::GetAsFloat() { return GetAsInteger(); }

// The double is brought to 32 bits through RoundToInteger before it is stored.
void TResultIntegerField::SetAsFloat(double value) {
  SetAsInteger(internal::RoundToInteger(value));
}

std::int32_t TResultIntegerField::GetAsInteger() {
  std::int32_t value = 0;
  return GetData(&value) ? value : 0;
}

void TResultIntegerField::SetAsInteger(std::int32_t value) { SetData(&value); }

void TResultIntegerField::Clear() {
  SetAsInteger(0);
  SetNull();
}

// --- Boolean -------------------------------------------------------------------

data::Variant TResultBooleanField::GetAsVariant() {
  // Booleans are stored as a 16-bit word, and any nonzero word reads as true.
  std::uint16_t value = 0;
  return GetData(&value) ? data::Variant(value != 0) : data::Variant::Null();
}

void TResultBooleanField::SetAsVariant(const data::Variant& value) {
  if (value.IsClear())
    Clear();
  else
    StoreVariant(value, "boolean", [&] { SetAsBoolean(value.AsBoolean()); });
}

std::string TResultBooleanField::GetAsString() {
  std::uint16_t value = 0;
  return GetData(&value) ? internal::BooleanLetter(value != 0) : std::string();
}

void TResultBooleanField::SetAsString(std::string_view value) {
  // Text goes straight to TextToBoolean, with no special case for empty text here.
  SetAsBoolean(internal::TextToBoolean(value));
}

bool TResultBooleanField::GetAsBoolean() {
  std::uint16_t value = 0;
  return GetData(&value) && value != 0;
}

void TResultBooleanField::SetAsBoolean(bool value) {
  // True is stored as 1 and false as 0, in two bytes.
  std::uint16_t stored = value ? 1 : 0;
  SetData(&stored);
}

void TResultBooleanField::Clear() {
  SetAsBoolean(false);
  SetNull();
}

// --- The column list -------------------------------------------------------------

TResultField& TResultFields::Items(int index) const {
  // Valid indexes run from 0 to Count() - 1; any other index raises the list index error.
  if (index < 0 || index >= Count()) data::RaiseListIndexError(index);
  return *items_[index];
}

// Field names are searched across all columns before any alternate name is tried, and both
// searches ignore case. With column A whose alternate name is "X" and a later column B named "X",
// FindField("x") returns B.
TResultField* TResultFields::FindField(std::string_view name) const {
  for (const auto& f : items_)
    if (data::AnsiSameText(f->FieldName(), name)) return f.get();
  for (const auto& f : items_)
    if (data::AnsiSameText(f->AlternateName(), name)) return f.get();
  return nullptr;
}

TResultField& TResultFields::Add(TExprType data_type) {
  // Numbers start at 1 and are the list's length plus one at the time of adding, so the third
  // column added gets 3.
  auto field_no = static_cast<std::int32_t>(items_.size()) + 1;
  std::unique_ptr<TResultField> field;
  switch (data_type) {
    case ttString:
      field = std::make_unique<TResultStringField>(*this, field_no);
      break;
    case ttFloat:
      field = std::make_unique<TResultFloatField>(*this, field_no);
      break;
    case ttInteger:
      field = std::make_unique<TResultIntegerField>(*this, field_no);
      break;
    case ttBoolean:
      field = std::make_unique<TResultBooleanField>(*this, field_no);
      break;
  }
  items_.push_back(std::move(field));
  // The list owns the new field through its unique_ptr; the returned reference stays valid until
  // the field is deleted or the list goes.
  return *items_.back();
}

void TResultFields::Delete(int index) {
  if (index < 0 || index >= Count()) data::RaiseListIndexError(index);
  // Erasing destroys the field, and every later field moves down one index.
  items_.erase(items_.begin() + index);
}

}  // namespace zl::sql
