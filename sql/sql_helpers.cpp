// Small routines shared by the SQL engine's units.
#include "sql/sql_helpers.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/data/exceptions.h"
#include "platform/os/codepage.h"
#include "platform/os/temp.h"
#include "sql/expr_tree.h"

namespace zl::sql {

namespace {

// The reserved words of the expression language.
constexpr const char* kReservedWords[] = {
    "AND",   "OR",      "XOR",     "NOT", "MOD",  "TRUE",   "FALSE",   "LIKE", "STRING",
    "FLOAT", "INTEGER", "BOOLEAN", "SHL", "SHR",  "IN",     "BETWEEN", "DIV",  "CASE",
    "WHEN",  "THEN",    "ELSE",    "IF",  "CAST", "ESCAPE", "AS",      "END"};

// Accepts both the single and the double quote, so callers treat either one as a string delimiter.
bool IsQuote(char c) { return c == '\'' || c == '"'; }

}  // namespace

// When VarCompare reports the two values as equal, the result is b.
data::Variant VarMin(const data::Variant& a, const data::Variant& b) {
  return data::VarCompare(a, b) < 0 ? a : b;
}

// As with VarMin, equal values return b.
data::Variant VarMax(const data::Variant& a, const data::Variant& b) {
  return data::VarCompare(a, b) > 0 ? a : b;
}

// Date, time and currency types count as ttFloat; any type not listed, blob types included, falls
// back to ttString.
int FieldTypeToExprType(data::TFieldType type) {
  using data::TFieldType;
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
      return ttInteger;
    case TFieldType::ftBoolean:
      return ttBoolean;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftFMTBcd:
      return ttFloat;
    default:
      return ttString;
  }
}

bool IsBlobClassField(data::TFieldType type) {
  using data::TFieldType;
  switch (type) {
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftCursor:
    case TFieldType::ftADT:
    case TFieldType::ftArray:
    case TFieldType::ftReference:
    case TFieldType::ftDataSet:
      return true;
    default:
      return false;
  }
}

// The search starts again just past the inserted text, so a new_text that contains old_text is not
// replaced again. For example, "a" to "aa" in "xa" gives "xaa". Nothing changes when old_text is
// empty or when the two differ only in letter case.
void ReplaceString(std::string& text, std::string_view old_text, std::string_view new_text) {
  if (old_text.empty() || os::UpperCase(old_text) == os::UpperCase(new_text)) return;
  size_t at = text.find(old_text);
  while (at != std::string::npos) {
    text.replace(at, old_text.size(), new_text);
    at = text.find(old_text, at + new_text.size());
  }
}

// NaN and infinities come out as "0". Otherwise to_chars writes the shortest fixed-point digits
// that read back to the same double, with no exponent, so 1e20 becomes "100000000000000000000".
std::string PlainNumber(double value) {
  if (!std::isfinite(value)) return "0";
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

// Each quote inside the text is doubled: ab'c with quote ' becomes 'ab''c'.
std::string QuotedText(std::string_view text, char quote) {
  std::string out(1, quote);
  out.reserve(text.size() + 2);
  for (char c : text) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

// Both ends only need to be some quote character, not the same one, and any doubled quotes inside
// are kept as they are.
std::string RemoveQuotes(const std::string& text) {
  if (text.size() >= 2 && IsQuote(text.front()) && IsQuote(text.back()))
    return text.substr(1, text.size() - 2);
  return text;
}

// Quotes are stripped only when the first and last characters are the same quote, and doubled
// inner quotes collapse to one. Tracing 'it''s': at i=3 the next character is also a quote, so i
// skips it, and the result is it's. The i+2 bound keeps the closing quote out of any pair.
std::string Unquote(const std::string& text) {
  if (text.size() < 2) return text;
  const char q = text.front();
  if ((q != '\'' && q != '"') || text.back() != q) return text;
  std::string out;
  out.reserve(text.size() - 2);
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    out += text[i];
    if (text[i] == q && i + 2 < text.size() && text[i + 1] == q) ++i;
  }
  return out;
}

std::string GetTemporaryFileName(std::string_view prefix) {
  std::string name;
  // A nonzero code means the file was not created, and it is reported through an EFCreateError.
  int code = os::CreateTempFile(prefix, &name);
  if (code != 0)
    throw data::EFCreateError("Cannot create a temporary file in " + os::TempDirectory() +
                              " (error " + std::to_string(code) + ")");
  return name;
}

bool IsReservedWord(std::string_view name) {
  // The match ignores letter case, so "case" is reserved too.
  std::string upper = os::UpperCase(name);
  for (const char* word : kReservedWords)
    if (upper == word) return true;
  return false;
}

std::string RemoveSquareBrackets(const std::string& name) {
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
    return name.substr(1, name.size() - 2);
  return name;
}

std::string AddSquareBrackets(const std::string& name) {
  // Names that are empty or already bracketed pass through unchanged.
  if (name.empty() || (name.size() >= 2 && name.front() == '[' && name.back() == ']')) return name;
  // Brackets are added when the name is a reserved word, starts with a digit, or holds any
  // character outside ASCII letters, digits and underscore. So "Case" and "order id" both get
  // brackets. The cast to unsigned char keeps bytes above 127 valid for the ctype calls.
  bool needed = IsReservedWord(name) || std::isdigit(static_cast<unsigned char>(name[0]));
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (!(u < 128 && (std::isalnum(u) || c == '_'))) needed = true;
  }
  return needed ? "[" + name + "]" : name;
}

void RefuseNulInParameter(const std::string& name, std::string_view value) {
  // Any embedded NUL makes the parameter fail with ExQueryError.
  if (value.find('\0') != std::string_view::npos) {
    throw ExQueryError("Parameter " + name + " holds a NUL character");
  }
}

}  // namespace zl::sql
