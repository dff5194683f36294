// Declarations shared by the sources of the expression unit
// (xexpr.cpp, xexpr_lex.cpp, xexpr_compile.cpp,
// xexpr_eval.cpp); not part of the public interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "parse/token_source.h"
#include "storage/xexpr.h"

namespace zl::storage::xexpr_detail {

// ---- Constants ----

// Error contexts of the unit (the codes are the engine's, engine_errors.h).
inline constexpr const char* kPoolOverflowContext = "Working pool overflow [PARSER/Allocate]";
inline constexpr const char* kDivideContext =
    "Error during evaluation: Divide by 0 [Evaluate/Engine]";

// Longest expression text (the input buffer holds 255 characters and a NUL).
inline constexpr size_t kMaxExpressionLength = 255;

// ---- Typed operations ----

// The operation of a code cell. Comparisons and sums of dates use the
// numeric operations: a date is a number of days.
enum TExprOp : int32_t {
  opFieldC = 1,  // argument count 1: current area; 2: named area
  opFieldN,
  opFieldL,
  opFieldD,
  opFieldM,
  opAdd,  // N+N, N+D, D+N
  opAddC,
  opSub,  // N-N, D-N, D-D
  opSubC,
  opMul,
  opDiv,
  opPow,
  opEqN,
  opEqC,
  opEqL,
  opNeN,
  opNeC,
  opNeL,
  opLtN,
  opLtC,
  opGtN,
  opGtC,
  opLeN,
  opLeC,
  opGeN,
  opGeC,
  opExactC,
  opContainedC,
  opAnd,
  opOr,
  opNot,
  opNeg,
  opAbs,
  opAsc,
  opAt,
  opCdow,
  opChr,
  opCmonth,
  opCtod,
  opDate,
  opDay,
  opDeleted,
  opDow,
  opDtoc,
  opDtos,
  opIif,
  opInt,
  opLeft,
  opLen,
  opLower,
  opLtrim,
  opMax,
  opMin,
  opMod,
  opMonth,
  opRecno,
  opReplicate,
  opRight,
  opRound,
  opRtrim,
  opSoundex,
  opSpace,
  opStr,
  opStuff,
  opSubstr,
  opTrim,
  opUpper,
  opVal,
  opYear,
};

// ---- Character and type classes ----

inline bool IsLetter(int c) { return c >= 'A' && c <= 'Z'; }
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// The type class of a field type letter: C, N (also F), L, D, M; 0 for
// a type the language does not read.
inline char FieldClass(char type) {
  switch (type) {
    case 'C':
    case 'D':
    case 'L':
    case 'M':
      return type;
    case 'N':
    case 'F':
      return 'N';
    default:
      return 0;
  }
}

// The full name of a function in a type-mismatch message (its longest
// spelling in the keyword table).
std::string FunctionName(int token);

// ---- Lexer ----

// The hand-written lexer: reads one expression text, resolves names into
// field references and keywords, and keeps the counters from which the
// compiler derives the pool size, width and decimals.
class TExprLexer : public zl::parse::TokenSource {
 public:
  TExprLexer(std::string_view text, TCompiledExpression& expression)
      : text_(text), expression_(expression) {}

  int yylex() override;
  std::string TokenText() const override { return tokenText_; }
  int Line() const override { return 1; }
  int Column() const override { return static_cast<int>(position_); }

  // Values of the token returned last.
  int token = 0;
  double number = 0;
  const std::string* literal = nullptr;
  int field = 0;
  int area = 0;  // 0: the current work area

  // Counters for the compiled expression.
  uint32_t poolSize = 0;
  int lastFieldLength = 0;
  int decimals = -1;  // -1: not set yet
  // Characters read so far.
  size_t Position() const { return position_; }
  // Set when a literal's copy could not be stored.
  bool failed = false;

 private:
  // Next character, letters a-z upper-cased unless `raw`; kEndOfInput past
  // the text.
  int Read(bool raw = false);
  // Gives back the character read last.
  void Unread() {
    if (position_ > 0) --position_;
  }
  int SkipBlanks();
  int Number(int first);
  int Literal(int quote);
  int Name(int first);
  // Field reference of a name (plain or ALIAS.FIELD); token 0 when none.
  int ResolveField(const std::string& name, bool qualified);
  // The counters after a literal or keyword.
  void ResetFieldCounters() {
    lastFieldLength = 0;
    decimals = ParserUnit().DefaultDecimals;
  }

  std::string text_;
  TCompiledExpression& expression_;
  size_t position_ = 0;
  std::string tokenText_;
};

}  // namespace zl::storage::xexpr_detail
