// TParam and TParams, and the scan of ":name" markers in a statement.
#include "platform/data/conversions.h"
#include "platform/data/dataset_messages.h"
#include "platform/data/exceptions.h"
#include "platform/data/messages.h"
#include "platform/data/params.h"
#include "platform/data/strings.h"

namespace zl::data {

// --- TParam ----------------------------------------------------------------------------

TParam::TParam(std::string name, TFieldType type, TParamType param_type)
    : name_(std::move(name)), data_type_(type), param_type_(param_type) {}

// Only a parameter whose type is still unknown takes its type from the value; after that the type
// stays fixed. Null and other variant types leave it as ftUnknown. bound_ is set even for a Null
// value.
void TParam::SetValue(const Variant& value) {
  if (data_type_ == TFieldType::ftUnknown) {
    switch (value.Type()) {
      case VarType::String:
        data_type_ = TFieldType::ftString;
        break;
      case VarType::Integer:
        data_type_ = TFieldType::ftInteger;
        break;
      case VarType::Double:
        data_type_ = TFieldType::ftFloat;
        break;
      case VarType::Boolean:
        data_type_ = TFieldType::ftBoolean;
        break;
      case VarType::Date:
        data_type_ = TFieldType::ftDateTime;
        break;
      default:
        break;
    }
  }
  value_ = value;
  bound_ = true;
}

// Keeps the data type and bound_; only the value is reset.
void TParam::Clear() { value_ = Variant::Null(); }

// A clear value reads as 0.0 instead of going through the conversion.
TDateTime TParam::AsDateTime() const { return value_.IsClear() ? 0.0 : value_.AsDateTime(); }

// The typed setters overwrite the type on every call, unlike SetValue.
void TParam::Set(TFieldType type, Variant value) {
  data_type_ = type;
  value_ = std::move(value);
  bound_ = true;
}

void TParam::SetAsString(const std::string& value) { Set(TFieldType::ftString, Variant(value)); }
void TParam::SetAsInteger(std::int32_t value) { Set(TFieldType::ftInteger, Variant(value)); }
void TParam::SetAsSmallInt(std::int32_t value) { Set(TFieldType::ftSmallint, Variant(value)); }
void TParam::SetAsFloat(double value) { Set(TFieldType::ftFloat, Variant(value)); }
void TParam::SetAsCurrency(double value) { Set(TFieldType::ftCurrency, Variant(value)); }
void TParam::SetAsBoolean(bool value) { Set(TFieldType::ftBoolean, Variant(value)); }
void TParam::SetAsDate(TDateTime value) { Set(TFieldType::ftDate, Variant::FromDateTime(value)); }
void TParam::SetAsDateTime(TDateTime value) {
  Set(TFieldType::ftDateTime, Variant::FromDateTime(value));
}
void TParam::SetAsBlob(const std::string& bytes) { Set(TFieldType::ftBlob, Variant(bytes)); }

void TParam::Assign(const TParam& source) {
  name_ = source.name_;
  data_type_ = source.data_type_;
  param_type_ = source.param_type_;
  bound_ = source.bound_;
  value_ = source.value_;
}

// The parameter takes the field's name and type along with its value.
void TParam::AssignField(const TField& field) {
  name_ = field.FieldName();
  Set(field.DataType(), field.AsVariant());
}

// --- TParams -----------------------------------------------------------------------------

TParam& TParams::operator[](int index) const {
  if (index < 0 || index >= Count())
    throw EListError(msg::Fill(dsmsg::kListIndex, {IntToStr(index)}));
  return *params_[static_cast<std::size_t>(index)];
}

// TParams owns each parameter. The returned reference lasts until RemoveParam, Assign or ParseSQL
// with create replaces the list.
TParam& TParams::CreateParam(TFieldType type, std::string name, TParamType param_type) {
  params_.push_back(std::make_unique<TParam>(std::move(name), type, param_type));
  return *params_.back();
}

// A parameter not in the list is ignored; erasing destroys it, so the caller's reference is then
// invalid.
void TParams::RemoveParam(TParam& param) {
  for (auto it = params_.begin(); it != params_.end(); ++it) {
    if (it->get() == &param) {
      params_.erase(it);
      return;
    }
  }
}

TParam* TParams::FindParam(std::string_view name) const {
  for (const auto& param : params_) {
    // Names match without regard to case; when names repeat, the first match wins.
    if (AnsiSameText(param->Name(), name)) return param.get();
  }
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) const {
  TParam* param = FindParam(name);
  if (param == nullptr) throw EDatabaseError(msg::Fill(dsmsg::kParamNotFound, {std::string(name)}));
  return *param;
}

void TParams::AssignValues(const TParams& source) {
  for (const auto& from : source.params_) {
    // Only parameters present in both lists are copied. TParam::Assign also copies the name, so
    // this list takes the source's spelling.
    if (TParam* to = FindParam(from->Name())) to->Assign(*from);
  }
}

void TParams::Assign(const TParams& source) {
  // Without this guard, clear() would destroy the source's parameters before they were copied.
  if (&source == this) return;
  params_.clear();
  for (const auto& from : source.params_) {
    params_.push_back(std::make_unique<TParam>());
    params_.back()->Assign(*from);
  }
}

namespace {

// Letters (Windows-1252 accented ones included), digits and '_'.
bool IsNameChar(char c) {
  auto u = static_cast<unsigned char>(c);
  // Bytes from 0xC0 upward count as name characters.
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
         u >= 0xC0;
}

}  // namespace

// Replaces each ":name" with "?" and collects the names in order, repeats included. Quoted
// literals are copied whole, so a colon inside them is text, and "::" stays as is. "a = :id and b
// = ':x' or c = :id" gives "a = ? and b = ':x' or c = ?" with names id, id.
std::string TParams::ParseSQL(std::string_view sql, std::vector<std::string>* names) {
  std::string out;
  std::size_t i = 0;
  const std::size_t n = sql.size();
  while (i < n) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      // A literal, to its closing quote; a doubled quote stays inside it.
      std::size_t j = i + 1;
      while (j < n && !(sql[j] == c && !(j + 1 < n && sql[j + 1] == c))) j += sql[j] == c ? 2 : 1;
      // A literal with no closing quote runs to the end of the text.
      std::size_t end = std::min(j + 1, n);
      out.append(sql.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == ':' && i + 1 < n) {
      if (sql[i + 1] == ':') {
        out += "::";
        i += 2;
        continue;
      }
      std::string_view name;
      std::size_t next = i;
      // The :"name" form takes any characters up to the next double quote; with no closing quote,
      // the colon stays as text.
      if (sql[i + 1] == '"') {
        std::size_t close = sql.find('"', i + 2);
        if (close != std::string_view::npos) {
          name = sql.substr(i + 2, close - i - 2);
          next = close + 1;
        }
      } else {
        std::size_t j = i + 1;
        while (j < n && IsNameChar(sql[j])) ++j;
        name = sql.substr(i + 1, j - i - 1);
        next = j;
      }
      // A colon followed by no name character is copied as plain text.
      if (!name.empty()) {
        if (names != nullptr) names->emplace_back(name);
        out += '?';
        i = next;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

// With create, the list is rebuilt with one parameter per distinct name, in first-seen order,
// matched without regard to case. An existing parameter of that name keeps its type, value and
// bound state but takes the statement's spelling. Parameters the statement does not name are
// dropped.
std::string TParams::ParseSQL(std::string_view sql, bool create) {
  std::vector<std::string> names;
  std::string text = ParseSQL(sql, &names);
  if (!create) return text;
  std::vector<std::unique_ptr<TParam>> fresh;
  for (const std::string& name : names) {
    bool seen = false;
    for (const auto& param : fresh) seen = seen || AnsiSameText(param->Name(), name);
    if (seen) continue;
    auto param = std::make_unique<TParam>(name, TFieldType::ftUnknown, TParamType::ptInput);
    if (const TParam* old = FindParam(name)) {
      param->Assign(*old);
      param->SetName(name);
    }
    fresh.push_back(std::move(param));
  }
  params_ = std::move(fresh);
  return text;
}

}  // namespace zl::data
