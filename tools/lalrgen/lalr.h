// LALR(1) automaton and parse tables of a grammar.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "grammar.h"

namespace zl::lalrgen {

// A conflict that precedence did not settle, with the state it sits in.
struct Conflict {
  int state = 0;
  int symbol = 0;       // the lookahead terminal
  std::string message;  // "state 5: shift/reduce conflict on '+' ..."
};

// The eight parser tables, in the layout the parser runtime reads.
struct Tables {
  std::vector<std::pair<int, int>> yya;  // (token code, action): >0 shift, <0 reduce, 0 accept
  std::vector<std::pair<int, int>> yyg;  // (-nonterminal number, state)
  std::vector<int> yyd;                  // per state: default reduction (-rule) or 0
  std::vector<int> yyal, yyah;           // per state: first and last index into yya
  std::vector<int> yygl, yygh;           // per state: first and last index into yyg
  std::vector<std::pair<int, int>> yyr;  // per rule 1..n: (length, -nonterminal number)
};

// What the generator made of a grammar.
struct Automaton {
  int stateCount = 0;
  std::vector<Conflict> conflicts;   // every conflict settled by the default rules
  std::vector<std::string> kernels;  // per state: its kernel items, one per line
  Tables tables;
};

// Builds the LALR(1) automaton and its tables. Conflicts are settled the yacc
// way: precedence and associativity first; otherwise shift wins over reduce
// and the earlier rule over the later one, and the conflict is recorded.
// Raises GrammarError when the tables do not fit 16-bit entries.
Automaton BuildAutomaton(const Grammar& g);

}  // namespace zl::lalrgen
