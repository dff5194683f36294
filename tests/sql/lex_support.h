// Reading every token of a text with one of the lexers, for token tables.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "parse/token_source.h"

namespace zl::sql::test {

// A token: its code and value text.
struct Tok {
  int code;
  std::string text;
  bool operator==(const Tok&) const = default;
};

inline void PrintTo(const Tok& t, std::ostream* os) { *os << t.code << " \"" << t.text << '"'; }

// Every token up to the end of the input, leaving out the codes in `skip`;
// stops after 10000 tokens so that a lexer that never ends fails the test.
template <class Lexer, class Setup>
std::vector<Tok> LexAll(const std::string& text, const std::vector<int>& skip, Setup setup) {
  std::istringstream in(text);
  Lexer lexer(in);
  setup(lexer);
  std::vector<Tok> out;
  for (int n = 0; n < 10000; ++n) {
    const int code = lexer.yylex();
    if (code == 0) return out;
    bool skipped = false;
    for (int s : skip) skipped = skipped || s == code;
    if (!skipped) out.push_back({code, lexer.TokenText()});
  }
  out.push_back({-1, "endless"});
  return out;
}

}  // namespace zl::sql::test
