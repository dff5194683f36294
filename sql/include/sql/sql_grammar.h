// The SQL parser TSqlParser: reads the tokens of TSqlLexer with the tables of
// the SQL grammar (sql_grammar.y) and, instead of building a syntax tree, fills
// the statement model of an analyzer, rewriting every condition and column
// into expression text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "parse/parser_runtime.h"
#include "parse/token_source.h"
#include "sql/sparse_lists.h"

namespace zl::sql {

class TSqlAnalyzer;
class TSqlLexer;

// How an emitted expression text binds, loosest last. The emission
// parenthesises an operand by its class, so that the expression language,
// whose NOT, AND and OR bind otherwise than SQL's, reads the SQL grouping.
enum class SqlClass : std::uint8_t { Atom, Unary, Arith, Compare, Not, And, Or };

// A top-level AND conjunct of a condition that is a comparison (or a
// BETWEEN).
struct SqlConjunct {
  // The comparison's token code or the BETWEEN token.
  int op = 0;
  std::string left, right, right2;
  // The field as written when that side is exactly one field reference.
  std::string left_field, right_field;
  bool right_const = false;
  bool right2_const = false;
};

// A type of CREATE TABLE, ALTER TABLE or CAST.
struct SqlType {
  int code = 0;  // the type keyword's token code
  std::int32_t size = 0;
  std::int32_t precision = 0;
  std::int32_t scale = 0;
  std::int32_t blob_type = 0;
};

// What the parser knows of a grammar symbol.
struct SqlValue {
  // A token's text; the emitted expression text; a name; an alias.
  std::string text;
  // The analyzer of a parenthesised subquery not yet used as a value (owned
  // by the current analyzer's subquery list).
  TSqlAnalyzer* subquery = nullptr;
  std::vector<SqlConjunct> conjuncts;
  // The WHERE subquery predicates of a condition that reach it through
  // AND, OR, NOT and parentheses only (where the run can test them): each
  // one's place in the analyzer's SubqueryKinds, and whether an odd number
  // of NOTs stands over it.
  struct SubqueryUse {
    std::size_t kind_index = 0;
    bool negated = false;
  };
  std::vector<SubqueryUse> subquery_uses;
  // The items of a list (arguments, names, values).
  std::vector<std::string> list;
  SqlType type;
  // The column number of a column reference less 1 (-1 for a name); the
  // kind of a join or of a TRIM.
  std::int32_t number = 0;
  // The token code of the terminal it came from.
  int token = 0;
  SqlClass cls = SqlClass::Atom;
  // The value is exactly one field reference (its text \f"name").
  bool is_field = false;
  // A literal, a signed literal, True/False or a parameter.
  bool constant = false;
  // The text holds an "{Aggregate n}" placeholder.
  bool has_aggregate = false;
  // An alias was given; DESC; UNIQUE; a quoted table name.
  bool flag = false;
};

// The semantic value on the parser's stack: the index of a SqlValue in the
// values of the running parse (0: the empty value). Handing an index up the
// stack costs nothing, where a record would be copied at every step.
using SqlValueRef = std::uint32_t;

// The parser of SQL statements. One parser fills one analyzer; each parse
// starts afresh on the lexer's next statement.
class TSqlParser : public parse::TTypedParser<SqlValueRef> {
 public:
  // The analyzer to fill and the lexer to read; neither is owned.
  TSqlParser(TSqlAnalyzer* analyzer, TSqlLexer* lexer);
  ~TSqlParser() override;

  // Reads the next statements from another lexer (not owned).
  void SetLexer(TSqlLexer* lexer);

  // Parses one statement: 0 when it was read, 1 otherwise (ErrorMessage
  // says why). The lexer's WHERE flag is cleared first. After a failure the
  // analyzer holds a partial statement that its owner clears.
  int yyparse() override;

 protected:
  void yyLexValue(SqlValueRef& value) override;
  void yyaction(int rule) override;

