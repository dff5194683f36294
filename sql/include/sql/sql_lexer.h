// The SQL lexer TSqlLexer, and the base that it shares with the expression
// lexer: a table-driven lexer that is also the token source of a parser and
// gives each token a value text.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "parse/lexer_runtime.h"
#include "parse/token_source.h"

namespace zl::sql {

// A keyword or punctuation text with its token code.
struct TokenWord {
  std::string_view text;  // its length known without a scan: every name is looked up
  int token;
};

// The code of `text` in `words` (the first entry that matches), 0 when none
// does. Keywords are compared ignoring case by the platform's comparison,
// punctuation exactly.
int FindTokenWord(std::span<const TokenWord> words, const std::string& text, bool ignore_case);

// Base of the SQL engine's two lexers. The value of a token is its text, or
// what the token's action made of it (a hexadecimal number becomes decimal
// text, a date literal a day count); error messages show it as the token.
// Numbers that actions write or read use '.' whatever the format settings.
class TSqlLexerBase : public TCustomLexer, public parse::TokenSource {
 public:
  // `illegal_token` is the code returned for characters that start no token;
  // `line_ends` says how the reader takes CR LF.
  TSqlLexerBase(const LexTables& tables, std::istream& input, std::ostream* output,
                std::ostream* errors, int illegal_token, LexLineEnds line_ends);

  // The next token code, 0 at the end of the input. The runtime takes a NUL
  // byte for the end of the input; a NUL that text follows is returned as an
  // illegal token instead, so that the rest of the text is never dropped.
  int yylex() override;
  // The value text of the token returned last.
  std::string TokenText() const override { return value_; }
  int Line() const override { return line_number(); }
  // The column error messages report: the reading position minus the
  // token's length minus one, which is where the token starts counting from
  // 0 (never below 0).
  int Column() const override;

  // A number written with '.' and up to 15 significant digits.
  static std::string NumberText(double value);

 protected:
  // Ends the match with `token`; its value is the matched text.
  void ReturnText(int token);
  // Ends the match with `token` and the given value.
  void ReturnValue(int token, std::string value);
  // For a quoted text just matched: when the next character is the quote
  // again, the doubled quote continues the text (matching goes on and
  // appends); otherwise the token ends with `token`.
  void StringOrContinue(char quote, int token);
  // "$" and hexadecimal digits: `number_token` with the decimal text of the
  // unsigned 32-bit value, or the illegal token when it is larger.
  void ReturnHex(int number_token);
  // A literal "#...#": the day number of the text between the '#', read with
  // the short date format `date_format` (the date separator of the format
  // settings applies); false when the literal is shorter than 10 characters
  // or its text is no date.
  bool ReadDateLiteral(const std::string& date_format, double& day) const;

 private:
  std::string value_;
  int illegal_;
};

struct SqlLexActions;

// The SQL lexer. Keywords come from a table searched for every name, so
// they are matched ignoring case; NOW and date literals become day counts,
// wrapped as "DummyDate(...)" while the WHERE flag is set.
class TSqlLexer : public TSqlLexerBase {
 public:
  explicit TSqlLexer(std::istream& input, std::ostream* output = nullptr,
                     std::ostream* errors = nullptr);

  // Set by the keyword WHERE; cleared by GROUP, ORDER, SELECT and PIVOT. It
  // lives across statements parsed with the same lexer.
  bool WhereFlag() const { return where_flag_; }
  void ResetWhereFlag() { where_flag_ = false; }

  // The short date format date literals are read with; empty: the one of
  // the format settings, taken at the first date literal.
  const std::string& DateFormat() const { return date_format_; }
  void SetDateFormat(std::string format) { date_format_ = std::move(format); }

 private:
  friend struct SqlLexActions;
  void yyaction(int rule) override;

  // A day count as a number token, wrapped while the WHERE flag is set.
  void ReturnDay(double day);

  // Actions, in rule order.
  void Name();
  void Comment();
  void BracketName();
  void Number();
  void UInteger();
  void SInteger();
  void Hex();
  void SingleString();
  void DoubleString();
  void DateLiteral();
  // Punctuation and operators: the code of the matched text.
  void Punctuation();
  void Concat();
  void Blank();
  void Newline();
  void Tab();
  void Illegal();

  bool where_flag_ = false;
  std::string date_format_;
};

// The keyword code of a name (ignoring case), 0 when it is no keyword of the
// SQL lexer.
int SqlKeywordToken(const std::string& name);

}  // namespace zl::sql
