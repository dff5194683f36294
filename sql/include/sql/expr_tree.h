// The expression tree of the SQL engine: value types, operators, the node
// base class with its default conversions, literals, operator nodes, argument
// lists, function nodes and the built-in functions.
//
// A tree is built once and asked for values many times; nodes never cache
// values, so every request re-evaluates the subtree against the current row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/exceptions.h"

namespace zl::sql {

// The four value types. The order matters: the common type of two operands
// is the one with the lower ordinal, and a value of type A can be read as
// type B when ord(A) >= ord(B).
enum TExprType : std::uint8_t { ttString = 0, ttFloat = 1, ttInteger = 2, ttBoolean = 3 };

// The name of a type as used in messages: "String", "Float", "Integer",
// "Boolean".
const char* ExprTypeName(TExprType type);
// The common type of two operands (the lower ordinal).
TExprType CommonType(TExprType a, TExprType b);

// The operators; their names are the texts used in messages.
enum TOperator : std::uint8_t {
  opNot,
  opExp,
  opMult,
  opDivide,
  opDiv,
  opMod,
  opAnd,
  opShl,
  opShr,
  opPlus,
  opMinus,
  opOr,
  opXor,
  opEq,
  opNEQ,
  opLT,
  opGT,
  opLTE,
  opGTE
};

// The name of an operator ("opNot", "opExp", ...).
const char* OperatorName(TOperator op);
// The result type of an operator over operands of a type; raises EExpression
// "Operator %s incompatible with %s" for a combination that has none.
TExprType ResultType(TOperator op, TExprType operand);

// The error of every expression node: type mismatches, bad arguments and
// arithmetic faults (division by zero, overflow, domain errors).
class EExpression : public data::Exception {
 public:
  using data::Exception::Exception;
};

// Raises EExpression with a printf-style message (the arguments are the
// node's own names and numbers, never user text used as a format).
[[noreturn]] void ExprError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The abstract node. Each value request re-evaluates the node.
class TExpression {
 public:
  TExpression() = default;
  TExpression(const TExpression&) = delete;
  TExpression& operator=(const TExpression&) = delete;
  virtual ~TExpression() = default;

  // A text as long as the longest value this node can produce; its length
  // sizes string columns and sort keys. Base: AsString.
  virtual std::string GetMaxString();
  // The value as text. Base: by ExprType (error for String).
  virtual std::string AsString();
  // The value as float. Base: by ExprType (text read as number or date).
  virtual double AsFloat();
  // The value as 32-bit integer. Base: by ExprType.
  virtual std::int32_t AsInteger();
  // The value as Boolean. Base: error.
  virtual bool AsBoolean();
  // The node's type. Base: ttString.
  virtual TExprType ExprType();
  // True when the value is NULL. Base: AsString is empty, which evaluates
  // the node; nodes whose text is never empty answer false without
  // evaluating. A node that keeps a NULL state of its own overrides
  // IsNullText too.
  virtual bool IsNull();
  // Whether the node is NULL, given the text that AsString has just given
  // for the current row, so that a caller that reads the text anyway does
  // not evaluate the node again. Base: the text is empty.
  virtual bool IsNullText(const std::string& text) { return text.empty(); }
  // True when the value cannot change from row to row during one statement
  // run (literals; the parser's parameter node says so too). Functions use
  // it to size results and to compile a LIKE pattern once.
  virtual bool IsConstant() const { return false; }

