// JOIN ... ON items: what the SQL parser records for each join of a FROM
// clause (its kind, its ON condition as expression text and the two field
// references of the equality that links the joined table).
#pragma once

#include <cstdint>
#include <string>

#include "sql/sparsarr.h"

namespace zl::sql {

class TSqlAnalizer;
class TJOINOnList;

// The kind of a join as the statement model stores it.
enum TJoinKind : std::uint8_t {
  jkInner = 0,       // JOIN, INNER JOIN, LEFT INNER JOIN
  jkRight = 1,       // RIGHT JOIN (refused by the parser)
  jkLeftOuter = 2,   // LEFT JOIN, OUTER JOIN, LEFT OUTER JOIN
  jkRightOuter = 3,  // RIGHT OUTER JOIN (refused by the parser)
  jkFullOuter = 4,   // FULL OUTER JOIN (refused by the parser)
};

// One JOIN ... ON clause; item i joins FROM table i + 1.
class TJOINOnItem {
 public:
  explicit TJOINOnItem(TJOINOnList* owner) : owner_(owner) {}
  TJOINOnItem(const TJOINOnItem&) = delete;
  TJOINOnItem& operator=(const TJOINOnItem&) = delete;

  TJOINOnList* Owner() const { return owner_; }

  std::uint8_t JoinKind = jkInner;
  // The whole ON condition as expression text, field references marked.
  std::string OnText;
  // The two sides of the ON equality between two fields, as written
  // ("alias.f", "table.f"); an unqualified field is "[DUMMY].f". Both are
  // empty when the ON condition has no such equality.
  std::string LeftFieldRef;
  std::string RightFieldRef;

 private:
  TJOINOnList* owner_;
};

// The JOIN ... ON items of one analyzer, in FROM order.
class TJOINOnList : public TOwningList<TJOINOnItem, TJOINOnList> {
 public:
  explicit TJOINOnList(TSqlAnalizer* analyzer) : analyzer_(analyzer) {}

  TSqlAnalizer* Analyzer() const { return analyzer_; }
  // The item at an index; EListError outside 0..Count()-1.
  TJOINOnItem& GetItem(int index) const { return (*this)[index]; }

 private:
  TSqlAnalizer* analyzer_;
};

}  // namespace zl::sql
