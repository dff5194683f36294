// The expression parser: turns expression text into a tree of expression
// nodes, resolving names into fields, result-set columns, parameters,
// special functions, user functions and built-in functions.
//
// The parser reaches the statement it serves (its analyzer and the query
// that owns it) only through TExprHost; without a host it serves a dataset
// filter, whose names are the fields of its default dataset.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "parse/parser_runtime.h"
#include "platform/data/dataset.h"
#include "platform/data/params.h"
#include "platform/data/variant.h"
#include "sql/expr_tree.h"

namespace zl::sql {

class TExprLexer;

// A column of the statement's own result set, as an expression reads it in
// the current result record. The result columns implement it.
class TResultColumn {
 public:
  virtual ~TResultColumn() = default;
  // The column's value type.
  virtual TExprType DataType() const = 0;
  // The value of the current record (a null value reads as '', 0 or false).
  virtual std::string GetAsString() = 0;
  virtual double GetAsFloat() = 0;
  virtual std::int32_t GetAsInteger() = 0;
  virtual bool GetAsBoolean() = 0;
  virtual bool GetIsNull() = 0;
};

// What the expression parser and its nodes ask of the statement they serve:
// the statement analyzer and, through it, its query. The analyzer implements
// it; it must outlive the parser and every tree the parser built.
class TExprHost {
 public:
  virtual ~TExprHost() = default;

  // The dataset of the FROM table whose name or alias is `qualifier`
  // (brackets removed, compared ignoring case); null when there is none.
  virtual data::TDataSet* FindDataSet(const std::string& qualifier) = 0;
  // The column named `qualified_name` (QUALIFIER.NAME) of the statement's own
  // result set, when the statement may refer to that result set and it has
  // columns; null otherwise.
  virtual TResultColumn* FindResultColumn(const std::string& qualified_name) = 0;
  // The query's parameter of that name; null when there is none.
  virtual data::TParam* FindParam(const std::string& name) = 0;
  // The dataset of the query's data source, whose fields give the
  // parameters of the same names their types; null when there is none.
  virtual data::TDataSet* ParamsDataSet() = 0;
  // The field that the query's ParamsAsFields entry `name` stands for, as
  // QUALIFIER.NAME; false when there is no such entry.
  virtual bool ParamAsField(const std::string& name, std::string& qualified_name) = 0;
  // The query's OnUDFCheck: true when a user function `name` over `args`
  // (null: no arguments) is accepted, with its result type and maximum text
  // length (they start as ttString and 0); false when it is not, or when
  // the query lacks OnUDFCheck or OnUDFSolve.
  virtual bool UDFCheck(const std::string& name, TParameterList* args, TExprType& type,
                        int& max_length) = 0;
  // The query's OnUDFSolve: the value of a user function for the current
  // row; Null or Empty when it has none.
  virtual data::Variant UDFSolve(const std::string& name, TParameterList* args) = 0;
  // True while `dataset` stands on the missing side of an outer join: its
  // fields then read as NULL.
  virtual bool IsNullRowDataSet(const data::TDataSet* dataset) = 0;
};

class TReferencedDatasetList;

// One dataset that expressions referred to, with the number of references.
class TReferencedDataSetItem {
 public:
  TReferencedDataSetItem(TReferencedDatasetList* owner, data::TDataSet* dataset, int count)
      : owner_(owner), dataset_(dataset), count_(count) {}
  TReferencedDatasetList* Owner() const { return owner_; }
  data::TDataSet* DataSet() const { return dataset_; }
  std::int32_t Count() const { return count_; }
  void SetCount(std::int32_t count) { count_ = count; }

