// Actions of the toy lexer that do more than return their token.
#include "lex_toy.h"

namespace zl::toy {

void ToyLexer::IntegerBeforeRange() {
  yyless(yyleng() - 2);
  Return(kInteger);
}

void ToyLexer::String() {
  const char next = GetChar();
  UngetChar(next);
  if (next == '\'') {
    yymore();
  } else {
    Return(kString);
  }
}

void ToyLexer::CommentStart() {
  Begin(ToyStart::COMMENT);
  yymore();
}

void ToyLexer::CommentEnd() {
  Begin(ToyStart::INITIAL);
  Return(kComment);
}

void ToyLexer::LessEqual() {
  if (split_operators_) {
    Reject();
  } else {
    Return(kLessEqual);
  }
}

}  // namespace zl::toy
