// Builders for expression trees in tests, and a node whose value the test
// changes between "rows".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/format_settings.h"
#include "sql/expr_tree.h"

namespace zl::sql::test {

// The settings the tests' number and date texts are written in: '.' and
// ',' in numbers, dates as month/day/year with '/', times with ':'.
inline data::TFormatSettings TestSettings() {
  data::TFormatSettings s;
  s.DecimalSeparator = '.';
  s.ThousandSeparator = ',';
  s.DateSeparator = '/';
  s.TimeSeparator = ':';
  s.ShortDateFormat = "m/d/yyyy";
  return s;
}

inline TExpressionPtr S(std::string v) { return std::make_unique<TStringLiteral>(std::move(v)); }
inline TExpressionPtr F(double v) { return std::make_unique<TFloatLiteral>(v); }
inline TExpressionPtr I(std::int32_t v) { return std::make_unique<TIntegerLiteral>(v); }
inline TExpressionPtr B(bool v) { return std::make_unique<TBooleanLiteral>(v); }

// An argument list of the given nodes.
template <typename... A>
TParameterListPtr P(A&&... a) {
  std::vector<TExpressionPtr> v;
  (v.push_back(std::forward<A>(a)), ...);
  return MakeParams(std::move(v));
}

inline TExpressionPtr Un(TOperator op, TExpressionPtr x) {
  return std::make_unique<TUnaryOp>(op, std::move(x));
}
inline TExpressionPtr Bin(TOperator op, TExpressionPtr l, TExpressionPtr r) {
  return std::make_unique<TBinaryOp>(op, std::move(l), std::move(r));
}
inline TExpressionPtr Rel(TOperator op, TExpressionPtr l, TExpressionPtr r) {
  return std::make_unique<TRelationalOp>(op, std::move(l), std::move(r));
}

// A function node of class T over the arguments, with its extra
// constructor arguments first: Fn<TStringExpression>(kCopy)(a, b, c).
template <typename T, typename... Extra>
auto Fn(Extra... extra) {
  return [=](auto&&... args) -> TExpressionPtr {
    return std::make_unique<T>(P(std::move(args)...), extra...);
  };
}

// The value of a field in the current row; the test changes it between
// evaluations. A string cell has a declared size, as a field has.
struct Cell {
  TExprType type = ttString;
  std::string s;
  double f = 0;
  std::int32_t i = 0;
  bool b = false;
  int size = 0;
};

// A node reading a Cell: never constant; GetMaxString is the declared size
// for strings and empty for other types, as for a table field.
class RowValue : public TExpression {
 public:
  explicit RowValue(std::shared_ptr<Cell> cell) : cell_(std::move(cell)) {}
  std::string GetMaxString() override {
    return cell_->type == ttString ? std::string(size_t(cell_->size), 'X') : std::string();
  }
  std::string AsString() override {
    return cell_->type == ttString ? cell_->s : TExpression::AsString();
  }
  double AsFloat() override { return cell_->type == ttFloat ? cell_->f : TExpression::AsFloat(); }
  std::int32_t AsInteger() override {
    return cell_->type == ttInteger ? cell_->i : TExpression::AsInteger();
  }
  bool AsBoolean() override {
    return cell_->type == ttBoolean ? cell_->b : TExpression::AsBoolean();
  }
  TExprType ExprType() override { return cell_->type; }

 private:
  std::shared_ptr<Cell> cell_;
};

inline TExpressionPtr Row(const std::shared_ptr<Cell>& cell) {
  return std::make_unique<RowValue>(cell);
}

}  // namespace zl::sql::test
