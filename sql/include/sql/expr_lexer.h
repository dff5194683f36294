// The expression lexer TExprLexer: cuts expression text into the tokens of
// the expression grammar.
#pragma once

#include <iosfwd>
#include <string>

#include "sql/sql_lexer.h"

namespace zl::sql {

struct ExprLexActions;

// The expression lexer. Blanks, tabs, newlines (LF or CR LF) and comments
// are skipped, and a quoted text keeps its CR LF; names that are keywords
// (ignoring case) give the keyword; hexadecimal numbers and date literals
// are delivered as numbers whose value is the decimal text ('.' as
// separator). Token codes are those of the expression grammar's tables.
class TExprLexer : public TSqlLexerBase {
 public:
  explicit TExprLexer(std::istream& input, std::ostream* output = nullptr,
                      std::ostream* errors = nullptr);

 private:
  friend struct ExprLexActions;
  void yyaction(int rule) override;

  // Actions, in rule order.
  void Name();
  void BracketName();
  void UInteger();
  void SInteger();
  void Float();
  void Hex();
  void DateLiteral();
  void SingleString();
  void DoubleString();
  void Punctuation();
  void Skip() {}
  void Illegal();
};

// The keyword code of a name (ignoring case), 0 when it is none of the 26
// keywords of the expression language.
int ExprKeywordToken(const std::string& name);

}  // namespace zl::sql
