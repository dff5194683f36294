// The xBase expression engine: compiles the expression texts of index keys,
// FOR conditions and record filters into postfix code once, evaluates them
// against the current record as often as needed, validates key and
// condition texts, and publishes these operations through ParserDriver().
//
// Values: C a text of at most 255 characters, N a double, L 0 or 1, D a
// Julian day number in a double (kBlankJulian for the blank date), M the
// memo's text. All state is process-wide and not re-entrant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/drivers.h"

namespace zl::storage {

// Codes of a cell's operation: push a constant, end of code, or one of the
// typed operations the compiler chose (values of TExprOp in xexpr_internal.h).
inline constexpr int32_t kExprOpPush = 0;
inline constexpr int32_t kExprOpEnd = -1;

// One cell of the code list or of the work stack. A C or M value points at
// its text (a string constant, the working pool, or a shared empty text)
// and keeps its length; N and D use Number, L uses Logical.
struct TExprCell {
  int32_t Op = kExprOpPush;
  int32_t ArgCount = 0;
  int32_t Type = 0;  // 'C', 'N', 'L', 'D', 'M'; for an operation its result type
  double Number = 0;
  int32_t Logical = 0;
  const char* Text = nullptr;
  uint16_t Length = 0;
};

// A compiled expression. Created by AssignExpr, owned by the unit until
// FreeExpr. Not copyable.
struct TCompiledExpression {
  std::string Source;                       // copy of the expression text
  char ResultType = 'C';                    // 'C', 'N', 'L', 'D' or 'M'
  uint16_t Width = 0;                       // result width (memo: the pool size, 256 by default)
  uint8_t Decimals = 0;                     // decimals of an N result
  std::deque<std::string> StringConstants;  // the character literals
  std::vector<TExprCell> Code;              // postfix code, ended by kExprOpEnd
  std::vector<TExprCell> Work;              // work stack, sized at compile time
  size_t WorkPosition = 0;                  // cells in use during an evaluation
  uint16_t PoolSize = 0;                    // bytes of the working pool
  std::unique_ptr<char[]> Pool;             // nullptr when PoolSize is 0
  size_t PoolCursor = 0;                    // next free byte during an evaluation

  TCompiledExpression() = default;
  TCompiledExpression(const TCompiledExpression&) = delete;
  TCompiledExpression& operator=(const TCompiledExpression&) = delete;
};

// The process-wide state of the expression unit.
struct TParserUnitState {
  // Every compiled expression, owned here until it is freed.
  std::list<std::unique_ptr<TCompiledExpression>> Expressions;
  // The expression being compiled or evaluated, and the one the index unit
  // makes current for EvaluateCurrentExpr.
  TCompiledExpression* Current = nullptr;
  // Working-pool size of an expression whose result type is M.
  uint16_t MemoPoolSize = 256;
  // Decimals given to numeric literals, keywords and second numeric fields.
  uint8_t DefaultDecimals = 2;
  // Start-ups of the unit so far (the driver table is filled by the first).
  int StartCount = 0;
};

// The one state object of the unit.
TParserUnitState& ParserUnit();
// Frees every compiled expression and restores the start-up values (tests).
void ResetParserUnit();

// Start-up of the unit: fills ParserDriver() (compile, free, evaluate, copy
// result text, the evaluate hook) and marks the expression engine linked.
void InitParserUnit();

// Compiles an expression text; nullptr on failure with LastError holding
// the code (217, 351).
TCompiledExpression* AssignExpr(const std::string& text);
// Frees a compiled expression and sets the pointer to nullptr; nullptr and
// pointers the unit does not know are ignored.
void FreeExpr(TCompiledExpression*& expression);
// Evaluates against the current record and returns the result's address:
// C and M a NUL-ended text, N and D a double, L a 32-bit integer (0 or 1);
// nullptr for nullptr. Valid until the next evaluation of the expression.
const void* EvaluateExpr(TCompiledExpression* expression);
// The expression the index unit evaluates through the evaluate hook.
void SetCurrentExpression(TCompiledExpression* expression);
// Evaluates the current expression.
const void* EvaluateCurrentExpr();
// The text at a C or M result address.
std::string CopyResultText(const void* text);
// The text of a C result with its length (a result may hold NUL bytes),
// valid until the expression is evaluated again.
std::string_view ResultText(const TCompiledExpression& expression);
// The number (from 1) of the field when the expression is one character
// field of the current work area and nothing more; 0 otherwise.
int PlainCharacterField(const TCompiledExpression& expression);
// When the expression is one character field of the current work area and
// that area's native record holds the field, the characters its value
// starts with, without evaluating it: the value is them, padded with blanks
// to the field length (at most 255). False otherwise (the expression is
// then evaluated: it reads blanks or reports an error).
bool PlainFieldCharacters(const TCompiledExpression& expression, std::string_view& characters);

// Validation of a key or FOR/filter text: 0, or 359 (empty), 360 (key over
// 220 characters), 361 (key of type M or L), 362 (condition not of type L)
// or the code of the failed compile. LastError is cleared.
uint16_t ValidateKey(std::string_view text);
uint16_t ValidateCondition(std::string_view text);

// Gives a compiled character expression a working pool of at least `size`
// bytes. The compiler sizes the pool from fields, literals and keyword extra
// bytes only, so the results of STR, SPACE, REPLICATE, IIF and CHR do not fit
// it; a caller that evaluates such expressions (the index unit's keys)
// reserves room for them. Memo expressions keep their pool.
void ReserveWorkingPool(TCompiledExpression* expression, uint16_t size);

// The working-pool size of memo expressions.
uint16_t GetMemoPoolSize();
void SetMemoPoolSize(uint16_t size);

}  // namespace zl::storage
