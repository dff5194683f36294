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
// their tables, result columns and parameters through it. It receives the
// rows that the joins of its statement produce.
class TSqlAnalizer : public TOwnedObject, public TExprHost, public TJoinRowSink {
 public:
  // `parent` is the analyzer this one is a subquery or UNION part of (null
  // for a statement's own analyzer); parameters and referenced names are
  // the root analyzer's. `query`, when given, is the query the statement
  // runs for; date literals are then read with its DateFormat.
  explicit TSqlAnalizer(TSqlAnalizer* parent = nullptr, TCustomxQuery* query = nullptr);
  // Clears the statement (sub-analyzers and result set included) first.
  ~TSqlAnalizer() override;
  TSqlAnalizer(const TSqlAnalizer&) = delete;
  TSqlAnalizer& operator=(const TSqlAnalizer&) = delete;

  TSqlAnalizer* Parent() const { return parent_; }

  // Parses a statement into this analyzer, replacing the one it held. A
  // failure leaves the analyzer empty and raises ExQueryError
  // " <message> at line : <line>, Column: <column>, token: <token>", whose
  // parts SyntaxError keeps.
  void Parse(const std::string& sql);
  // What the last parse that failed read: the parser's message, the line
  // and column (where the token starts) and the token's text; Failed is
  // set only after such a failure.
  struct TSyntaxError {
    bool Failed = false;
    std::string Message;
    int Line = 0;
    int Column = 0;
    std::string Token;
  };
  const TSyntaxError& SyntaxError() const { return syntax_error_; }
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
  // ":name" marker (markers inside literals are not markers); a name of the
  // query's ParamsAsFields becomes the field it names, qualified with its
  // table. Raises the parameter list's not-found error for a name it lacks,
  // ExQueryError for a text value holding a NUL byte and for a
  // ParamsAsFields field that no FROM table has.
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
  // One kind per WHERE subquery, in order: how its predicate compares
  // with the subquery's rows (x = ANY, x > ALL ...).
  std::vector<std::uint8_t> SubqueryKinds;
  // One entry per WHERE subquery, in order: 1 when its predicate stands
  // under an odd number of NOTs, which turns the whole WHERE's test over
  // that subquery's rows from ANY into ALL and back.
  std::vector<std::uint8_t> SubqueryNegations;
  // How the WHERE holds over the combinations of its subqueries' rows: for
  // some (sqkAny) or for all (sqkAll); the kind of the first subquery
  // turned by its NOTs (the check refuses subqueries that differ).
  std::uint8_t WhereSubqueryQuantifier(std::size_t index = 0) const;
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
  TColumnItem& AddSelectColumn(const std::string& text, const std::string& name, int position = -1);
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

  // The result set of the run (owned; null when none). Setting null, or
  // ReleaseResultSet, lets the caller take it over.
  TResultSet* ResultSet() const { return result_set_.get(); }
  TResultSet* GetResultSet() const { return result_set_.get(); }
  void SetResultSet(std::unique_ptr<TResultSet> result_set) { result_set_ = std::move(result_set); }
  std::unique_ptr<TResultSet> ReleaseResultSet() { return std::move(result_set_); }
  // Frees the result set held and makes a new empty one of the query's
  // storage: in memory up to its ResultSetMemoryLimit (the records past it
  // in a mapped file), or in a mapped file of its MappedFileSize (in
  // memory when there is no query).
  TResultSet& CreateResultSet();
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
  // its MappedFileSize) for about `bytes` of records: in a file too when
  // they exceed the query's ResultSetMemoryLimit; in memory when there is
  // no query.
  std::unique_ptr<TxqSortList> CreateSortList(bool bookmark_mode, std::uint64_t bytes = 0) const;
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
  // The result set sorted by a list's columns, as a sort list whose
  // source references are the record numbers in sorted order.
  std::unique_ptr<TxqSortList> SortedRecords(const TOrderByList& list);
  // Removes the result records marked kDeleteMark in one pass (the others
  // keep their order), with their aggregate accumulators.
  void DeleteMarkedRows();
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

 public:
  // --- Execution (xqbase_select.cpp) -----------------------------------------

