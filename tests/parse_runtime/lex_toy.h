// A small lexer of keywords, names, numbers, strings and comments, built on
// the lexer runtime; used by the runtime's tests and benchmark.
#pragma once

#include <istream>
#include <ostream>

#include "lex_toy_lextab.h"
#include "parse/lexer_runtime.h"

namespace zl::toy {

// Token codes of the toy lexer.
enum Token {
  kKeyword = 257,
  kName,
  kInteger,
  kNumber,
  kString,
  kComment,
  kLessEqual,
  kLess,
  kEqual,
  kRange,
  kNewline,
};

// The toy lexer. Blanks are skipped; characters no rule matches are echoed.
class ToyLexer : public TCustomLexer {
 public:
  explicit ToyLexer(std::istream& input, std::ostream* output = nullptr,
                    std::ostream* errors = nullptr, LexLineEnds line_ends = LexLineEnds::kFoldCrLf)
      : TCustomLexer(ToyLexTables, input, output, errors, line_ends) {}

  // When set, "<=" is rejected and so lexed as "<" followed by "=".
  void set_split_operators(bool split) { split_operators_ = split; }

 private:
  friend struct ToyLexActions;
  void yyaction(int rule) override { ToyLexActions::Run(*this, rule); }

  void Keyword() { Return(kKeyword); }
  void Name() { Return(kName); }
  void Integer() { Return(kInteger); }
  // "12.." is the integer 12 before a range operator.
  void IntegerBeforeRange();
  void Number() { Return(kNumber); }
  // A doubled quote continues the string.
  void String();
  void CommentStart();
  void CommentBody() { yymore(); }
  void CommentEnd();
  void LessEqual();
  void Less() { Return(kLess); }
  void Equal() { Return(kEqual); }
  void Range() { Return(kRange); }
  void Blank() {}
  void Newline() { Return(kNewline); }

  bool split_operators_ = false;
};

}  // namespace zl::toy
