// The statement analyzer TSqlAnalizer: it holds one parsed statement (the
// statement model that the SQL parser's actions fill), its subquery and
// UNION analyzers, and answers the name lookups and parameter substitution
// that the parser, the check and the dispatch share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/params.h"
#include "platform/data/strings.h"
#include "sql/qexpryacc.h"
#include "sql/sparsarr.h"
#include "sql/xqbase_resultset.h"
#include "sql/xqbase_sort.h"
#include "sql/xqjoins.h"
#include "sql/xqmiscel_model.h"

namespace zl::sql {

class TCustomxQuery;
class TxqParser;

// The kind of a WHERE subquery: a plain comparison, ANY and IN match when
// one row of the subquery does; ALL and NOT IN when every row does.
enum TSubqueryKind : std::uint8_t { sqkAny = 0, sqkAll = 1 };

// A '*' or 'table.*' of the select list, to be expanded where it stands.
struct TStarItem {
  // The number of columns before it.
  int Position = 0;
  // "*", or the table name or alias as written.
  std::string Table;
};

// What CREATE INDEX, DROP TABLE and DROP INDEX name.
struct TIndexDefinition {
  bool Unique = false;
  bool Descending = false;
  // The table file, without its quotes.
  std::string TableName;
  std::string IndexName;
  // The indexed columns.
  data::TStringList ColumnExprList;
};

// The analyzer of one statement, or of one subquery or UNION part of it.
// A column owns the analyzers of its column subqueries, so the analyzer is
// an owned object. It is the host of the expressions it compiles: they find
// their tables, result columns and parameters through it.
class TSqlAnalizer : public TOwnedObject, public TExprHost {
 public:
  // `parent` is the analyzer this one is a subquery or UNION part of (null
  // for a statement's own analyzer); parameters and referenced names are
  // the root analyzer's.
  explicit TSqlAnalizer(TSqlAnalizer* parent = nullptr);
  ~TSqlAnalizer() override;
  TSqlAnalizer(const TSqlAnalizer&) = delete;
  TSqlAnalizer& operator=(const TSqlAnalizer&) = delete;

  TSqlAnalizer* Parent() const { return parent_; }

  // Parses a statement into this analyzer, replacing the one it held. A
  // failure leaves the analyzer empty and raises ExQueryError
  // " <message> at line : <line>, Column: <column>, token: <token>".
  void Parse(const std::string& sql);
  // Empties every list and frees the subquery and UNION analyzers, so that
  // the analyzer holds no statement.
  void ClearStatement();

  // The short date format that date literals are read with; empty: the one
  // of the format settings.
  const std::string& DateFormat() const { return date_format_; }
  void SetDateFormat(std::string format) { date_format_ = std::move(format); }

  // The owner's parameters and its list of referenced names (not owned).
  // Subquery and UNION analyzers use their root's. Without a list of
  // referenced names the analyzer keeps one of its own.
  void SetParams(data::TParams* params) { params_ = params; }
  data::TParams* Params() const;
  void SetReferencedNames(data::TStringList* names) { referenced_names_ = names; }
  data::TStringList& ReferencedNames();

  // The dataset of the FROM table whose table name or alias equals `name`
  // (enclosing square brackets removed from both, ignoring case); null when
  // none does.
  data::TDataSet* FindDataSetByName(const std::string& name) const;
  // Adds a name (a field reference, "*" or "table.*") to the referenced
  // names unless it is there (ignoring case); returns its index.
  int AddReferencedName(const std::string& name);
  // The text with the value of the named parameter in place of each
  // ":name" marker (markers inside literals are not markers). Raises the
  // parameter list's not-found error for a name it lacks.
  std::string SubstituteParams(const std::string& text) const;

  // --- The statement ------------------------------------------------------
  TSqlStatementKind StatementKind = skSelect;

  TColumnList ColumnList;
  // The value columns of TRANSFORM ... PIVOT.
  TColumnList TransformColumnList;
  TTableList TableList;
  TOrderByList GroupByList;
  TOrderByList OrderByList;
  TUpdateList UpdateList;
  TWhereOptimizeList WhereOptimizeList;
  TCreateTableList CreateTableList;
  TCreateTableList AlterTableList;
  TInsertList InsertList;
  TJOINOnList JoinList{this};

  // The WHERE condition as expression text.
  std::string WhereText;
  // The two sides of every top-level "=" of the WHERE condition, in order.
  data::TStringList EqualLeftList;
  data::TStringList EqualRightList;