  // Length of GetMaxString for a string node, else 0.
  int MaxStringLength();
  // True when this node's value can be read as `type`.
  bool CanReadAs(TExprType type);
};

using TExpressionPtr = std::unique_ptr<TExpression>;

// The widest text a node can give whatever row is current: GetMaxString for
// a string node, the current text for a constant one, else the widest text
// of its type (an integer of 11 characters, a float of 22, "FALSE").
std::string MaxTextOf(TExpression& expr);

// Text of a float by the engine's rule (shortest form, 15 digits, the
// current decimal separator).
std::string FloatText(double value);
// "TRUE" or "FALSE".
const char* BoolText(bool value);
// Converts a float to a 32-bit integer toward zero; raises EExpression when
// it does not fit.
std::int32_t FloatToInt32(double value);
// Checks a float result: raises EExpression for an infinite or NaN result.
double CheckFloat(double value);

// A string literal; the empty string is NULL.
class TStringLiteral : public TExpression {
 public:
  explicit TStringLiteral(std::string value) : value_(std::move(value)) {}
  std::string GetMaxString() override { return value_; }
  std::string AsString() override { return value_; }
  TExprType ExprType() override { return ttString; }
  bool IsConstant() const override { return true; }

 private:
  std::string value_;
};

// A float literal.
class TFloatLiteral : public TExpression {
 public:
  explicit TFloatLiteral(double value) : value_(value) {}
  std::string AsString() override;
  double AsFloat() override { return value_; }
  TExprType ExprType() override { return ttFloat; }
  bool IsConstant() const override { return true; }

 private:
  double value_;
};

// An integer literal.
class TIntegerLiteral : public TExpression {
 public:
  explicit TIntegerLiteral(std::int32_t value) : value_(value) {}
  std::string AsString() override;
  double AsFloat() override { return value_; }
  std::int32_t AsInteger() override { return value_; }
  TExprType ExprType() override { return ttInteger; }
  bool IsConstant() const override { return true; }

 private:
  std::int32_t value_;
};

// A Boolean literal.
class TBooleanLiteral : public TExpression {
 public:
  explicit TBooleanLiteral(bool value) : value_(value) {}
  std::string GetMaxString() override { return "FALSE"; }
  std::string AsString() override { return BoolText(value_); }
  double AsFloat() override { return value_ ? 1.0 : 0.0; }
  std::int32_t AsInteger() override { return value_ ? 1 : 0; }
  bool AsBoolean() override { return value_; }
  TExprType ExprType() override { return ttBoolean; }
  bool IsConstant() const override { return true; }

 private:
  bool value_;
};

// A prefix operator: opNot, opPlus or opMinus.
class TUnaryOp : public TExpression {
 public:
  // Raises EExpression "%s is not simple unary operator" for another one.
  TUnaryOp(TOperator op, TExpressionPtr operand);
  double AsFloat() override;
  std::int32_t AsInteger() override;
  bool AsBoolean() override;
  TExprType ExprType() override;
  bool IsNull() override;
  TOperator Operator() const { return operator_; }
  TExpression& Operand() const { return *operand_; }

 private:
  TExpressionPtr operand_;
  TExprType operand_type_;
  TOperator operator_;
};

// A two-operand operator from opExp to opXor.
class TBinaryOp : public TExpression {
 public:
  // Raises EExpression "%s is not a simple binary operator" for another one.
  TBinaryOp(TOperator op, TExpressionPtr left, TExpressionPtr right);
  std::string GetMaxString() override;
  std::string AsString() override;
  double AsFloat() override;
  std::int32_t AsInteger() override;
  bool AsBoolean() override;
  TExprType ExprType() override;
  bool IsNull() override;
  TOperator Operator() const { return operator_; }
  TExpression& Left() const { return *left_; }
  TExpression& Right() const { return *right_; }

 private:
  TExpressionPtr left_;
  TExpressionPtr right_;
  TOperator operator_;
  TExprType operand_type_;
};

// A comparison from opEq to opGTE; false when either side is NULL.
class TRelationalOp : public TExpression {
 public:
  // Raises EExpression "%s is not relational operator" for another one.
  TRelationalOp(TOperator op, TExpressionPtr left, TExpressionPtr right);
  std::string GetMaxString() override { return "FALSE"; }
  std::string AsString() override { return BoolText(AsBoolean()); }
  double AsFloat() override { return AsBoolean() ? 1.0 : 0.0; }
  std::int32_t AsInteger() override { return AsBoolean() ? 1 : 0; }
  bool AsBoolean() override;
  TExprType ExprType() override { return ttBoolean; }
  bool IsNull() override { return false; }
  TOperator Operator() const { return operator_; }
  TExpression& Left() const { return *left_; }
  TExpression& Right() const { return *right_; }

