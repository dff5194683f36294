// The nodes the expression parser makes for names, and the list of
// referenced datasets.
#include <cmath>
#include <cstdlib>

#include "platform/data/conversions.h"
#include "sql/expr_grammar.h"
#include "sql/sql_helpers.h"

namespace zl::sql {

namespace {

using data::TFieldType;

// Field types whose value lives outside the record and that expressions read
// as integers with an empty text (memos are read as text).
bool IsBlobLike(TFieldType type) {
  return IsBlobClassField(type) && type != TFieldType::ftMemo && type != TFieldType::ftFmtMemo;
}

// The expression type of a field type. Statement fields read large integers
// and FMT-BCD values as floats; filters and parameters read large integers
// as integers and FMT-BCD values as text.
TExprType FieldExprType(TFieldType type, bool filter) {
  if (IsBlobLike(type)) return ttInteger;
  if (type == TFieldType::ftLargeint) return filter ? ttInteger : ttFloat;
  if (type == TFieldType::ftFMTBcd) return filter ? ttString : ttFloat;
  return static_cast<TExprType>(FieldTypeToExprType(type));
}

// As wide as the field's longest text: its size for text fields, 10 for
// memos, empty for the others.
std::string FieldMaxString(const data::TField& field) {
  switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftGuid:
      return std::string(static_cast<size_t>(std::max(field.Size(), 0)), 'X');
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
      return std::string(10, 'X');
    default:
      return {};
  }
}

// x rounded half away from zero (or truncated toward zero) to d decimals.
// The digits are those of x's 15-significant-digit decimal form, so 2.675
// rounds to 2.68 although its binary value lies just below; a d beyond
// those digits leaves x as it is.
double RoundDecimals(double x, std::int32_t d, bool round) {
  if (!std::isfinite(x) || x == 0) return x;
  constexpr int kDigits = 15;
  // "d.dddddddddddddde+XX"
  const std::string form = data::FormatScientificC(std::fabs(x), kDigits - 1);
  std::string digits = form.substr(0, 1) + form.substr(2, kDigits - 1);
  const long long exponent = std::atoll(form.c_str() + form.find('e') + 1);
  // Digit i stands for 10^(exponent - i); the kept ones for 10^-d and up.
  const long long kept = exponent + d + 1;
  if (kept >= kDigits) return x;
  std::string units;  // the result in units of 10^-d
  if (kept > 0) units = digits.substr(0, static_cast<size_t>(kept));
  const bool up = round && kept >= 0 && digits[static_cast<size_t>(kept)] >= '5';
  if (up) {
    int i = static_cast<int>(units.size()) - 1;
    for (; i >= 0 && units[i] == '9'; --i) units[i] = '0';
    if (i >= 0) {
      ++units[i];
    } else {
      units.insert(units.begin(), '1');
    }
  }
  if (units.find_first_not_of('0') == std::string::npos) return 0.0;
  const std::string text =
      (x < 0 ? "-" : "") + units + "e" + std::to_string(-static_cast<long long>(d));
  return data::ParseFloatC(text);
}

}  // namespace

// --- TReferencedDatasetList ---------------------------------------------------

TReferencedDataSetItem& TReferencedDatasetList::Items(int index) const {
  if (index < 0 || index >= Count()) data::RaiseListIndexError(index);
  return *items_[static_cast<size_t>(index)];
}

TReferencedDataSetItem& TReferencedDatasetList::Add(data::TDataSet* dataset, std::int32_t count) {
  items_.push_back(std::make_unique<TReferencedDataSetItem>(this, dataset, count));
  return *items_.back();
}

int TReferencedDatasetList::IndexOf(const data::TDataSet* dataset) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)]->DataSet() == dataset) return i;
  return -1;
}

// --- Fields -------------------------------------------------------------------

bool TFieldExpr::OnNullRow() const { return host_ && host_->IsNullRowDataSet(field_->DataSet()); }

std::string TFieldExpr::GetMaxString() { return FieldMaxString(*field_); }

