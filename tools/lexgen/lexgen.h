// lexgen: turns a lexer rule file into the tables of the lexer runtime.
//
// Rule file layout:
//
//   definitions            NAME  regex        (used as {NAME} in patterns)
//                          %s NAME ...        inclusive start conditions
//                          %x NAME ...        exclusive start conditions
//                          %option caseless   every pattern ignores case
//   %%
//   rules                  [<SC,...>|<*>] [^]pattern  action_name
//   %%                     (optional; the rest of the file is ignored)
//
// Lines that start with "//" are comments. Rules are numbered from 1 in the
// order they are listed; of equally long matches the one listed first wins.
// A rule without <...> applies in INITIAL and the %s conditions; ^ limits it
// to the start of a line. The pattern ends at the first blank outside quotes
// and classes; no pattern may match the empty text. Blanks are every
// whitespace byte (space, tab, vertical tab, form feed, carriage return).
// A pattern whose automaton needs more than 20000 states (each repetition
// copies what it repeats) is refused with its line.
//
// Patterns: x (a byte), "text", \n \t \r \f \v \a \b \xHH \ooo \<char>,
// [abc] [a-z] [^...] (classes), . (any byte but newline), {NAME}, (r), r|s,
// r* r+ r? r{n} r{n,} r{n,m}, (?i:r) (r ignoring case: ASCII and
// Windows-1252 letters). $ and / are reserved (no trailing context): write \$
// or "/". The byte 0 marks the end of input and never matches.
//
// Actions are member functions of the lexer class, called without arguments;
// the generated <Name>LexActions::Run(lexer, rule) calls them. A lexer class
// implements yyaction(rule) by calling it, and declares
// `friend struct <ns>::<Name>LexActions;` to keep its actions private.
#pragma once

#include <bitset>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lexgen {

// A set of input characters (bytes).
using CharSet = std::bitset<256>;

// A fault in the rule file; `line` is 0 when it concerns the whole file.
class GenError : public std::runtime_error {
 public:
  GenError(int line, const std::string& message) : std::runtime_error(message), line(line) {}
  int line;
};

// Node of a parsed pattern.
struct Node {
  enum class Kind { kSet, kConcat, kAlt, kRepeat };
  Kind kind = Kind::kConcat;
  CharSet set;                              // kSet
  std::vector<std::unique_ptr<Node>> kids;  // kConcat, kAlt, kRepeat (one kid)
  int min = 0;                              // kRepeat
  int max = -1;                             // kRepeat; -1 = unbounded
};

// A start condition declared with %s (inclusive) or %x (exclusive); INITIAL
// is always the first.
struct StartCondition {
  std::string name;
  bool exclusive = false;
};

// One rule: where it applies, what it matches and the action it runs.
struct Rule {
  int line = 0;
  std::vector<int> conditions;  // indexes into RuleFile::conditions; empty = default
  bool all_conditions = false;  // <*>
  bool line_start = false;      // ^ anchor
  std::unique_ptr<Node> pattern;
  std::string action;
};

// A whole rule file.
struct RuleFile {
  std::vector<StartCondition> conditions;
  std::vector<Rule> rules;
  // Whether rule `rule` is active in start condition `sc`.
  bool Active(const Rule& rule, int sc) const;
};

// Reads and parses a rule file's text; throws GenError.
RuleFile ParseRuleFile(const std::string& text);

// One state of the generated automaton.
struct DfaState {
  std::vector<int> rules;  // rules that match in this state, ascending
  std::vector<std::pair<CharSet, int>> transitions;
};

// Builds the automaton; states 2 * sc and 2 * sc + 1 are the start states of
// start condition sc (the second at the beginning of a line). Throws GenError.
std::vector<DfaState> BuildAutomaton(const RuleFile& file);

// Names of the generated code.
struct EmitOptions {
  std::string prefix;       // identifier prefix, e.g. "Toy"
  std::string name_space;   // namespace of the generated symbols
  std::string header_name;  // file name the source includes
  std::string rules_name;   // rule file name, for the banner
};

// Writes the generated header and source texts.
std::string EmitHeader(const RuleFile& file, const EmitOptions& options);
std::string EmitSource(const RuleFile& file, const std::vector<DfaState>& dfa,
                       const EmitOptions& options);

}  // namespace lexgen
