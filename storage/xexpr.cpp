// The xBase expression engine's unit state, its start-up (which fills the
// parser driver table) and its pool settings. The lexer, compiler and
// evaluator are in xexpr_lex.cpp, xexpr_compile.cpp and
// xexpr_eval.cpp.
#include "storage/xexpr.h"

#include <memory>

namespace zl::storage {

// ---- Unit state ----

TParserUnitState& ParserUnit() {
  static TParserUnitState state;
  return state;
}

void ResetParserUnit() {
  TParserUnitState& s = ParserUnit();
  s.Current = nullptr;
  s.Expressions.clear();
  s.MemoPoolSize = 256;
  s.DefaultDecimals = 2;
  s.StartCount = 0;
}

namespace {

// The driver table's entries.
TCompiledExpression* DriverCompile(const std::string& text) { return AssignExpr(text); }
void DriverFree(TCompiledExpression*& e) { FreeExpr(e); }
const void* DriverEvaluate(TCompiledExpression*& e) { return EvaluateExpr(e); }
std::string DriverCopyResultText(const void* text) { return CopyResultText(text); }
const void* DriverEvaluateCurrent() { return EvaluateCurrentExpr(); }
char DriverResultType(const TCompiledExpression* e) { return e->ResultType; }

}  // namespace

void ReserveWorkingPool(TCompiledExpression* expression, uint16_t size) {
  if (expression == nullptr || expression->ResultType == 'M' || expression->PoolSize >= size)
    return;
  expression->Pool = std::make_unique<char[]>(size);
  expression->PoolSize = size;
}

void InitParserUnit() {
  TParserUnitState& s = ParserUnit();
  ++s.StartCount;
  TParserDriver& d = ParserDriver();
  d.Compile = &DriverCompile;
  d.Free = &DriverFree;
  d.Evaluate = &DriverEvaluate;
  d.CopyResultText = &DriverCopyResultText;
  d.EvaluateCurrent = &DriverEvaluateCurrent;
  d.ResultType = &DriverResultType;
  d.Linked = true;
}

uint16_t GetMemoPoolSize() { return ParserUnit().MemoPoolSize; }

void SetMemoPoolSize(uint16_t size) { ParserUnit().MemoPoolSize = size; }

}  // namespace zl::storage
