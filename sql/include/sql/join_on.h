// JOIN ... ON items and their evaluation. The SQL parser records each join
// of a FROM clause (its kind, its ON condition as expression text and the two
// field references of the equality that links the joined table); before the
// run PrepareJoin indexes every joined table by its join field, and during
// the scan DoJoin walks the joined tables level by level for each row of the
// main dataset, handing every complete combination to the analyzer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "sql/sparse_lists.h"
#include "sql/sql_helpers.h"

namespace zl::sql {

class TExpression;
class TMemSortList;
class TSqlAnalyzer;
class TJOINOnList;

// The kind of a join as the statement model stores it.
enum TJoinKind : std::uint8_t {
  jkInner = 0,       // JOIN, INNER JOIN, LEFT INNER JOIN
  jkRight = 1,       // RIGHT JOIN (refused by the parser)
  jkLeftOuter = 2,   // LEFT JOIN, OUTER JOIN, LEFT OUTER JOIN
  jkRightOuter = 3,  // RIGHT OUTER JOIN (refused by the parser)
  jkFullOuter = 4,   // FULL OUTER JOIN (refused by the parser)
};

// The messages of the join items.
inline constexpr char kInvalidJoinName[] = "Invalid field or table name in join clause";
inline constexpr char kUnsupportedJoin[] = "RIGHT and FULL OUTER joins are not supported";

// Where DoJoin hands the complete combinations of the joined tables: the
// analyzer adds each as a result row. While the call runs, the tables of the
// combination stand on their rows, and those on the missing side of an outer
// join are on the query's NULL-row list.
class TJoinRowSink {
 public:
  virtual ~TJoinRowSink() = default;
  // Adds the current combination as a result row whose source row is the
  // current row of `dataset` (the main dataset).
  virtual void AddResultRow(data::TDataSet* dataset) = 0;
};

// One JOIN ... ON clause; item i joins FROM table i + 1.
class TJOINOnItem {
 public:
  explicit TJOINOnItem(TJOINOnList* owner);
  TJOINOnItem(const TJOINOnItem&) = delete;
  TJOINOnItem& operator=(const TJOINOnItem&) = delete;
  // Frees the resolver and the key list.
  ~TJOINOnItem();

  TJOINOnList* Owner() const { return owner_; }

  std::uint8_t JoinKind = jkInner;
  // The whole ON condition as expression text, field references marked.
  std::string OnText;
  // The two sides of the ON equality between two fields, as written
  // ("alias.f", "table.f"); an unqualified field is "[DUMMY].f". Both are
  // empty when the ON condition has no such equality.
  std::string LeftFieldRef;
  std::string RightFieldRef;

  // Copies the kind and the three texts of another item (nothing that
  // PrepareJoin made).
  void Assign(const TJOINOnItem& source);

  // Made by PrepareJoin (null before): the joined table's rows as bookmarks
  // sorted by their join-field value; the compiled ON condition; the field
  // of the joined table and the field of an earlier table whose value it
  // must equal.
  TMemSortList* KeyList() const { return key_list_.get(); }
  TExprParser* Resolver() const { return resolver_.get(); }
  data::TField* JoinField() const { return join_field_; }
  data::TField* OuterField() const { return outer_field_; }

 private:
  friend class TJOINOnList;
  TJOINOnList* owner_;
  std::unique_ptr<TMemSortList> key_list_;
  // The key list's bookmarks in its sorted order, side by side: the walk
  // reads one per match without visiting the list's record and store.
  std::vector<data::TBookmark> bookmarks_;
  TExprParserPtr resolver_;
  data::TField* join_field_ = nullptr;
  data::TField* outer_field_ = nullptr;
};

// The JOIN ... ON items of one analyzer, in FROM order.
class TJOINOnList : public TOwningList<TJOINOnItem, TJOINOnList> {
 public:
  explicit TJOINOnList(TSqlAnalyzer* analyzer) : analyzer_(analyzer) {}

  TSqlAnalyzer* Analyzer() const { return analyzer_; }
  // The item at an index; EListError outside 0..Count()-1.
  TJOINOnItem& GetItem(int index) const { return (*this)[index]; }
  // Frees every item and empties the query's NULL-row list, so that no
  // table reads as NULL once the statement is over.
  void Clear();

  // Prepares every item for the run, once its ON texts are in plain
  // expression text and the FROM tables are bound to datasets: finds the
  // joined and the outer field of each item, compiles its ON condition on
  // the main dataset and reads the joined table into a sorted key list.
  // Raises ExQueryError "Invalid field or table name in join clause" when a
  // reference names no table of the FROM clause that the item may use (the
  // joined side: table i + 1; the outer side: tables 0..i) or no field of
  // it, and "RIGHT and FULL OUTER joins are not supported" for another kind
  // than inner or left outer. The analyzer must belong to a query.
  void PrepareJoin();

  // Joins the main dataset's current row: every combination of rows of the
  // joined tables that the ON conditions accept goes to `sink`, a LEFT join
  // that finds none giving one row with its table (and every later one)
  // NULL. `where`, when given, is the WHERE condition that could not be
  // tested on the main row alone: a combination goes to the sink only when
  // it holds. Returns the number of rows handed to the sink.
  int DoJoin(TJoinRowSink& sink, TExpression* where = nullptr);

 private:
  // The rows that item `level` and the later ones produce for the current
  // rows of the earlier tables (the WHERE not applied).
  int JoinLevel(int level);
  // Walks the joined rows whose key equals the outer field's value.
  int WalkMatches(int level);
  // Hands the current combination to the sink when the WHERE holds.
  void Emit();
  // The query's NULL-row list: adds a dataset unless present (true when
  // added) and removes one.
  bool AddNullRow(data::TDataSet* dataset);
  void RemoveNullRow(data::TDataSet* dataset);
  data::TDataSet* TableDataSet(int index) const;

  TSqlAnalyzer* analyzer_;
  // The state of one DoJoin.
  TJoinRowSink* sink_ = nullptr;
  TExpression* where_ = nullptr;
  int emitted_ = 0;
};

}  // namespace zl::sql
