// The analyzer's name lookups and parameter substitution, which the SQL
// parser's actions, the statement check and the dispatch share.
#include <string>
#include <vector>

#include "parse/parser_runtime.h"
#include "platform/data/conversions.h"
#include "platform/data/strings.h"
#include "sql/expr_tree.h"
#include "sql/sql_analyzer.h"
#include "sql/sql_helpers.h"
#include "sql/sql_query.h"

namespace zl::sql {

namespace {

using data::TFieldType;
using data::VarType;

// A string literal of the value: in single quotes, or in double quotes when
// the value holds a single quote and no double quote. The enclosing quote
// is doubled inside the value, which both lexers read as one. A value
// holding a NUL byte is refused.
std::string StringLiteral(const std::string& name, const std::string& value) {
  RefuseNulInParameter(name, value);
  const bool single = value.find('\'') != std::string::npos;
  const bool dbl = value.find('"') != std::string::npos;
  return QuotedText(value, single && !dbl ? '"' : '\'');
}

// A value by its own kind.
std::string VariantText(const std::string& name, const data::Variant& value) {
  switch (value.Type()) {
    case VarType::Boolean:
      return value.AsBoolean() ? "TRUE" : "FALSE";
    case VarType::Integer:
      return data::IntToStr(value.AsInt64());
    case VarType::Double:
    case VarType::Date:
      return PlainNumber(value.AsFloat());
    case VarType::String:
      return StringLiteral(name, value.AsString());
    default:
      return "''";
  }
}

// The text that stands for a parameter in a statement or expression text.
std::string ParamText(const data::TParam& param) {
  const data::Variant& value = param.Value();
  // The engine's empty value.
  if (value.IsClear()) return "''";
  switch (param.DataType()) {
    case TFieldType::ftUnknown:  // no data type: the value's own kind
      return VariantText(param.Name(), value);
    case TFieldType::ftBlob:
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftGraphic:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle: {
      std::string text(1, '"');
      text += parse::StringToHex(value.AsString());
      text += '"';
      return text;
    }
    default:
      break;
  }
  switch (FieldTypeToExprType(param.DataType())) {
    case ttInteger:
      return value.Type() == VarType::Integer ? data::IntToStr(value.AsInt64())
                                              : PlainNumber(value.AsFloat());
    case ttFloat:  // floats, currencies, dates and times
      return PlainNumber(value.AsFloat());
    case ttBoolean:
      return value.AsBoolean() ? "TRUE" : "FALSE";
    default:  // texts and memos
      return StringLiteral(param.Name(), value.AsString());
  }
}

// The field that a ParamsAsFields entry names, as the check writes field
// references: a qualified name has its table part made the table's name
// (an alias becomes it); a bare one is qualified by the alias of the first
// FROM table that has the field. ExQueryError "Field %s was not found" when
// none has it.
std::string ParamFieldText(const TSqlAnalyzer& a, const std::string& reference) {
  for (std::size_t i = 0; i < reference.size(); ++i) {
    if (reference[i] == '[') {
      const std::size_t close = reference.find(']', i);
      if (close == std::string::npos) break;
      i = close;
    } else if (reference[i] == '.') {
      return a.AliasToTableName(reference.substr(0, i)) + reference.substr(i);
    }
  }
  const std::string bare = RemoveSquareBrackets(reference);
  for (int i = 0; i < a.TableList.Count(); ++i) {
    const TTableItem& table = a.TableList[i];
    if (table.DataSet != nullptr && table.DataSet->FindField(bare) != nullptr)
      return table.Alias + "." + reference;
  }
  throw ExQueryError("Field " + reference + " was not found");
}

}  // namespace

data::TDataSet* TSqlAnalyzer::FindDataSetByName(const std::string& name) const {
  const std::string wanted = RemoveSquareBrackets(name);
  for (int i = 0; i < TableList.Count(); ++i) {
    const TTableItem& item = TableList[i];
    if (data::AnsiSameText(RemoveSquareBrackets(item.TableName), wanted) ||
        data::AnsiSameText(RemoveSquareBrackets(item.Alias), wanted))
      return item.DataSet;
  }
  return nullptr;
}

int TSqlAnalyzer::AddReferencedName(const std::string& name) {
  data::TStringList& names = ReferencedNames();
  // Every field reference comes here: equality ignoring case is all that is
  // asked, which is cheaper than the list's collating IndexOf.
  const std::vector<std::string>& items = names.Items();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (data::AnsiSameText(items[i], name)) return static_cast<int>(i);
  return names.Add(name);
}

std::string TSqlAnalyzer::SubstituteParams(const std::string& text) const {
  if (text.find(':') == std::string::npos) return text;
  std::vector<std::string> names;
  const std::string scanned = data::TParams::ParseSQL(text, &names);
  if (names.empty()) return text;
  const data::TParams none;
  const data::TParams& params = Params() != nullptr ? *Params() : none;
  // A name of the query's ParamsAsFields stands for the field it names,
  // before any parameter of that name.
  TCustomSqlQuery* query = Query();
  const auto text_of = [&](const std::string& name) {
    if (query != nullptr)
      if (const TParamsAsFieldsItem* item = query->ParamsAsFields().FindItem(name))
        return ParamFieldText(*this, item->Value());
    return ParamText(params.ParamByName(name));
  };

  // The scan gives the text with each marker replaced by '?': walking both
  // texts side by side finds the markers where they stand, so that a '?'
  // of the text itself (in a literal, or in a value already put in) is
  // never taken for one.
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  std::size_t k = 0;
  for (std::size_t j = 0; j < scanned.size(); ++j) {
    if (i < text.size() && text[i] == scanned[j]) {
      out += text[i++];
      continue;
    }
    if (k >= names.size() || i >= text.size() || text[i] != ':') break;  // never: the scan made it
    const std::string& name = names[k++];
    out += text_of(name);
    i += 1 + name.size() + (i + 1 < text.size() && text[i + 1] == '"' ? 2 : 0);
  }
  out.append(text, std::min(i, text.size()), std::string::npos);
  return out;
}

}  // namespace zl::sql