 private:
  TExpressionPtr left_;
  TExpressionPtr right_;
  TOperator operator_;
};

// The arguments of a function: owned nodes in order.
class TParameterList {
 public:
  TParameterList() = default;
  TParameterList(const TParameterList&) = delete;
  TParameterList& operator=(const TParameterList&) = delete;

  // Appends a node, taking ownership.
  void Add(TExpressionPtr item);
  int Count() const { return static_cast<int>(items_.size()); }
  // The item at an index; raises data::EListError outside 0..Count-1.
  TExpression& Items(int index) const;

  std::string AsString(int index) const { return Items(index).AsString(); }
  double AsFloat(int index) const { return Items(index).AsFloat(); }
  std::int32_t AsInteger(int index) const { return Items(index).AsInteger(); }
  bool AsBoolean(int index) const { return Items(index).AsBoolean(); }
  TExprType ExprType(int index) const { return Items(index).ExprType(); }

 private:
  std::vector<TExpressionPtr> items_;
};

using TParameterListPtr = std::unique_ptr<TParameterList>;

// Builds an argument list from nodes (a convenience for code that builds
// trees directly).
TParameterListPtr MakeParams(std::vector<TExpressionPtr> items);

// Base of every function node; the argument list may be absent.
class TFunction : public TExpression {
 public:
  explicit TFunction(TParameterListPtr params) : params_(std::move(params)) {}

  // The argument at an index; raises data::EListError when absent.
  TExpression& Param(int index) const;
  // Number of arguments (0 without a list).
  int ParameterCount() const { return params_ ? params_->Count() : 0; }
  // The list itself (may be null).
  TParameterList* Params() const { return params_.get(); }

 private:
  TParameterListPtr params_;
};

// ---------------------------------------------------------------------------
// Built-in functions.

// UPPER, LOWER, COPY/SUBSTRING, POS/CHARINDEX, LENGTH, LTRIM, RTRIM, TRIM.
class TStringExpression : public TFunction {
 public:
  enum SubCode : std::uint8_t { kUpper, kLower, kCopy, kPos, kLength, kLTrim, kRTrim, kTrim };
  TStringExpression(TParameterListPtr params, SubCode code)
      : TFunction(std::move(params)), code_(code) {}
  std::string GetMaxString() override;
  std::string AsString() override;
  double AsFloat() override;
  std::int32_t AsInteger() override;
  TExprType ExprType() override;
  SubCode Code() const { return code_; }

 private:
  void Check();
  SubCode code_;
};

// TRUNC, ROUND, ABS, ARCTAN, COS, EXP, FRAC, INT, LN, PI, SIN, SQR, SQRT,
// POWER.
class TMathExpression : public TFunction {
 public:
  enum SubCode : std::uint8_t {
    kTrunc,
    kRound,
    kAbs,
    kArcTan,
    kCos,
    kExp,
    kFrac,
    kInt,
    kLn,
    kPi,
    kSin,
    kSqr,
    kSqrt,
    kPower
  };
  TMathExpression(TParameterListPtr params, SubCode code)
      : TFunction(std::move(params)), code_(code) {}
  std::string GetMaxString() override;
  std::string AsString() override;
  double AsFloat() override;
  std::int32_t AsInteger() override;
  TExprType ExprType() override;
  SubCode Code() const { return code_; }