  // The analyzers of the WHERE subqueries, derived tables and the PIVOT
  // subquery, in order of appearance.
  std::vector<std::unique_ptr<TSqlAnalizer>> SubAnalizers;
  // One kind per WHERE subquery, in order.
  std::vector<std::uint8_t> SubqueryKinds;
  // The second SELECT of a UNION; null when there is none.
  std::unique_ptr<TSqlAnalizer> UnionAnalizer;
  // The '*' and 'table.*' of the select list.
  std::vector<TStarItem> StarList;

  // TOP n (0: none) and DISTINCT.
  std::int32_t TopCount = 0;
  bool IsDistinct = false;
  // The table of INTO ... FOR APPEND; empty when there is none.
  std::string IntoTable;
  // The index of the hidden column that holds the HAVING condition; -1
  // when there is none.
  int HavingColumn = -1;
  // SET RANGE FOR FIELDS ... USING INDEX.
  TUserDefinedRange UserRange;
  // TRANSFORM ... PIVOT: the pivot expression text (empty when the
  // statement is no TRANSFORM), the values of PIVOT ... IN (...), and
  // whether they come from the last subquery analyzer instead.
  std::string PivotText;
  data::TStringList PivotValues;
  bool PivotFromSubquery = false;
  // CREATE INDEX, DROP TABLE and DROP INDEX.
  TIndexDefinition IndexDefinition;

  // ---- Statement check and rewrite -----------------------------------------
  // Checks the parsed statement against the query's registered datasets and
  // rewrites its texts into the form the run evaluates: FROM tables and
  // INSERT targets bound (and opened), derived tables registered, field
  // references qualified, parameters put in, implicit joins found, GROUP BY
  // and ORDER BY bound to columns, TRANSFORM columns laid out, the joins
  // prepared. Raises ExQueryError on the first fault; datasets opened and
  // registry items added up to then stay. Runs once per parsed statement.
  bool CheckAndRewrite();
  // The text with each marked field reference written as a plain name: a
  // table.field keeps its field and takes the table's name; a bare name
  // naming a SELECT column (without aggregates) becomes that column's text;
  // any other bare name is qualified with the first FROM table that has the
  // field (its alias when `use_alias`, else its name), ExQueryError "Field
  // <name> was not found" when none has. Parameters are then put in.
  std::string ResolveFieldReferences(const std::string& text, bool use_alias);

  // The field of the first FROM table (in FROM order) that has one of that
  // name; null when none has.
  data::TField* FindFieldInFromTables(const std::string& name) const;
  // The table name of the FROM table whose alias is `name`; `name` itself
  // when it is a table name or no alias matches. A table name that several
  // FROM tables share leaves the alias as it is, since only it tells them
  // apart.
  std::string AliasToTableName(const std::string& name) const;
  // The alias of the FROM table named `name`; `name` itself when none is.
  std::string TableNameToAlias(const std::string& name) const;
  // Whether the field of a "table.field" or "field" exists. With
  // `first_table`: only in the first FROM table (an empty table part or its
  // name or alias; any other table is false); else in the FROM table of that
  // name or alias (the first one without a table part).
  bool FieldExistsInTable(const std::string& qualified_name, bool first_table) const;
  // The index of the first column named (AS) `name`, ignoring case, whose
  // text is not the bare reference to that name itself; -1 when none.
  int FindSelectColumnByReference(const std::string& name) const;
  // True for a table.field whose table is a FROM table (by name or alias)
  // having that field, with the two parts; for a bare name, true when a FROM
  // table has the field (`table` left empty).
  bool SplitQualifiedName(const std::string& name, std::string& table, std::string& field) const;
  // Adds a SELECT column with an expression text and a name, at `position`
  // (appended when -1).
  TColumnItem& AddSelectColumn(const std::string& text, const std::string& name,
                               int position = -1);
  // Adds one SELECT column per visible field of the table's dataset, text and
  // name "table.field", from `position` on (appended when -1); returns how
  // many.
  int AddTableStarColumns(const TTableItem& table, int position = -1);

  // What the check leaves for the run.
  // Set when the WHERE reads only fields of the main dataset, so that it can
  // be tested on a main row before any join.
  bool WhereOnMainTable = false;
  // Several FROM tables whose equalities could not be made joins: every
  // combination of rows is tested with CrossJoinText.
  bool CrossJoin = false;
  std::string CrossJoinText;
  // The WHERE as a filter text for the main dataset (no table prefixes);
  // empty when it is not offered.
  std::string FilterText;
  // ---- end of the check block ----------------------------------------------