  // Runs the statement once it is parsed: its subqueries first, then the
  // check and rewrite (a statement the check refuses does nothing), then
  // the run. A SELECT (a UNION too) fills the result set: the scan of the
  // main dataset with its joins, WHERE and subqueries, then grouping,
  // ORDER BY, DISTINCT, TOP and the cross-tab; the UNION part's rows are
  // appended last. The query's events fire on the way. Errors pass as they
  // come; the run's resolvers, the progress end and the wait cursor are
  // put right on every exit. A statement runs once: it is parsed again
  // before it runs again.
  void ExecuteStatement();
  // Appends a result record for the current rows of the FROM tables: its
  // source bookmark is `dataset`'s current row, each column without
  // aggregates gets its value (column subqueries put in for the record).
  void AddResultRow(data::TDataSet* dataset) override;
  // Appends the UNION part's records: the first columns (as many as both
  // have) by value, nulls as nulls. Those columns are first widened to
  // hold both parts' values (texts to the wider part, integers to floats
  // beside floats); "Invalid ... value" when a part's type cannot share
  // its column (text or Boolean beside numbers), before any row is added.
  void AppendUnionRows();
  // The WHERE subqueries from `level` on, each of their rows put into the
  // WHERE text in turn, the text tested at the last one; counts the
  // combinations that hold and notes one that does not, stopping as soon
  // as the answer is known (a hit under ANY, a miss under ALL).
  void EvaluateSubqueries(int level, const std::string& text);
  // Walks FROM tables level+1 .. last in nested loops and adds every
  // combination that the cross-join condition accepts.
  void CrossJoinRows(int level);
  // The number of WHERE subqueries: the sub-analyzers but the one giving
  // the PIVOT values.
  int WhereSubqueryCount() const;
  // True when the rows of the statement do not depend on the order its
  // main table gives its rows in: a SELECT of one table without grouping,
  // HAVING, UNION, PIVOT or INTO whose every column is one MIN or MAX of
  // an integer, or one COUNT. Such values are the same in any order (a
  // column reading a field would take some row's value, a sum of floats
  // or a MIN of texts that compare equal could differ).
  bool ScanOrderFree() const;
  // Clears and frees a sub-analyzer.
  static void FreeSubAnalyzer(std::unique_ptr<TSqlAnalizer> analyzer);

  // --- Data changes (xqbase_dml.cpp) ------------------------------------------

  // Inserts the rows of every INSERT item: its VALUES, or the rows of the
  // analyzer's SELECT sub-analyzers. Each row is one Insert ... Post of the
  // target; a failure cancels the row and raises, rows posted before stay.
  // Counts each posted row in the query's RowsAffected.
  void ExecuteInsert();
  // Changes the main dataset's current row by the SET items (an empty value
  // clears the field, a NULL value leaves it), in one Edit ... Post; a
  // failure cancels the edit and raises. Counts the row once posted.
  void UpdateCurrentRow();

  // --- Dispatch (xqbase_dispatch.cpp) -----------------------------------------

  // The open path: a SELECT (a UNION too) runs; anything else raises
  // ExQueryError "You must use UPDATE, DELETE, INSERT or CREATE TABLE only
  // with ExecSQL method !".
  void OpenStatement();
  // The ExecSQL path: UPDATE, DELETE and INSERT run (numbers written with
  // '.' meanwhile); the data definition statements go to the query's
  // events and PACK, ZAP and REINDEX to its hooks; a SELECT raises
  // "You must use SELECT only with Open method or Active property!".
  void ExecStatement();
  // One run with what surrounds it: OnBeforeQuery, the registered datasets'
  // positions kept and their controls disabled (AutoDisableControls), the
  // statement, its INTO copy; then, however it ends, the positions and
  // controls back and OnAfterQuery.
  void RunStatement();
  // SELECT ... INTO: appends the result rows to the registered dataset of
  // that alias (ExQueryError "The INTO table defined does not exists"),
  // each column that reads one field into the target's field of that name.
  void CopyIntoTable();
  // Readies a parsed INSERT ... VALUES for many runs: checks it and makes
  // the resolvers of its values once. ExQueryError "Only INSERT ... VALUES
  // can be prepared" for any other statement.
  void PrepareInsert();
  // One run of the prepared INSERT with what surrounds every run
  // (RunStatement): its row inserted with the values of the moment. A
  // target closed since is opened again, as the check does ("DataSet %s is
  // not opened !" when it stays closed).
  void ExecPreparedInsert();

