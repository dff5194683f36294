// The expression tree: types, operators, base conversions, literals and
// operator nodes.
#include "sql/expr_tree.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "platform/data/conversions.h"

namespace zl::sql {

namespace {

// ExprTypeName indexes this array by the TExprType value. The entries follow the type order
// String, Float, Integer, Boolean that the conversions below rely on.
constexpr const char* kTypeNames[] = {"String", "Float", "Integer", "Boolean"};

// OperatorName indexes this array by the TOperator value. IsRelational and the TBinaryOp
// constructor test contiguous ranges of this order (opEq to opGTE, opExp to opXor).
constexpr const char* kOperatorNames[] = {
    "opNot",   "opExp", "opMult", "opDivide", "opDiv", "opMod", "opAnd", "opShl", "opShr", "opPlus",
    "opMinus", "opOr",  "opXor",  "opEq",     "opNEQ", "opLT",  "opGT",  "opLTE", "opGTE"};

bool IsRelational(TOperator op) { return op >= opEq && op <= opGTE; }

// The widest texts of the non-string types: the smallest integer, a float
// with 15 digits and a three-digit negative exponent, and "FALSE".
const char* WidestTextOf(TExprType type) {
  // MaxTextOf uses these to size columns for number and Boolean expressions that are not constant,
  // whatever value the current row holds.
  switch (type) {
    case ttInteger:
      return "-2147483648";
    case ttFloat:
      return "-1.23456789012345E-308";
    case ttBoolean:
      return "FALSE";
    default:
      return "";
  }
}

// 32-bit arithmetic that wraps around, computed without signed overflow.
std::int32_t Wrap(std::uint32_t value) { return static_cast<std::int32_t>(value); }

}  // namespace

const char* ExprTypeName(TExprType type) { return kTypeNames[type]; }

// The lower type value wins. Integer with Float gives Float, and anything with String gives
// String.
TExprType CommonType(TExprType a, TExprType b) { return a < b ? a : b; }

const char* OperatorName(TOperator op) { return kOperatorNames[op]; }

// Relational operators give Boolean for any operand type, but Boolean operands only with = and <>.
// Other operators depend on the common operand type: String supports only concatenation, Boolean
// only logic, and Integer every operator, with ^ and / giving Float.
TExprType ResultType(TOperator op, TExprType operand) {
  if (IsRelational(op)) {
    if (operand != ttBoolean || op == opEq || op == opNEQ) return ttBoolean;
  } else {
    switch (operand) {
      case ttString:
        if (op == opPlus) return ttString;
        break;
      case ttFloat:
        if (op == opExp || op == opMult || op == opDivide || op == opPlus || op == opMinus)
          return ttFloat;
        break;
      case ttInteger:
        if (op == opExp || op == opDivide) return ttFloat;
        return ttInteger;  // every other non-relational operator
      case ttBoolean:
        if (op == opNot || op == opAnd || op == opOr || op == opXor) return ttBoolean;
        break;
    }
  }
  // Each pairing not accepted above raises, for example - on strings, * on Booleans, or MOD on
  // floats. ExprError throws, so no value is returned.
  ExprError("Operator %s incompatible with %s", OperatorName(op), ExprTypeName(operand));
}

void ExprError(const char* format, ...) {
  // vsnprintf cuts the message at 511 bytes plus the terminator.
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  throw EExpression(buf);
}

std::string FloatText(double value) { return data::FloatToStr(value); }

const char* BoolText(bool value) { return value ? "TRUE" : "FALSE"; }

std::int32_t FloatToInt32(double value) {
  // Truncation toward zero comes before the range test, so 2147483647.9 gives 2147483647 while
  // -2147483649.0 raises. The negated test also rejects NaN.
  double t = std::trunc(value);
  if (!(t >= -2147483648.0 && t <= 2147483647.0))
    ExprError("Float value %s out of Integer range", FloatText(value).c_str());
  return static_cast<std::int32_t>(t);
}

double CheckFloat(double value) {
  if (std::isnan(value)) ExprError("Invalid floating point operation");
  if (std::isinf(value)) ExprError("Floating point overflow");
  return value;
}

// --- TExpression base rules -------------------------------------------------

std::string TExpression::GetMaxString() { return AsString(); }

// The base readers form a chain: String from any type, Float from Integer or Boolean, and Integer
// from Boolean. Each reads through the next narrower type. A node overrides the reader of its own
// type; reading that type through the base raises instead of recursing.
std::string TExpression::AsString() {
  switch (ExprType()) {
    case ttString:
      ExprError("Cannot read %s as String", ExprTypeName(ttString));
    case ttFloat:
      return FloatText(AsFloat());
    case ttInteger:
      return data::IntToStr(AsInteger());
    case ttBoolean:
      return BoolText(AsBoolean());
  }
  return {};
}

double TExpression::AsFloat() {
  switch (ExprType()) {
    case ttString: {
      std::string text = AsString();
      double value = 0;
      // Text is tried as a number first, then as a date-time (returned as its day number). If both
      // fail, StrToFloat is called only to raise its conversion error.
      if (data::TryStrToFloat(text, value)) return CheckFloat(value);
      data::TDateTime date = 0;
      if (data::TryStrToDateTime(text, date)) return date;
      return CheckFloat(data::StrToFloat(text));  // raises the conversion error
    }
    case ttFloat:
      ExprError("Cannot read %s as Float", ExprTypeName(ttFloat));
    case ttInteger:
    case ttBoolean:
      return AsInteger();
  }
  return 0;
}

std::int32_t TExpression::AsInteger() {
  TExprType type = ExprType();
  switch (type) {
    case ttString:
      return data::StrToInt(AsString());
    case ttFloat:
    case ttInteger:
      ExprError("Cannot read %s as Integer", ExprTypeName(type));
    case ttBoolean:
      return AsBoolean() ? 1 : 0;
  }
  return 0;
}

bool TExpression::AsBoolean() { ExprError("Cannot read %s as boolean", ExprTypeName(ExprType())); }

TExprType TExpression::ExprType() { return ttString; }

// NULL means an empty text. Number and Boolean nodes that can hold no value override this.
bool TExpression::IsNull() { return AsString().empty(); }

int TExpression::MaxStringLength() {
  return ExprType() == ttString ? static_cast<int>(GetMaxString().size()) : 0;
}

// A value can be read as any type at or before its own in the String, Float, Integer, Boolean
// order. A Boolean can be read as all four, a String only as String.
bool TExpression::CanReadAs(TExprType type) { return ExprType() >= type; }

std::string MaxTextOf(TExpression& expr) {
  TExprType type = expr.ExprType();
  if (type == ttString) return expr.GetMaxString();
  // A constant's real text is exact. Otherwise the longer of its own text and the type's widest is
  // used, so an integer field holding 42 is sized by "-2147483648", 11 characters.
  if (expr.IsConstant()) return expr.AsString();
  std::string own = expr.GetMaxString();
  std::string widest = WidestTextOf(type);
  return own.size() > widest.size() ? own : widest;
}

// --- Literals ---------------------------------------------------------------

std::string TFloatLiteral::AsString() { return FloatText(value_); }

std::string TIntegerLiteral::AsString() { return data::IntToStr(value_); }

// --- TUnaryOp ---------------------------------------------------------------

TUnaryOp::TUnaryOp(TOperator op, TExpressionPtr operand)
    : operand_(std::move(operand)), operand_type_(operand_->ExprType()), operator_(op) {
  // Only these three operators have unary nodes. The constructor refuses every other, so the
  // readers below assume one of them.
  if (op != opNot && op != opPlus && op != opMinus)
    ExprError("%s is not simple unary operator", OperatorName(op));
}

double TUnaryOp::AsFloat() {
  if (operator_ == opPlus) return operand_->AsFloat();
  if (operator_ == opMinus) return -operand_->AsFloat();
  return TExpression::AsFloat();
}

std::int32_t TUnaryOp::AsInteger() {
  switch (operator_) {
    case opPlus:
      return operand_->AsInteger();
    case opMinus:
      // Negating in unsigned arithmetic makes -(-2147483648) wrap to -2147483648 instead of
      // overflowing.
      return Wrap(0u - static_cast<std::uint32_t>(operand_->AsInteger()));
    default:
      // NOT on an Integer is a bitwise complement, so NOT 5 gives -6.
      if (operand_type_ == ttInteger) return ~operand_->AsInteger();
      if (operand_type_ == ttBoolean) return AsBoolean() ? 1 : 0;
      ExprError("Internal parser error. Code %d", 6);
  }
}

bool TUnaryOp::AsBoolean() {
  if (operator_ == opNot) return !operand_->AsBoolean();
  return TExpression::AsBoolean();
}

TExprType TUnaryOp::ExprType() { return ResultType(operator_, operand_type_); }

// A number or Boolean is never an empty text.
bool TUnaryOp::IsNull() { return ExprType() == ttString && TExpression::IsNull(); }

// --- TBinaryOp --------------------------------------------------------------

TBinaryOp::TBinaryOp(TOperator op, TExpressionPtr left, TExpressionPtr right)
    : left_(std::move(left)), right_(std::move(right)), operator_(op) {
  // Relational operators get TRelationalOp nodes, and opNot is unary only, so the range excludes
  // both.
  if (op < opExp || op > opXor) ExprError("%s is not a simple binary operator", OperatorName(op));
  // The operand type is fixed at construction, so both sides are read at it: 1 + 2.5 reads both as
  // Float and gives 3.5.
  operand_type_ = CommonType(left_->ExprType(), right_->ExprType());
}

TExprType TBinaryOp::ExprType() { return ResultType(operator_, operand_type_); }

// A number or Boolean is never an empty text: only a concatenation can be
// NULL.
bool TBinaryOp::IsNull() { return ExprType() == ttString && TExpression::IsNull(); }

std::string TBinaryOp::GetMaxString() {
  if (ExprType() != ttString) return AsString();
  if (operator_ != opPlus) ExprError("Internal parser error. Code %d", 10);
  // Each side at its widest, whatever its type, so that no row's text is
  // longer than the column sized from this.
  std::string left = MaxTextOf(*left_);
  return left + MaxTextOf(*right_);
}

std::string TBinaryOp::AsString() {
  if (ExprType() != ttString) return TExpression::AsString();  // text of the value
  if (operator_ != opPlus) ExprError("Internal parser error. Code %d", 10);
  std::string right = right_->AsString();
  std::string left = left_->AsString();
  return left + right;
}

double TBinaryOp::AsFloat() {
  switch (ExprType()) {
    case ttFloat: {
      double left = left_->AsFloat();
      double right = right_->AsFloat();
      switch (operator_) {
        case opExp:
          // The power is computed as exp(right·ln left), so the base must be positive: 2 ^ 3 gives
          // about 8, while (-2) ^ 2 raises instead of giving 4.
          if (left <= 0) ExprError("Power of a non-positive base");
          return CheckFloat(std::exp(right * std::log(left)));
        case opMult:
          return CheckFloat(left * right);
        case opDivide:
          // A zero divisor raises instead of producing an infinity.
          if (right == 0) ExprError("Floating point division by zero");
          return CheckFloat(left / right);
        case opPlus:
          return CheckFloat(left + right);
        case opMinus:
          return CheckFloat(left - right);
        default:
          ExprError("Internal parser error. Code %d", 11);
      }
    }
    case ttInteger:
      return AsInteger();
    case ttBoolean:
      return AsBoolean() ? 1.0 : 0.0;
    case ttString:
      break;
  }
  return 0.0;
}

std::int32_t TBinaryOp::AsInteger() {
  switch (ExprType()) {
    case ttInteger: {
      std::int32_t left = left_->AsInteger();
      std::int32_t right = right_->AsInteger();
      // Unsigned copies make *, +, - and the bitwise operators wrap modulo 2^32, as Wrap needs.
      auto l = static_cast<std::uint32_t>(left);
      auto r = static_cast<std::uint32_t>(right);
      switch (operator_) {
        case opMult:
          return Wrap(l * r);
        case opDiv:
          if (right == 0) ExprError("Division by zero");
          // -2147483648 DIV -1 would be 2147483648, one past the Integer range.
          if (left == std::numeric_limits<std::int32_t>::min() && right == -1)
            ExprError("Integer overflow");
          // Division truncates toward zero: -7 DIV 2 gives -3, and -7 MOD 2 gives -1.
          return left / right;
        case opMod:
          if (right == 0) ExprError("Division by zero");
          if (right == -1) return 0;  // exact; INT_MIN % -1 would trap
          return left % right;
        case opAnd:
          return Wrap(l & r);
        case opShl:
          // Only the low five bits of the count are used, so 1 SHL 33 gives 2. SHR shifts the
          // unsigned value, so -1 SHR 28 gives 15.
          return Wrap(l << (r & 31));
        case opShr:
          return Wrap(l >> (r & 31));
        case opPlus:
          return Wrap(l + r);
        case opMinus:
          return Wrap(l - r);
        case opOr:
          return Wrap(l | r);
        case opXor:
          return Wrap(l ^ r);
        default:
          ExprError("Internal parser error. Code %d", 12);
      }
    }
    case ttBoolean:
      return AsBoolean() ? 1 : 0;
    default:
      return 0;
  }
}

bool TBinaryOp::AsBoolean() {
  switch (operator_) {
    case opAnd:
      // The right side is evaluated only when the left does not decide the result.
      return left_->AsBoolean() && right_->AsBoolean();
    case opOr:
      return left_->AsBoolean() || right_->AsBoolean();
    case opXor: {
      bool left = left_->AsBoolean();
      bool right = right_->AsBoolean();
      return left != right;
    }
    default:
      ExprError("Internal parser error. Code %d", 13);
  }
}

// --- TRelationalOp ----------------------------------------------------------

TRelationalOp::TRelationalOp(TOperator op, TExpressionPtr left, TExpressionPtr right)
    : left_(std::move(left)), right_(std::move(right)), operator_(op) {
  if (!IsRelational(op)) ExprError("%s is not relational operator", OperatorName(op));
}

namespace {

// The outcome of a comparison (-1, 0, 1) for a relational operator.
bool Holds(TOperator op, int cmp) {
  // The constructor admits only relational operators, so the default case is opGTE.
  switch (op) {
    case opEq:
      return cmp == 0;
    case opNEQ:
      return cmp != 0;
    case opLT:
      return cmp < 0;
    case opGT:
      return cmp > 0;
    case opLTE:
      return cmp <= 0;
    default:
      return cmp >= 0;
  }
}

template <typename T>
int Compare(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// Each operand is evaluated once, its NULL test included: a comparison that
// asked IsNull of an operand and then read its value would evaluate nested
// comparisons twice at each level.
bool TRelationalOp::AsBoolean() {
  // Both sides are compared at their common type. An Integer against a Float is compared as
  // floats; anything against a String is compared as text.
  const TExprType type = CommonType(left_->ExprType(), right_->ExprType());
  if (type == ttString) {
    // std::string compares bytes as unsigned characters.
    const std::string left = left_->AsString();
    // An operand whose text counts as NULL makes every comparison false, <> included. The right
    // side is then not evaluated.
    if (left_->IsNullText(left)) return false;
    const std::string right = right_->AsString();
    if (right_->IsNullText(right)) return false;
    return Holds(operator_, left.compare(right));
  }
  // A number or Boolean operand that can be NULL (a field, a parameter)
  // says so without being evaluated; operators and comparisons are never
  // NULL.
  if (left_->IsNull() || right_->IsNull()) return false;
  switch (type) {
    case ttFloat: {
      double left = left_->AsFloat();
      double right = right_->AsFloat();
      return Holds(operator_, Compare(left, right));
    }
    case ttInteger: {
      std::int32_t left = left_->AsInteger();
      std::int32_t right = right_->AsInteger();
      return Holds(operator_, Compare(left, right));
    }
    case ttBoolean: {
      // Booleans have no order, so <, >, <= and >= raise here.
      if (operator_ != opEq && operator_ != opNEQ)
        ExprError("cannot apply %s to boolean operands", OperatorName(operator_));
      bool left = left_->AsBoolean();
      bool right = right_->AsBoolean();
      // TRUE <> FALSE: left != right, so (false) == (false) gives true.
      return (left == right) == (operator_ == opEq);
    }
    case ttString:
      break;
  }
  return false;
}

// --- TParameterList and TFunction -------------------------------------------

void TParameterList::Add(TExpressionPtr item) { items_.push_back(std::move(item)); }

TExpression& TParameterList::Items(int index) const {
  if (index < 0 || index >= Count()) data::RaiseListIndexError(index);
  return *items_[static_cast<size_t>(index)];
}

TParameterListPtr MakeParams(std::vector<TExpressionPtr> items) {
  auto list = std::make_unique<TParameterList>();
  for (auto& item : items) list->Add(std::move(item));
  return list;
}

TExpression& TFunction::Param(int index) const {
  // A function built without a parameter list raises the same index error as an index out of
  // range.
  if (!params_) data::RaiseListIndexError(index);
  return params_->Items(index);
}

}  // namespace zl::sql