  // --- Query, result set, grouping and cross-tab ------------------------------
  // (xqbase_host.cpp, xqbase_group.cpp)

  // The query object the statement runs for (not owned; null when none);
  // subquery and UNION analyzers answer their root's.
  TCustomxQuery* Query() const;
  void SetQuery(TCustomxQuery* query) { query_ = query; }
  // The dataset the statement scans: the first FROM table's (null when
  // there is none or it is not bound).
  data::TDataSet* MainDataSet() const;

  // The result set of the run (owned; null when none).
  TResultSet* ResultSet() const { return result_set_.get(); }
  void SetResultSet(std::unique_ptr<TResultSet> result_set) { result_set_ = std::move(result_set); }
  std::unique_ptr<TResultSet> ReleaseResultSet() { return std::move(result_set_); }
  // TRANSFORM: the grouped copy of the result set, whose records give the
  // cross-tab rows their headings.
  std::unique_ptr<TResultSet> GroupedResultSet;
  // While set, a qualified name QUALIFIER.NAME in an expression is the
  // result set's column of that name (when the set has columns), and a
  // name that no column has raises "Field %s was not found".
  bool ResultSetReferences = false;

  // How many records of each group (in group order) stay as rows: the
  // first carries the group's aggregates, the others show them as 0. 0 and
  // 1 keep one record per group.
  std::int32_t GroupRowCount = 0;
  // TRANSFORM: the row-heading columns (0..PivotHeadingCount-1; the pivot
  // column follows them) and the key columns (the row key and the pivot).
  int PivotHeadingCount = 0;
  int PivotKeyCount = 0;

  // A sort list of the query's storage (in memory, or in a mapped file of
  // its MappedFileSize); in memory when there is no query.
  std::unique_ptr<TxqSortList> CreateSortList(bool bookmark_mode) const;
  // Sorts the result set (and the aggregates' accumulators with it) by the
  // columns of an ORDER BY or GROUP BY list; records equal in every key
  // keep their order.
  void SortResultSet(const TOrderByList& list);
  // True when some column has an aggregate, or an aggregate with DISTINCT.
  bool HasAggregates() const;
  bool HasDistinctAggregates() const;
  // Collapses the result set into one record per group of the GROUP BY
  // list (the whole set is one group without it): computes each group's
  // aggregates, writes them into the aggregate columns, keeps the first
  // GroupRowCount records of each group, and applies HAVING. Groups come
  // out in key order without HAVING, in the scan's order with it.
  void GroupAndAggregate();
  // TRANSFORM ... PIVOT: replaces the result set (the detail records,
  // sorted by row key and pivot value) by the cross-tab, one row per row
  // key (headings from GroupedResultSet) and one column per pivot value and
  // value column. Frees GroupedResultSet.
  void BuildPivot();

  // TExprHost: the tables of the FROM clause, the result set's columns
  // while ResultSetReferences is set, the root's parameters, and the
  // query's master dataset, ParamsAsFields, user functions (both of its
  // OnUDFCheck and OnUDFSolve set) and NULL-row datasets.
  data::TDataSet* FindDataSet(const std::string& qualifier) override;
  TResultColumn* FindResultColumn(const std::string& qualified_name) override;
  data::TParam* FindParam(const std::string& name) override;
  data::TDataSet* ParamsDataSet() override;
  bool ParamAsField(const std::string& name, std::string& qualified_name) override;
  bool UDFCheck(const std::string& name, TParameterList* args, TExprType& type,
                int& max_length) override;
  data::Variant UDFSolve(const std::string& name, TParameterList* args) override;
  bool IsNullRowDataSet(const data::TDataSet* dataset) override;

 private:
  TCustomxQuery* query_ = nullptr;
  std::unique_ptr<TResultSet> result_set_;
  // --- end of query, result set, grouping and cross-tab ----------------------

 private:
  TSqlAnalizer* Root();
  const TSqlAnalizer* Root() const;

  TSqlAnalizer* parent_;
  // The parser of this analyzer's statements, made at the first parse.
  std::unique_ptr<TxqParser> parser_;
  std::string date_format_;
  data::TParams* params_ = nullptr;
  data::TStringList* referenced_names_ = nullptr;
  data::TStringList own_referenced_names_;
};

// The name inside the text's first marked field reference; the text itself
// when it holds none.
std::string FieldReferenceName(const std::string& text);
// The text without its "DummyDate(" wrappers: each goes with its closing ')'.
std::string RemoveDummyDates(const std::string& text);

}  // namespace zl::sql
