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
#include "sql/sparsarr.h"
#include "sql/xqjoins.h"
#include "sql/xqmiscel_model.h"

namespace zl::sql {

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
// an owned object.
class TSqlAnalizer : public TOwnedObject {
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

}  // namespace zl::sql
