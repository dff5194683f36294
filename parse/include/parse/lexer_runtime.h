// Lexer runtime: the table-driven matcher that every generated lexer runs on.
//
// A concrete lexer derives from TCustomLexer, hands it the tables that
// tools/lexgen generated from its rule file, and implements yyaction() by
// calling the generated dispatch function, which calls one member function
// per action name. Actions see the token text (yytext) and steer the matcher
// with Return, Reject, yyless, yymore and the start condition.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/exceptions.h"

namespace zl {

// Highest rule number a lexer may have: the matcher keeps one match position
// per rule and the generator refuses rule files with more rules.
inline constexpr int kLexMaxRules = 256;

// Raised when the matcher reaches one of its limits. The message starts with
// "LexLib: "; the parse that was running fails with it.
class ELexLibError : public zl::data::Exception {
 public:
  using zl::data::Exception::Exception;
};

// One transition of the automaton: the characters in `chars` (a 256-bit set,
// bit c of word c / 32) lead to state `next`.
struct LexTransition {
  std::uint32_t chars[8];
  std::uint16_t next;
};

// Where a state's entries lie in the position, match and transition tables
// (half-open index ranges).
struct LexStateRanges {
  std::uint32_t pos_begin, pos_end;
  std::uint32_t match_begin, match_end;
  std::uint32_t trans_begin, trans_end;
};

// The generated tables of one lexer. States 0 .. 2 * start_conditions - 1 are
// the start states: start condition value + 1 when at the beginning of a line.
// `positions` lists, per state, the rules whose match position is recorded
// there; `matches` the rules that match there, in rule order.
struct LexTables {
  const LexStateRanges* states;
  int state_count;
  const std::uint16_t* positions;
  const std::uint16_t* matches;
  const LexTransition* transitions;
  int rule_count;
  int start_conditions;
};

// Matcher state that the lexer runtime keeps process-wide, shared by every
// lexer object: one match runs at a time in the whole process.
struct LexLibState {
  int start_condition = 0;    // start condition value (even)
  bool at_line_start = true;  // set at the start and after a newline
  std::string saved_text;     // token text kept by yymore for the next match
  std::array<std::int32_t, kLexMaxRules + 1> positions{};  // match length per rule
  std::vector<std::uint16_t> match_stack;                  // rules matched so far

  // Puts everything back to the state of a fresh process.
  void Reset();
};

// The process-wide matcher state (tests call Reset() on it).
LexLibState& GetLexLibState();

// How the reader takes a carriage return that a line feed follows.
enum class LexLineEnds {
  // CR LF ends a line as LF alone does: the pair is read as one newline.
  kFoldCrLf,
  // Only LF ends a line: the CR before it stays in the line, so that the text
  // is read byte for byte (a quoted text keeps its CR LF), and the lexer's
  // rules take CR LF between tokens as a line end.
  kKeepCr,
};

// Base class of the generated lexers. Reads its input line by line, keeps
// read-ahead and pushed-back characters in a push-back buffer, and matches
// tokens with the longest-match rule (the rule listed first among equally
// long matches).
class TCustomLexer {
 public:
  // `input` is read; unmatched characters are echoed to `output` and limit
  // messages written to `errors` (either may be null: nothing is written);
  // `line_ends` says whether CR LF is read as one newline. The process-wide
  // matcher state is reset to the initial start condition.
  TCustomLexer(const LexTables& tables, std::istream& input, std::ostream* output = nullptr,
               std::ostream* errors = nullptr, LexLineEnds line_ends = LexLineEnds::kFoldCrLf);
  virtual ~TCustomLexer() = default;
  TCustomLexer(const TCustomLexer&) = delete;
  TCustomLexer& operator=(const TCustomLexer&) = delete;

  // Returns the next token code, 0 at the end of the input. Runs actions until
  // one of them returns a token.
  virtual int yylex();

  // The current token text; empty when nothing has been matched.
  const std::string& yytext() const { return text_; }
  // Length of the current token text.
  int yyleng() const { return static_cast<int>(text_.size()); }
  // 1-based number of the line read last.
  int line_number() const { return line_number_; }
  // 1-based column of the next character of the current line.
  int column_number() const { return column_number_; }
  // Text of the line read last (without its line end; under kKeepCr a CR
  // before the LF stays in it).
  const std::string& current_line() const { return line_; }
  // Number of the rule whose action runs (1-based).
  int matched_rule() const { return matched_rule_; }
  // Capacity of the token-text buffer (grows by doubling from 16384).
  std::size_t text_capacity() const { return text_.capacity(); }

 protected:
  // Runs the action of `rule`; the generated dispatch function does this.
  virtual void yyaction(int rule) = 0;

  // Next input character; 0 at the end of the input.
  char GetChar();
  // Pushes `c` back so that it is read next; the column moves back by one.
  void UngetChar(char c);
  // Writes `c` to the output stream.
  void PutChar(char c);

  // Action helpers.
  // Ends the match with token `token`.
  void Return(int token);
  // Drops this match and continues with the next rule that matched.
  void Reject() { reject_ = true; }
  // Keeps the first `n` characters of the token text and pushes the rest back.
  void yyless(int n);
  // Keeps the token text: the next match appends to it.
  void yymore();
  // Switches to start condition `sc` (a generated start condition value).
  void Begin(int sc);
  // The current start condition value.
  int StartCondition() const;

 private:
  // Reads the next line of the input into the push-back buffer; false at the end.
  bool ReadLine();
  // Appends one character to the push-back buffer, growing it when full.
  void PushBack(char c);
  // Appends one character to the token text, doubling its buffer when full.
  void AppendText(char c);
  // Pops rules until one has a recorded position; cuts the text back to it.
  bool FindMatch(int& rule);
  // Writes "LexLib: <message>" to the error stream and raises ELexLibError.
  [[noreturn]] void Fatal(const char* message);

  const LexTables& tables_;
  std::istream& input_;
  std::ostream* output_;
  std::ostream* errors_;
  LexLineEnds line_ends_;
  std::string line_;
  int line_number_ = 0;
  int column_number_ = 0;
  std::string text_;
  char last_char_ = 0;  // last character before the current match
  int matched_rule_ = 0;
  bool reject_ = false;
  bool done_ = false;
  int return_value_ = 0;
  std::vector<char> push_back_;  // read-ahead, next character at the back
  std::size_t push_back_count_ = 0;
};

}  // namespace zl
