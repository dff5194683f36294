// Small routines that the SQL engine's units share: minimum and maximum of
// variants and numbers, text replacement, quotes and square brackets around
// names, and the temporary file names of the engine's mapped files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/data/exceptions.h"
#include "platform/data/fields.h"
#include "platform/data/variant.h"

namespace zl::sql {

// The SQL engine's exception: every error that ends a statement (parse
// errors, unknown names, bad statements, result-set and sort-file faults).
// It carries only its message.
class ExQueryError : public data::Exception {
 public:
  using data::Exception::Exception;
};

// Messages of the errors that several units raise.
inline constexpr char kNoQueryComponent[] = "XQuery component not defined !";
inline constexpr char kRecnoOutOfRange[] = "Recno out of range";
inline constexpr char kNotBoolean[] = "Expresion is not of boolean type !";
inline constexpr char kFileOpenFailed[] = "Failed to open or create file";
inline constexpr char kFileMappingFailed[] = "Failed to create file mapping";
// Followed by the text or the number that is no 32-bit integer.
inline constexpr char kInvalidIntegerValue[] = "Invalid integer value ";

// Refuses the text of parameter `name` when it holds a NUL byte
// (ExQueryError "Parameter <name> holds a NUL character"): a statement's
// text and the fields a value goes to both end their text there, and would
// keep it cut without a word.
void RefuseNulInParameter(const std::string& name, std::string_view value);

class TExprParser;

// Frees an expression parser. The statement model and its containers hold
// their resolvers through this deleter, so that they need not see the
// parser's class.
struct TExprParserDeleter {
  void operator()(TExprParser* parser) const;
};
// An owned expression parser (a resolver).
using TExprParserPtr = std::unique_ptr<TExprParser, TExprParserDeleter>;

// The prefix of the engine's temporary files.
inline constexpr const char* kTempFilePrefix = "~xq";

// The first when it compares less than the second, else the second.
data::Variant VarMin(const data::Variant& a, const data::Variant& b);
// The first when it compares greater than the second, else the second.
data::Variant VarMax(const data::Variant& a, const data::Variant& b);

// The expression type (0 ttString, 1 ttFloat, 2 ttInteger, 3 ttBoolean) that
// values of a dataset field type take in expressions.
int FieldTypeToExprType(data::TFieldType type);
// True for the field types whose values are bytes kept outside the record
// (binary, BLOB, memo and object kinds): INSERT takes them as hexadecimal
// text or from another such field.
bool IsBlobClassField(data::TFieldType type);

// Replaces every occurrence of `old_text` (exact, case-sensitive search) by
// `new_text`, searching on after each inserted text. Nothing changes when the
// two are equal ignoring case or `old_text` is empty.
void ReplaceString(std::string& text, std::string_view old_text, std::string_view new_text);

// Larger and smaller of two integers and of two floats.
inline std::int32_t IMax(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
inline std::int32_t IMin(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
inline double FMax(double a, double b) { return a > b ? a : b; }
inline double FMin(double a, double b) { return a < b ? a : b; }

// A number as the lexers read it back: '.' as the decimal point whatever the
// format settings, no exponent, the shortest text that gives the same double
// ("0" for an infinite or NaN value).
std::string PlainNumber(double value);
// The text between two `quote` characters, each quote inside doubled: both
// lexers read that back as the text.
std::string QuotedText(std::string_view text, char quote);

// A text of at least 2 characters whose first and last characters are each a
// single or double quote loses both.
std::string RemoveQuotes(const std::string& text);
// A string literal's text (in single or double quotes) without its outer
// quotes, each doubled quote of that kind read as one; any other text
// unchanged.
std::string Unquote(const std::string& text);

// Creates a new empty file in the system's temporary directory with a unique
// name made from the prefix and returns its full name. Raises
// data::EFCreateError when no file can be created.
std::string GetTemporaryFileName(std::string_view prefix);

// True for the 26 reserved words of the expression language (any case).
bool IsReservedWord(std::string_view name);
// A name of at least 2 characters enclosed in '[' and ']' loses both.
std::string RemoveSquareBrackets(const std::string& name);
// Encloses a name in '[' and ']' when it is a reserved word, starts with a
// digit or holds a character other than A-Z, a-z, 0-9 and '_'; an empty or
// already enclosed name is unchanged.
std::string AddSquareBrackets(const std::string& name);

}  // namespace zl::sql
