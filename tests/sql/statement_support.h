// Support for the tests of joins, grouping and the cross-tab: a statement
// model built as the grammar and the check would leave it (FROM tables over
// in-memory datasets, join items, columns with their aggregates and argument
// columns, the result set that the scan would fill), and sqlite3 as an
// oracle over the same rows.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/data/memdataset.h"
#include "sql/sql_analyzer.h"
#include "sql/sql_query.h"

namespace zl::data {
// Variants in test messages.
void PrintTo(const Variant& value, std::ostream* out);
}  // namespace zl::data

namespace zl::sql::test {

using Row = std::vector<data::Variant>;
using Rows = std::vector<Row>;

// A field of a test table.
struct FieldSpec {
  std::string name;
  data::TFieldType type;
  int size = 0;
};

// One aggregate of a column: its function, DISTINCT, and its argument
// column's name, type and size (the argument values come with the rows).
struct AggregateSpec {
  TAggregateKind kind;
  bool distinct = false;
  std::string argument;
  TExprType type = ttInteger;
  int size = 0;
};

// A query, an analyzer on it, and the tables, columns and result set of one
// statement.
class StatementModel {
 public:
  // A result set and sort lists in memory, or in mapped files.
  explicit StatementModel(bool in_file = false);

  TCustomSqlQuery query;
  TSqlAnalyzer analyzer;

  // A FROM table of that name and alias over a new dataset of the fields
  // and rows (a value per field; Null for NULL).
  data::TMemoryDataSet& AddTable(const std::string& name, const std::vector<FieldSpec>& fields,
                                 const Rows& rows, const std::string& alias = "");
  // A join item for the next table: its kind, the two references of its
  // equality and its whole ON text.
  TJOINOnItem& AddJoin(TJoinKind kind, const std::string& left, const std::string& right,
                       const std::string& on_text);

  // A plain column (its text and caption are `text`); returns its index.
  // Its values come from the source field named by the text's part after
  // its last '.', or are the number the text is.
  int AddColumn(const std::string& text, TExprType type, int size = 0);
  // A column whose text holds "{Aggregate n}" placeholders for the given
  // aggregates, typed `type`. Each aggregate gets an argument column (its
  // text the argument, hidden unless `visible_arguments`), appended after
  // every other column by MakeResultSet. Returns the column's index.
  int AddAggregateColumn(const std::string& text, TExprType type,
                         const std::vector<AggregateSpec>& aggregates, int size = 0);
  bool visible_arguments = false;
  // The hidden HAVING column with its aggregates.
  void AddHaving(const std::string& text, const std::vector<AggregateSpec>& aggregates);
  void GroupBy(int column, bool descending = false);

  // The result set of the columns, with a resolver on each column, as the
  // scan leaves it before its first row.
  TResultSet& MakeResultSet();
  // A record as the scan writes it: one value per result column (the
  // aggregate columns' are ignored: the scan leaves them NULL).
  void AddRecord(const Row& values);
  // The record that the scan makes of a source row with these fields.
  void AddRecordFrom(const std::vector<FieldSpec>& fields, const Row& row);

  // The visible columns of every record.
  Rows Records();

 private:
  bool in_file_;
  std::vector<std::unique_ptr<data::TMemoryDataSet>> tables_;
  std::vector<TExprType> types_;
  std::vector<int> sizes_;
  std::vector<bool> aggregate_columns_;
  std::vector<std::pair<TAggregateItem*, AggregateSpec>> pending_arguments_;
};

// Runs TRANSFORM's steps after the scan as the SELECT run does: the grouped
// copy of the detail records (their values through their texts), grouped
// and sorted by `order_by`; the detail sorted by the GROUP BY columns and
// the pivot column; then the cross-tab.
void RunTransform(StatementModel& model, const TOrderByList& order_by);

// An in-memory sqlite3 database.
class Sqlite {
 public:
  Sqlite();
  ~Sqlite();
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  void Exec(const std::string& sql);
  // A table of the fields (INTEGER, REAL or TEXT by type) holding the rows.
  void CreateTable(const std::string& name, const std::vector<FieldSpec>& fields, const Rows& rows);
  // The rows of a query, `texts` bound as TEXT to ?1, ?2, ...; INTEGER as
  // 64-bit integers, REAL as doubles, TEXT as strings (every byte), NULL as
  // Null.
  Rows Query(const std::string& sql, const std::vector<std::string>& texts = {});

 private:
  sqlite3* db_ = nullptr;
};

// Rows in a fixed order (by every value in turn).
Rows Sorted(Rows rows);
// Expects the same rows in the same order; numbers are equal when they
// differ by at most 1e-9 relative (Null only equals Null).
void ExpectSameRows(const Rows& ours, const Rows& expected, const std::string& context);
// A row written out, for messages.
std::string ShowRow(const Row& row);

// A small random generator with a fixed seed.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t Next();
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  // True one time in `n`.
  bool OneIn(int n) { return Below(n) == 0; }

 private:
  std::uint64_t state_;
};

}  // namespace zl::sql::test
