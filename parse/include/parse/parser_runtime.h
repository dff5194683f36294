// Parser runtime: the LALR(1) parse driver TCustomParser over generated
// tables, the registry of compiled parser tables, and hexadecimal texts.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "parse/token_source.h"
#include "platform/data/exceptions.h"

namespace zl::parse {

// Error raised by the parse runtime: a bad hexadecimal digit or number.
class EParseError : public zl::data::Exception {
 public:
  using zl::data::Exception::Exception;
};

// The compiled parser tables, looked up by resource name ignoring case
// ("SqlGrammar_YYA", "ExprGrammar_YYR", ...). It stands in for the program's
// resources: the generated table sources register their static data here.
class ParseTableRegistry {
 public:
  // The process-wide registry.
  static ParseTableRegistry& Instance();

  // Registers (or replaces) a table. The bytes are not copied: they must
  // live as long as the process (generated tables are static data).
  void Register(std::string_view name, std::span<const unsigned char> data);
  // The table of that name; empty when there is none.
  std::span<const unsigned char> Find(std::string_view name) const;
  // Forgets every table; the parsers register theirs again at their next parse.
  void Reset();

 private:
  ParseTableRegistry() = default;
  mutable std::mutex mutex_;
  std::map<std::string, std::span<const unsigned char>> tables_;  // keys upper-cased
};

// The eight tables of one grammar, copied out of the registry for one parse
// as the 16-bit entries they are made of; the action, goto and rule tables
// hold (symbol, value) pairs, entries 2k and 2k + 1. Missing tables are
// empty, and every look-up is bounded, so that damaged tables fail the parse
// instead of reading out of bounds.
struct ParseTables {
  std::vector<std::int16_t> yya;  // (symbol, action)
  std::vector<std::int16_t> yyg;  // (nonterminal, state)
  std::vector<std::int16_t> yyd, yyal, yyah, yygl, yygh;
  std::vector<std::int16_t> yyr;  // (length, nonterminal) of rule 1, 2, ...

  // Copies "<prefix>_YYA" ... "<prefix>_YYR" from the registry.
  static ParseTables Load(std::string_view prefix);
  // Default reduction of a state (0 = none).
  int Default(int state) const;
  // Action of a state on a token by linear search; false when there is none.
  bool Action(int state, int token, int& action) const;
  // Goto of a state on a nonterminal by linear search; false when there is none.
  bool Goto(int state, int nonterminal, int& next) const;
  // Length and left-hand nonterminal of a rule (1, 2, ...); false when the
  // table has no such rule.
  bool Rule(int rule, int& length, int& lhs) const;
};

// Base of the table-driven LALR(1) parsers. yyparse runs the driver over the
// tables registered under the parser's prefix, reading tokens from its
// lexer; derived classes supply the semantic actions and the value stack
// (see TTypedParser).
class TCustomParser {
 public:
  // Values of the parse flag that semantic actions set.
  enum ParseFlag { yyfnone = 0, yyfaccept = 1, yyfabort = 2, yyferror = 3 };

  // Stack limit and overflow message of the SQL engine's parsers.
  static constexpr int kDefaultStackLimit = 1048;
  static constexpr const char* kStackOverflowMessage = "yyparse stack overflow";
  static constexpr const char* kSyntaxErrorMessage = "syntax error";

  // tablePrefix names the tables ("SqlGrammar"); registerTables, when given, is
  // called at the start of every parse to make sure they are registered.
  TCustomParser(TokenSource* lexer, std::string tablePrefix, void (*registerTables)() = nullptr);
  virtual ~TCustomParser() = default;
  TCustomParser(const TCustomParser&) = delete;
  TCustomParser& operator=(const TCustomParser&) = delete;

  // Parses the lexer's tokens: 0 when the input was accepted, 1 when it
  // failed (the message tells why).
  virtual int yyparse();

  // Stores the error message.
  void yyerror(const std::string& message) { yyerrormsg = message; }
  // For semantic actions: end the parse with failure, with success, or enter
  // error handling after the action.
  void yyabort() { yyflag = yyfabort; }
  void yyaccept() { yyflag = yyfaccept; }
  void yyerrlab() { yyflag = yyferror; }