 private:
  void Check();
  SubCode code_;
};

// YEAR, MONTH, DAY, HOUR, MIN, SEC, MSEC of a day number.
class TDecodeDateTimeExpr : public TFunction {
 public:
  enum SubCode : std::uint8_t { kYear, kMonth, kDay, kHour, kMin, kSec, kMSec };
  TDecodeDateTimeExpr(TParameterListPtr params, SubCode code)
      : TFunction(std::move(params)), code_(code) {}
  std::int32_t AsInteger() override;
  TExprType ExprType() override { return ttInteger; }
  SubCode Code() const { return code_; }

 private:
  SubCode code_;
};

// CAST(x AS type), FLOAT(...), INTEGER(...), BOOLEAN(...): reads P0 as the
// target type.
class TTypeCast : public TFunction {
 public:
  TTypeCast(TParameterListPtr params, TExprType target)
      : TFunction(std::move(params)), target_(target) {}
  std::string GetMaxString() override;
  std::string AsString() override;
  double AsFloat() override;
  std::int32_t AsInteger() override;
  bool AsBoolean() override;
  TExprType ExprType() override { return target_; }
  TExprType Target() const { return target_; }

 private:
  TExprType target_;
};

// IF(c, a, b): a when c is true, else b.
class TConditional : public TFunction {
 public:
  using TFunction::TFunction;
  std::string GetMaxString() override;
  std::string AsString() override { return Chosen().AsString(); }
  double AsFloat() override { return Chosen().AsFloat(); }
  std::int32_t AsInteger() override { return Chosen().AsInteger(); }
  bool AsBoolean() override { return Chosen().AsBoolean(); }
  TExprType ExprType() override { return Chosen().ExprType(); }

 private:
  void Check();
  TExpression& Chosen();
};

// CASE WHEN ... THEN ... [ELSE ...] END; the WHEN list is the argument list.
class TCaseWhenElseExpr : public TFunction {
 public:
  // REQUIRES: both lists present with the same count of at least 1.
  TCaseWhenElseExpr(TParameterListPtr whens, TParameterListPtr thens, TExpressionPtr else_expr);
  std::string GetMaxString() override;
  std::string AsString() override;
  double AsFloat() override;
  std::int32_t AsInteger() override;
  bool AsBoolean() override;
  TExprType ExprType() override { return thens_->ExprType(0); }
  // The THEN list (the WHEN list is the argument list) and the ELSE (null
  // when absent).
  TParameterList& Thens() const { return *thens_; }
  TExpression* Else() const { return else_.get(); }

 private:
  void Check();
  // The THEN (or ELSE) chosen for the current row; null when none.
  TExpression* Chosen();

  TExpressionPtr else_;
  TParameterListPtr thens_;
};

// x [NOT] BETWEEN a AND b, compared in the type of x.
class TBetweenExpr : public TFunction {
 public:
  TBetweenExpr(TParameterListPtr params, bool negated)
      : TFunction(std::move(params)), negated_(negated) {}
  bool AsBoolean() override;
  TExprType ExprType() override { return ttBoolean; }
  bool IsNull() override { return false; }
  std::string GetMaxString() override { return "FALSE"; }
  bool Negated() const { return negated_; }

 private:
  bool negated_;
};

// x [NOT] IN (c1, ..., cn), compared for equality in the type of x.
class TSQLInPredicateExpr : public TFunction {
 public:
  TSQLInPredicateExpr(TParameterListPtr params, bool negated)
      : TFunction(std::move(params)), negated_(negated) {}
  bool AsBoolean() override;
  TExprType ExprType() override { return ttBoolean; }
  bool IsNull() override { return false; }
  std::string GetMaxString() override { return "FALSE"; }
  bool Negated() const { return negated_; }

 private:
  bool negated_;
};

// One segment of a compiled LIKE pattern.
struct TLikeItem {
  enum Kind : std::uint8_t { kWhole = 0, kFirst = 1, kInner = 2, kLast = 3 };
  // The characters to match.
  std::string text;
  // One byte per character of `text`: 1 where an unescaped '_' matches any
  // character, 0 where the character must be equal (an escaped '_' too).
  std::string wild;
  Kind kind = kWhole;
};

// A compiled LIKE pattern: its segments in order.
class TLikeList {
 public:
  // Compiles a pattern; `escape` is the escape character's code (0-255), or
  // -1 when there is none.
  void Compile(const std::string& pattern, int escape);
  // True when `text` matches the pattern (case-sensitive, byte by byte).
  bool Matches(const std::string& text) const;
  const std::vector<TLikeItem>& Items() const { return items_; }