 private:
  TReferencedDatasetList* owner_;
  data::TDataSet* dataset_;
  std::int32_t count_;
};

// The datasets that the expressions of a statement referred to; filled by
// the parsers their owner hands it to.
class TReferencedDatasetList {
 public:
  TReferencedDatasetList() = default;
  TReferencedDatasetList(const TReferencedDatasetList&) = delete;
  TReferencedDatasetList& operator=(const TReferencedDatasetList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  // The item at an index; raises data::EListError outside 0..Count()-1.
  TReferencedDataSetItem& Items(int index) const;
  // Appends an item for a dataset with a use count.
  TReferencedDataSetItem& Add(data::TDataSet* dataset, std::int32_t count);
  void Clear() { items_.clear(); }
  // Index of the dataset's item, -1 when there is none.
  int IndexOf(const data::TDataSet* dataset) const;

 private:
  std::vector<std::unique_ptr<TReferencedDataSetItem>> items_;
};

// ---------------------------------------------------------------------------
// The nodes that the parser makes for names.

// A field of a FROM table; NULL while its dataset stands on the missing side
// of an outer join. Its arguments are the qualifier and the name.
class TFieldExpr : public TFunction {
 public:
  TFieldExpr(TParameterListPtr args, data::TField* field, TExprHost* host)
      : TFunction(std::move(args)), field_(field), host_(host) {}
  std::string GetMaxString() override;
  std::string AsString() override;
  double AsFloat() override;
  std::int32_t AsInteger() override;
  bool AsBoolean() override;
  TExprType ExprType() override;
  bool IsNull() override;
  bool IsNullText(const std::string&) override { return IsNull(); }
  data::TField* Field() const { return field_; }

 private:
  bool OnNullRow() const;
  data::TField* field_;
  TExprHost* host_;
};

// A column of the statement's own result set.
class TResultSetFieldExpr : public TFunction {
 public:
  TResultSetFieldExpr(TResultColumn* column, std::string name)
      : TFunction(nullptr), column_(column), name_(std::move(name)) {}
  std::string AsString() override { return column_->GetAsString(); }
  double AsFloat() override { return column_->GetAsFloat(); }
  std::int32_t AsInteger() override { return column_->GetAsInteger(); }
  bool AsBoolean() override { return column_->GetAsBoolean(); }
  TExprType ExprType() override { return column_->DataType(); }
  bool IsNull() override { return column_->GetIsNull(); }
  bool IsNullText(const std::string&) override { return IsNull(); }
  // QUALIFIER.NAME as the expression wrote it.
  const std::string& Name() const { return name_; }

 private:
  TResultColumn* column_;
  std::string name_;
};

// A field of the dataset that a filter is parsed for.
class TFilterFieldExpr : public TFunction {
 public:
  explicit TFilterFieldExpr(data::TField* field) : TFunction(nullptr), field_(field) {}
  std::string GetMaxString() override;
  std::string AsString() override;
  double AsFloat() override { return field_->AsFloat(); }
  std::int32_t AsInteger() override { return field_->AsInteger(); }
  bool AsBoolean() override { return field_->AsBoolean(); }
  TExprType ExprType() override;
  bool IsNull() override { return field_->IsNull(); }
  bool IsNullText(const std::string&) override { return IsNull(); }
  data::TField* Field() const { return field_; }

 private:
  data::TField* field_;
};

// A query parameter ":name"; constant during one statement run.
class TExplicitParamExpr : public TExpression {
 public:
  TExplicitParamExpr(TExprHost* host, data::TParam* param) : host_(host), param_(param) {}
  // The value as text; a text holding a NUL byte is refused
  // (RefuseNulInParameter), as where a value is put into a statement's text.
  std::string AsString() override;
  double AsFloat() override { return param_->AsFloat(); }
  std::int32_t AsInteger() override { return param_->AsInteger(); }
  bool AsBoolean() override { return param_->AsBoolean(); }
  TExprType ExprType() override;
  bool IsNull() override { return param_->IsNull(); }
  bool IsNullText(const std::string&) override { return IsNull(); }
  bool IsConstant() const override { return true; }
  data::TParam* Param() const { return param_; }

 private:
  TExprHost* host_;
  data::TParam* param_;
};

// NOW: the current local date and time as a day number.
class TNowExpr : public TFunction {
 public:
  TNowExpr() : TFunction(nullptr) {}
  double AsFloat() override;
  TExprType ExprType() override { return ttFloat; }
};

// SQLTRIM(c, s, k): s without leading (k = 0), trailing (1) or both (2)
// runs of the character c.
class TSQLTrimExpr : public TFunction {
 public:
  // Raises EExpression "Length of trimmed char in TRIM function must be 1"
  // unless c's text is one character.
  explicit TSQLTrimExpr(TParameterListPtr args);
  std::string GetMaxString() override;
  std::string AsString() override;
  TExprType ExprType() override { return ttString; }

