// The interface through which the table-driven parsers read their tokens.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace zl::parse {

// Value a lexer attaches to the token it returned last: nothing, an integer,
// a number or a text, as the lexer's tokens need.
using TokenValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// A source of tokens for TCustomParser. The hand-written xBase expression lexer
// and the table-driven TCustomLexer both implement it; the parser knows
// nothing else about its lexer.
class TokenSource {
 public:
  virtual ~TokenSource() = default;

  // Reads the next token and returns its code; 0 (or any negative code) means
  // the end of the input.
  virtual int yylex() = 0;

  // Text of the token returned last (empty when there is none); error
  // messages show it.
  virtual std::string TokenText() const = 0;

  // Semantic value of the token returned last. By default the token's text.
  virtual TokenValue Value() const { return TokenText(); }

  // 1-based line and column that error messages report for the token
  // returned last.
  virtual int Line() const = 0;
  virtual int Column() const = 0;
};

}  // namespace zl::parse
