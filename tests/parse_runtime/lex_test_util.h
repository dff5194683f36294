// Helpers of the lexer tests: run a lexer over a text and collect its tokens.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace zl::lextest {

// A token code with its text.
struct Lexed {
  int code;
  std::string text;
  bool operator==(const Lexed&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Lexed& t) {
  return os << t.code << " \"" << t.text << '"';
}

// Lexes `lexer` to the end of its input.
template <class Lexer>
std::vector<Lexed> LexAll(Lexer& lexer) {
  std::vector<Lexed> tokens;
  while (const int code = lexer.yylex()) tokens.push_back({code, lexer.yytext()});
  return tokens;
}

// Lexes `text` with a new lexer of type Lexer; unmatched characters go to `echo`.
template <class Lexer>
std::vector<Lexed> LexText(const std::string& text, std::string* echo = nullptr) {
  std::istringstream in(text);
  std::ostringstream out;
  Lexer lexer(in, &out);
  std::vector<Lexed> tokens = LexAll(lexer);
  if (echo != nullptr) *echo = out.str();
  return tokens;
}

}  // namespace zl::lextest