 private:
  std::string Trim(std::string text);
};

// ROUNDDEC(x, d) and TRUNCDEC(x, d): x rounded half away from zero, or
// truncated toward zero, to d decimals, working on x's 15-digit decimal
// form.
class TRoundDecExpr : public TFunction {
 public:
  TRoundDecExpr(TParameterListPtr args, bool is_round)
      : TFunction(std::move(args)), is_round_(is_round) {}
  double AsFloat() override;
  TExprType ExprType() override { return ttFloat; }
  bool IsRound() const { return is_round_; }

 private:
  bool is_round_;
};

// ISNULL(x, f): whether x is NULL (f true) or not NULL (f false).
class TISNULLExpr : public TFunction {
 public:
  using TFunction::TFunction;
  std::string GetMaxString() override { return "FALSE"; }
  bool AsBoolean() override;
  TExprType ExprType() override { return ttBoolean; }
  bool IsNull() override { return false; }
};

// NULL: read as a value it is TRUE (and is itself not NULL); its arguments
// are ignored.
class TNULLValueExpr : public TFunction {
 public:
  using TFunction::TFunction;
  std::string GetMaxString() override { return "FALSE"; }
  bool AsBoolean() override { return true; }
  TExprType ExprType() override { return ttBoolean; }
  bool IsNull() override { return false; }
};

// A user function that the query accepted: every value request asks the
// query's OnUDFSolve.
class TUDFExpr : public TFunction {
 public:
  TUDFExpr(TParameterListPtr args, TExprHost* host, std::string name, TExprType type,
           int max_length)
      : TFunction(std::move(args)),
        host_(host),
        name_(std::move(name)),
        type_(type),
        max_length_(max_length) {}
  std::string GetMaxString() override;
  std::string AsString() override;
  double AsFloat() override;
  std::int32_t AsInteger() override;
  bool AsBoolean() override;
  TExprType ExprType() override { return type_; }
  const std::string& Name() const { return name_; }

 private:
  data::Variant Solve();
  TExprHost* host_;
  std::string name_;
  TExprType type_;
  int max_length_;
};

// ---------------------------------------------------------------------------
// The parser.

// Semantic value of a grammar symbol: a token's text, the number of
// arguments of an argument list, the type of a CAST.
struct TExprValue {
  std::string text;
  int count = 0;
  TExprType type = ttString;
};

// Parses expression text into a tree. One parser serves one element of a
// statement (a column, a WHERE, a join, a filter) and is reused for each new
// text of it; each parse frees the previous tree. One parse runs at a time
// in the process (the lexer runtime's matcher is process-wide).
class TExprParser : public parse::TTypedParser<TExprValue> {
 public:
  // Nodes deeper than this fail the parse as a stack overflow: evaluating
  // and freeing a tree recurse once per level.
  static constexpr int kMaxTreeDepth = 4096;

  // `host` is the analyzer of the statement (null for a dataset filter);
  // `default_dataset` the filter's dataset or the analyzer's FROM table (may
  // be null). Neither is owned.
  TExprParser(TExprHost* host, data::TDataSet* default_dataset);
  ~TExprParser() override;

  // Parses `text` into Expression(). An empty text leaves no tree. A failure
  // leaves no tree and raises ExQueryError " <message> at line : <line>,
  // Column: <column>, token: <token>"; the errors of nodes (EExpression) keep
  // their class with the same form of message, and other errors raised while
  // nodes are made (conversions, list indexes) become ExQueryError.
  void ParseExpression(const std::string& text);
  // The same; returns true when the default dataset was referenced.
  bool ParseReferencesDataSet(const std::string& text);
  // Runs the parse driver over the lexer of ParseExpression.
  int yyparse() override;

  // The tree of the last parse (null when there is none); owned.
  TExpression* Expression() const { return expression_.get(); }
  // True when the last parse pushed a node other than a literal, a
  // parameter or a qualified field or column reference, named a special
  // function or a user function, or grouped with parentheses.
  bool IsComplex() const { return complex_; }