std::string TFieldExpr::AsString() {
  if (OnNullRow() || IsBlobLike(field_->DataType())) return {};
  return field_->AsString();
}

double TFieldExpr::AsFloat() { return OnNullRow() ? 0.0 : field_->AsFloat(); }
std::int32_t TFieldExpr::AsInteger() { return OnNullRow() ? 0 : field_->AsInteger(); }
bool TFieldExpr::AsBoolean() { return OnNullRow() ? false : field_->AsBoolean(); }
bool TFieldExpr::IsNull() { return OnNullRow() || field_->IsNull(); }
TExprType TFieldExpr::ExprType() { return FieldExprType(field_->DataType(), false); }

std::string TFilterFieldExpr::GetMaxString() { return FieldMaxString(*field_); }

std::string TFilterFieldExpr::AsString() {
  return IsBlobLike(field_->DataType()) ? std::string() : field_->AsString();
}

TExprType TFilterFieldExpr::ExprType() { return FieldExprType(field_->DataType(), true); }

std::string TExplicitParamExpr::AsString() {
  std::string text = param_->AsString();
  RefuseNulInParameter(param_->Name(), text);
  return text;
}

TExprType TExplicitParamExpr::ExprType() {
  // The field of the same name in the query's data source decides.
  if (data::TDataSet* source = host_ ? host_->ParamsDataSet() : nullptr) {
    const data::TField* field = source->FindField(param_->Name());
    return field ? FieldExprType(field->DataType(), true) : ttString;
  }
  return FieldExprType(param_->DataType(), true);
}

// --- Special functions --------------------------------------------------------

double TNowExpr::AsFloat() { return data::Now(); }

TSQLTrimExpr::TSQLTrimExpr(TParameterListPtr args) : TFunction(std::move(args)) {
  if (Param(0).AsString().size() != 1)
    ExprError("Length of trimmed char in TRIM function must be 1");
}

std::string TSQLTrimExpr::Trim(std::string text) {
  const std::string trimmed = Param(0).AsString();
  if (trimmed.empty()) return text;
  const char c = trimmed[0];
  const std::int32_t kind = Param(2).AsInteger();
  if (kind == 1 || kind == 2) {
    const size_t last = text.find_last_not_of(c);
    text.erase(last == std::string::npos ? 0 : last + 1);
  }
  if (kind == 0 || kind == 2) text.erase(0, text.find_first_not_of(c));
  return text;
}

std::string TSQLTrimExpr::GetMaxString() {
  // A text that changes from row to row is sized by its widest form, which
  // trimming must not shorten: a field's is a run of 'X' whatever its value.
  TExpression& text = Param(1);
  return text.IsConstant() ? Trim(MaxTextOf(text)) : MaxTextOf(text);
}

std::string TSQLTrimExpr::AsString() { return Trim(Param(1).AsString()); }

double TRoundDecExpr::AsFloat() {
  const double value = Param(0).AsFloat();
  return RoundDecimals(value, Param(1).AsInteger(), is_round_);
}

bool TISNULLExpr::AsBoolean() {
  const bool want_null = Param(1).AsBoolean();
  return Param(0).IsNull() == want_null;
}

// --- User functions -----------------------------------------------------------

data::Variant TUDFExpr::Solve() { return host_->UDFSolve(name_, Params()); }

std::string TUDFExpr::GetMaxString() {
  if (type_ != ttString) return {};
  return std::string(static_cast<size_t>(std::max(max_length_, 1)), 'x');
}

std::string TUDFExpr::AsString() {
  const data::Variant v = Solve();
  return v.IsClear() ? std::string() : data::VarToStr(v);
}

double TUDFExpr::AsFloat() {
  const data::Variant v = Solve();
  return v.IsClear() ? 0.0 : data::VarToFloat(v);
}

std::int32_t TUDFExpr::AsInteger() {
  const data::Variant v = Solve();
  return v.IsClear() ? 0 : data::VarToInt(v);
}

bool TUDFExpr::AsBoolean() {
  const data::Variant v = Solve();
  return v.IsClear() ? false : data::VarToBool(v);
}

}  // namespace zl::sql
