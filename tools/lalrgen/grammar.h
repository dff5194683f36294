// The grammar model of the LALR(1) table generator and its reader of
// yacc-like grammar files.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zl::lalrgen {

// A mistake in a grammar file or a grammar the tables cannot be made for.
class GrammarError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Associativity declared for a terminal by %left, %right or %nonassoc.
enum class Assoc { kNone, kLeft, kRight, kNonAssoc };

// One grammar symbol. Terminals carry the token code the lexer returns for
// them; nonterminals carry their number in the goto tables (1, 2, ...).
struct Symbol {
  std::string name;  // as written: NAME, or 'c' for a character token
  bool terminal = false;
  int code = 0;  // token code (terminals) or goto-table number (nonterminals)
  int prec = 0;  // precedence level, 0 = none; higher binds tighter
  Assoc assoc = Assoc::kNone;
  int line = 0;  // where it was declared or first used
};

// One production. Rule 0 is the added start rule $accept : start.
struct Rule {
  int lhs = 0;
  std::vector<int> rhs;
  int prec = 0;  // precedence of the rule: %prec or its last terminal
  Assoc assoc = Assoc::kNone;
  std::string action;  // action name, empty when the production has none
  int line = 0;
  // Names given to right-hand symbols ("NAME[table]") and their positions
  // ($k, from 1), which the action reads the symbols' values by.
  std::vector<std::pair<std::string, int>> labels;
};

// A whole grammar: symbols indexed so that terminals come first; symbol 0 is
// the end of input (code 0) and symbol 1 the error token (code 256).
struct Grammar {
  std::vector<Symbol> symbols;
  std::vector<Rule> rules;
  int terminalCount = 0;  // symbols [0, terminalCount) are terminals
  int acceptSymbol = 0;   // the nonterminal $accept
  int expectedConflicts = 0;
  std::string fileName;

  bool IsTerminal(int s) const { return s < terminalCount; }
  int SymbolCount() const { return static_cast<int>(symbols.size()); }
  int RuleCount() const { return static_cast<int>(rules.size()); }
  // The production written out, for messages: "expr : expr '+' expr".
  std::string RuleText(int rule) const;
};

// Reads a grammar from its text. Raises GrammarError with "file:line: ..." on
// any mistake.
Grammar ReadGrammar(const std::string& text, const std::string& fileName);

}  // namespace zl::lalrgen
