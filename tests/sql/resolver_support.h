// Resolvers for the statement-model tests: real expression parsers that
// count their own destruction, so a test sees which ones its lists freed.
#pragma once

#include <memory>

#include "sql/expr_grammar.h"
#include "sql/sql_helpers.h"

namespace zl::sql::test {

// An expression parser that adds 1 to a counter when it is destroyed.
class CountedResolver : public TExprParser {
 public:
  // A parser without host and default dataset: it parses texts made of
  // literals, operators and built-in functions.
  explicit CountedResolver(int* freed) : TExprParser(nullptr, nullptr), freed_(freed) {}
  ~CountedResolver() override { ++*freed_; }

 private:
  int* freed_;
};

// A new counted resolver, owned.
inline TExprParserPtr MakeResolver(int* freed) {
  return TExprParserPtr(new CountedResolver(freed));
}

}  // namespace zl::sql::test