  const std::string& ErrorMessage() const { return yyerrormsg; }
  int ErrorCount() const { return yynerrs; }
  TokenSource* Lexer() const { return yylexer; }
  void SetLexer(TokenSource* lexer) { yylexer = lexer; }

  // Beyond `entries` stack entries the parse fails with `message` (the
  // storage engine's parser: 150, "Parser_stack_overflow").
  void SetStackLimit(int entries, std::string message);
  // The message of a syntax error (the storage engine's parser: "Syntax error").
  void SetSyntaxErrorMessage(std::string message) { syntaxErrorMessage_ = std::move(message); }
  // Token codes the driver skips (comments, blanks) and the code of an
  // illegal character, which is a syntax error at once (-1: none).
  void SetSkippedTokens(std::vector<int> codes) { skipped_ = std::move(codes); }
  void SetIllegalToken(int code) { illegal_ = code; }

  // The error text " <message> at line : <line>, Column: <column>, token:
  // <text>" with the lexer's position and token text.
  std::string ErrorText() const;

 protected:
  // Runs the semantic action of a rule before its right-hand side is popped.
  virtual void yyaction(int rule) = 0;
  // Value stack: store the current value at stack entry sp.
  virtual void yyStoreValue(int sp) = 0;
  // Shift: the lexer's value becomes the current value.
  virtual void yyShiftValue() = 0;
  // Reduction by a rule of `length` symbols whose last one is at entry sp:
  // the current value starts as the rule's first value.
  virtual void yyStartReduce(int sp, int length) = 0;

  int yychar = -1;         // lookahead token, -1 = none
  int yynerrs = 0;         // number of syntax errors
  TokenSource* yylexer;    // where tokens come from (not owned)
  std::string yyerrormsg;  // error message
  int yyerrflag = 0;       // error-recovery count, 0 to 3
  int yyflag = yyfnone;    // parse flag set by semantic actions

 private:
  // Next token code, skipping the skipped codes; negative codes are 0.
  int ReadToken();
  bool Skipped(int code) const;

  std::string prefix_;
  void (*registerTables_)();
  int stackLimit_ = kDefaultStackLimit;
  std::string overflowMessage_ = kStackOverflowMessage;
  std::string syntaxErrorMessage_ = kSyntaxErrorMessage;
  std::vector<int> skipped_;
  int illegal_ = -1;
};

// A parser whose semantic values are of type V: keeps the value stack and
// gives the actions $$ (yyval) and $k (yyarg(k)).
template <class V>
class TTypedParser : public TCustomParser {
 public:
  using TCustomParser::TCustomParser;

  // The value of the start symbol after an accepted parse.
  const V& Result() const { return yyval; }

 protected:
  // Sets `value` from the lexer's last token.
  virtual void yyLexValue(V& value) = 0;

  // The value of the k-th symbol (1-based) of the rule being reduced.
  V& yyarg(int k) { return yyv[base_ + k]; }

  V yyval{};  // $$ of the rule being reduced; the current value

 private:
  void yyStoreValue(int sp) override {
    if (yyv.size() <= static_cast<size_t>(sp)) yyv.resize(sp + 1);
    yyv[sp] = yyval;
  }
  void yyShiftValue() override { yyLexValue(yyval); }
  void yyStartReduce(int sp, int length) override {
    base_ = sp - length;
    yyval = length > 0 ? yyv[base_ + 1] : V{};
  }

  std::vector<V> yyv;  // value stack, entry 0 unused
  int base_ = 0;
};

// Builds " %s at line : %d, Column: %d, token: %s".
std::string FormatParseError(const std::string& message, int line, int column,
                             const std::string& token);

// Text as hexadecimal, two upper-case digits per byte.
std::string StringToHex(std::string_view text);
// Hexadecimal text back to bytes, one byte per two digits; an odd last digit
// is dropped. Raises EParseError "<c> is not a hex digit".
std::string HexToString(std::string_view hex);
// Hexadecimal digits to a number, most significant digit first. Raises
// EParseError "<c> is not a hex digit", or when the value does not fit
// 32 bits.
std::uint32_t HexToInt(std::string_view hex);

}  // namespace zl::parse