 private:
  // The part of a statement an action is in.
  enum class Clause : std::uint8_t {
    None,
    SelectList,
    Transform,
    On,
    Where,
    Having,
    Set,
    Values,
    Pivot
  };
  // An aggregate read while a column (or HAVING, or a TRANSFORM item) is.
  struct PendingAggregate {
    std::string argument;
    TAggregateKind kind = akSUM;
    bool distinct = false;
  };
  // What the parser keeps for each analyzer being filled: the statement,
  // then one for each subquery or UNION part being read.
  struct Frame {
    explicit Frame(TSqlAnalyzer* a, Clause c) : analyzer(a), clause(c) {}
    Frame(Frame&&) noexcept;
    Frame& operator=(Frame&&) noexcept;
    ~Frame();
    TSqlAnalyzer* analyzer;
    Clause clause;
    std::vector<PendingAggregate> aggregates;
    // Analyzers of the subqueries of the column being read.
    std::vector<std::unique_ptr<TSqlAnalyzer>> column_subqueries;
    std::uint16_t cast_type = 0;
    std::int32_t cast_length = 1;
    // The "(subquery n)" predicates made in this WHERE.
    std::size_t where_subqueries = 0;
  };

  // Reads the SQL lexer for the driver and keeps the code of the token
  // returned last, which the shifted value records.
  class TokenReader : public parse::TokenSource {
   public:
    explicit TokenReader(TSqlLexer* lexer) : lexer_(lexer) {}
    void SetLexer(TSqlLexer* lexer) { lexer_ = lexer; }
    int yylex() override;
    std::string TokenText() const override;
    int Line() const override;
    int Column() const override;
    int LastToken() const { return last_; }

   private:
    TSqlLexer* lexer_;
    int last_ = 0;
  };

  // $k of the rule being reduced; actions pass the position of a labelled
  // symbol (tab::posAction::label).
  SqlValue& Arg(int k) { return values_[yyarg(k)]; }
  Frame& CurrentFrame() { return frames_.back(); }
  TSqlAnalyzer& CurrentAnalyzer() { return *frames_.back().analyzer; }
  // Stores the message (unless one is) and aborts the parse.
  void Fail(const std::string& message);
  // True once an action has aborted the parse.
  bool Failed() const;
  // The text of a value used as an operand: a subquery becomes a column
  // subquery of the column being read, or fails outside the select list.
  const std::string& ValueText(SqlValue& v);
  // A decimal integer; false (the parse failing with the conversion's
  // message) when it does not fit 32 bits.
  bool Int32(const std::string& text, std::int32_t& value);
  // Position of a subquery analyzer in the current analyzer's list.
  int SubIndex(const TSqlAnalyzer* child);

  // The grammar's actions by group, each a switch over its own actions
  // that answers false for an action of another group.
  bool SelectActions(int action, TSqlAnalyzer& a);
  bool ClauseActions(int action, TSqlAnalyzer& a);
  bool TransformActions(int action, TSqlAnalyzer& a);
  bool DataChangeActions(int action, TSqlAnalyzer& a);
  bool DataDefinitionActions(int action, TSqlAnalyzer& a);
  bool ExpressionActions(int action, TSqlAnalyzer& a);

  // What several actions share.
  void SelectColumn(SqlValue& expr, const SqlValue& alias, bool transform);
  void TableRef(int action);
  void Join();
  void Range();
  void Where(SqlValue& condition);
  void OptimizeItem(const SqlConjunct& c);
  void ColumnRefItem(bool group, const SqlValue& ref, bool desc);
  void Having(SqlValue& condition);
  void FromTarget(const SqlValue& target);
  void Insert();
  void FieldDef(int action);
  void PrimaryKey();
  void Logical(int action);
  void Compare();
  void SubqueryPredicate(SqlValue& left, const std::string& op, SqlValue& sub, std::uint8_t kind);
  void InList(bool negated);
  void Aggregate(int action);
  void Cast();
  // In HAVING: an expression that repeats a SELECT column's expression
  // (one that reads fields, without aggregates or subqueries) becomes
  // "{Column n}", which grouping reads as that column's value in the group.
  void NameSelectColumn(SqlValue& v);

  TSqlAnalyzer* analyzer_;
  TSqlLexer* lexer_;
  TokenReader reader_;
  std::vector<Frame> frames_;
  // The values of the running parse, made by the lexer and the actions;
  // dropped when the parse ends.
  std::vector<SqlValue> values_;
  // The value the running action makes ($$).
  SqlValue out_;
};

}  // namespace zl::sql