 private:
  std::vector<TLikeItem> items_;
};

// SQLLIKE(x, p [, e]) and SQLNOTLIKE. The pattern is compiled once when it
// and the escape are constant, otherwise at each evaluation.
class TSQLLikeExpr : public TFunction {
 public:
  TSQLLikeExpr(TParameterListPtr params, bool negated);
  bool AsBoolean() override;
  TExprType ExprType() override { return ttBoolean; }
  bool IsNull() override { return false; }
  std::string GetMaxString() override { return "FALSE"; }
  bool Negated() const { return negated_; }

 private:
  void CompileNow(TLikeList& list);
  TLikeList like_list_;
  bool compiled_once_ = false;
  bool negated_;
};

// Base of the functions whose result is always a string.
class TStringFunction : public TFunction {
 public:
  using TFunction::TFunction;
  TExprType ExprType() override { return ttString; }
};

// LEFT(s, n): the first n characters of s.
class TLeftExpr : public TStringFunction {
 public:
  using TStringFunction::TStringFunction;
  std::string GetMaxString() override;
  std::string AsString() override;
};

// RIGHT(s, n): the last n characters of s.
class TRightExpr : public TStringFunction {
 public:
  using TStringFunction::TStringFunction;
  std::string GetMaxString() override;
  std::string AsString() override;
};

// ASCII(s): the code of the first character of s (0 when empty).
class TASCIIExpr : public TFunction {
 public:
  // Raises EExpression "ASCII: Incorrect argument" unless there is exactly
  // one argument of type string.
  explicit TASCIIExpr(TParameterListPtr params);
  std::int32_t AsInteger() override;
  TExprType ExprType() override { return ttInteger; }
};

// FORMATDATETIME(f, d).
class TFormatDateTimeExpr : public TStringFunction {
 public:
  using TStringFunction::TStringFunction;
  std::string GetMaxString() override;
  std::string AsString() override;
};

// FORMATFLOAT(f, x).
class TFormatFloatExpr : public TStringFunction {
 public:
  using TStringFunction::TStringFunction;
  std::string GetMaxString() override;
  std::string AsString() override;
};

// FORMAT(f, a1, ..., an), n at most 20.
class TFormatExpr : public TStringFunction {
 public:
  using TStringFunction::TStringFunction;
  std::string GetMaxString() override;
  std::string AsString() override;
};

// DECODE(x, s1, r1, ..., sk, rk, default).
class TDecodeExpr : public TFunction {
 public:
  // Raises EExpression "DECODE: Incorrect number of arguments" unless the
  // list is present with an even count.
  explicit TDecodeExpr(TParameterListPtr params);
  std::string GetMaxString() override;
  std::string AsString() override { return Chosen().AsString(); }
  double AsFloat() override { return Chosen().AsFloat(); }
  std::int32_t AsInteger() override { return Chosen().AsInteger(); }
  bool AsBoolean() override { return Chosen().AsBoolean(); }
  TExprType ExprType() override { return Param(2).ExprType(); }

 private:
  TExpression& Chosen();
};

// MINOF(a, ...) and MAXOF(a, ...).
class TMinMaxOfExpr : public TFunction {
 public:
  // Raises EExpression "MINOF, MAXOF: Incorrect number of arguments" without
  // arguments.
  TMinMaxOfExpr(TParameterListPtr params, bool is_min);
  double AsFloat() override;
  TExprType ExprType() override { return ttFloat; }
  bool IsMin() const { return is_min_; }

 private:
  bool is_min_;
};

}  // namespace zl::sql