  TExprHost* Host() const { return host_; }
  // The list that counts references to datasets (not owned; may be null).
  void SetReferencedDataSets(TReferencedDatasetList* list) { referenced_ = list; }

  // Every QUALIFIER.NAME (upper case) resolved to a field, each once; kept
  // across the parses of this parser.
  const std::vector<std::string>& FieldNames() const { return field_names_; }
  // References of the last parse to the default dataset and to fields.
  int DefaultDataSetReferences() const { return default_references_; }
  int FieldReferences() const { return field_references_; }
  // The field the optimiser may use: the one referred to while the default
  // dataset had been referred to once.
  data::TField* CandidateField() const { return candidate_field_; }
  // The n-th field referred to, n = 1..10 (null beyond the references made
  // or outside 1..10).
  data::TField* ReferencedField(int n) const;

 protected:
  void yyLexValue(TExprValue& value) override;
  void yyaction(int rule) override;

 private:
  // A node under construction, with the depth of its subtree.
  struct StackNode {
    TExpressionPtr node;
    int depth = 1;
  };
  // The WHEN and THEN lists and ELSE of the CASE being collected.
  struct CaseFrame {
    TParameterListPtr whens;
    TParameterListPtr thens;
    TExpressionPtr else_expr;
    int depth = 0;  // of the deepest node collected
  };

  void Reset();
  // Pushes a node built over children of depth `child_depth`; `simple`
  // nodes (literals, parameters, qualified references) leave IsComplex.
  void Push(TExpressionPtr node, int child_depth = 0, bool simple = false);
  // Pops the top node (its subtree's depth added to `depth`).
  TExpressionPtr Pop(int* depth = nullptr);
  // Pops the top n nodes, keeping their order; null when n is 0.
  TParameterListPtr PopList(int n, int* depth);
  // Raised when the node stack lacks what the grammar promised.
  [[noreturn]] void StackFault();
  // Error text in the parser's format with the lexer's position.
  std::string PositionText(const std::string& message) const;

  // Semantic actions.
  // A two-operand node (TBinaryOp or TRelationalOp) over the top two nodes.
  template <class Node>
  void TwoOperands(TOperator op);
  void Unary(TOperator op);
  void Predicate(int action);
  void Constant(int action);
  void Identifier(int argument_count);
  void ExplicitParam(const std::string& name);
  // Resolves a name with its optional arguments into a node.
  void ResolveName(const std::string& qualifier, const std::string& name, TParameterListPtr args,
                   int depth);
  // A qualified name without arguments: a column of the statement's result
  // set, else the field of a FROM table (raises EExpression when the table
  // or the field does not exist).
  void ResolveQualified(const std::string& qualifier, const std::string& name);
  // Special names, a filter's fields, user functions and built-in
  // functions, in this order; false when the name names none of them (the
  // arguments are then still owned by `args`).
  bool ResolveFunction(const std::string& name, TParameterListPtr& args, int depth);
  void CountDataSetReference(data::TDataSet* dataset);

  std::unique_ptr<TExprLexer> lexer_;
  data::TDataSet* default_dataset_;
  TExprHost* host_;
  std::vector<std::string> field_names_;
  TReferencedDatasetList* referenced_ = nullptr;
  std::vector<StackNode> stack_;
  std::vector<std::string> qualifier_stack_;
  std::vector<std::string> name_stack_;
  std::vector<int> argument_counts_;
  int default_references_ = 0;
  int field_references_ = 0;
  data::TField* candidate_field_ = nullptr;
  std::array<data::TField*, 10> fields_{};
  CaseFrame case_;
  std::vector<CaseFrame> outer_cases_;  // the CASEs this one is nested in
  bool complex_ = false;
  TExpressionPtr expression_;
};

// The tree written out fully parenthesised, for tests and diagnostics:
// operators as "(a + b)", "(-a)", functions as "NAME(args)", user functions
// as "UDF NAME(args)", fields as QUALIFIER.NAME (a filter's as NAME),
// result-set columns as "RESULT(QUALIFIER.NAME)", parameters as ":name",
// strings in single quotes and floats with a point ("2.0").
std::string DumpExpression(TExpression& expression);

}  // namespace zl::sql