 private:
  // One column of a result row as AddResultRow fills it, prepared once per
  // run: left to grouping (aggregates), its expression's value, its text
  // with the column subqueries' values put in, a BLOB field's row, or a
  // field of the main dataset copied from the field's data as it is (the
  // form says how the field's data becomes the column's).
  struct RowColumn {
    enum Kind : std::uint8_t { kAggregate, kValue, kSubqueries, kBlob, kFieldCopy };
    enum CopyForm : std::uint8_t { kText, kFixedText, kInt32, kInt16, kUInt16, kDouble, kBoolean };
    Kind kind = kValue;
    CopyForm form = kText;
    TColumnItem* column = nullptr;
    TxqField* field = nullptr;
    data::TField* source = nullptr;
  };
  // How a field's data goes into a result column as the column stores the
  // field's value read through its type (text, integer, float, Boolean);
  // false when the value needs the field's own conversion (dates, large
  // integers, texts of another width, ...).
  static bool FieldCopyForm(const data::TField& source, const TxqField& column,
                            RowColumn::CopyForm& form);
  // Copies a kFieldCopy column's value from its field into a record's bytes
  // (the column stays NULL when the field is).
  void CopyFieldValue(const RowColumn& row, std::uint8_t* record);

  // Aggregates without GROUP BY kept as running values while the scan runs
  // (xqbase_group.cpp): only the first matching row becomes a result
  // record; every later one adds its aggregates' arguments to the running
  // values and is dropped, as grouping would drop it. Taken when every
  // column is an aggregate or an aggregate's argument (so that no other
  // column's value is lost), no cancel event may stop the scan (a
  // cancelled run keeps the scanned rows) and the statement is no
  // TRANSFORM.
  class RunningAggregates;
  struct RunningAggregatesDeleter {
    void operator()(RunningAggregates* running) const;
  };
  void PrepareRunningAggregates();
  // Adds the current rows to the running values; false when the row must
  // become a result record (the first one), which AddRunningFirstRecord
  // then adds from the result set's current record.
  bool AddRunningRow();
  void AddRunningFirstRecord();
  // Puts the running values into the aggregates' accumulators of the first
  // record, for GroupAndAggregate.
  void FinishRunningAggregates();
  std::unique_ptr<RunningAggregates, RunningAggregatesDeleter> running_aggregates_;
  // The accumulators already hold the values of the run's only group.
  bool aggregates_accumulated_ = false;
  void PrepareColumns(data::TDataSet* default_dataset);
  void AddResultColumns(data::TDataSet* default_dataset);
  void RefuseRepeatedTables() const;
  // The scan's work on the main dataset's current row: its joins, its
  // cross join, or its WHERE; matching rows become result rows.
  void ScanRow();
  bool RowMatches();
  // Whether the WHERE subqueries accept the current rows, their rows put
  // into `condition` (the WHERE text, or the cross-join condition that
  // took its place): ANY, one combination holds; ALL, none fails.
  bool SubqueriesMatch(const std::string& condition);
  void FinishSelect(bool cancelled);
  void RemoveDuplicates();
  void KeepTop();
  void RemoveHiddenColumns();
  // Step 6: the resolvers of the SET and VALUES texts.
  void PrepareValueResolvers(data::TDataSet* default_dataset);
  // UPDATE and DELETE: the rows the scan selected, changed once each in
  // scan order; a row that another user deleted after the scan chose it
  // (the dataset raises ERecordGone) is left alone and not counted.
  void ChangeSelectedRows();
  // Adds one to the query's RowsAffected.
  void CountRow();

  // The run's state.
  std::vector<data::TBookmark> selected_rows_;
  std::unique_ptr<TExprParser> where_resolver_;
  std::unique_ptr<TExprParser> cross_join_resolver_;
  std::vector<RowColumn> row_columns_;
  int subquery_hits_ = 0;
  bool subquery_miss_ = false;
  bool subquery_stop_ = false;
  // --- end of execution ------------------------------------------------------

 private:
  TSqlAnalizer* Root();
  const TSqlAnalizer* Root() const;

  TSqlAnalizer* parent_;
  // The parser of this analyzer's statements, made at the first parse.
  std::unique_ptr<TxqParser> parser_;
  std::string date_format_;
  TSyntaxError syntax_error_;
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
