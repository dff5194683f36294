// What the query component's tests share: result sets built from column
// descriptions and rows, handed to a query that presents them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data/variant.h"
#include "sql/sql_query.h"

namespace zl::sql::test {

// One result column as the statement analyzer would add it.
struct ColumnSpec {
  std::string name;
  TExprType type = ttString;
  int size = 0;  // a string column's declared size
  data::TField* source = nullptr;
  std::uint16_t cast_type = 0;
  std::uint16_t cast_length = 0;
  bool use_display_label = false;
};

using Rows = std::vector<std::vector<data::Variant>>;

// A result set with these columns and rows (a Null or Empty value leaves
// the column null), in memory or in a mapped file.
inline std::unique_ptr<TResultSet> MakeResultSet(const std::vector<ColumnSpec>& columns,
                                                 const Rows& rows, bool in_memory = true) {
  std::unique_ptr<TResultSet> set;
  if (in_memory) {
    set = std::make_unique<TMemResultSet>();
  } else {
    set = std::make_unique<TFileResultSet>();
  }
  for (const ColumnSpec& c : columns) {
    set->AddField(c.name, c.name, c.use_display_label, c.cast_length, c.cast_type, false, c.source,
                  c.size, c.type);
  }
  for (const auto& row : rows) {
    set->Insert();
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (!row[i].IsClear()) set->Fields().Items(static_cast<int>(i)).SetAsVariant(row[i]);
    }
  }
  return set;
}

// The query of these tests: it presents the result set it is handed and,
// like a query that runs its statement again, makes a new one from the
// same columns and rows each time it opens after a close.
class TestQuery : public TSqlQuery {
 public:
  TestQuery(std::vector<ColumnSpec> columns, Rows rows, bool in_memory = true)
      : columns_(std::move(columns)), rows_(std::move(rows)), in_memory_(in_memory) {
    SetSkipParse(true);
  }
  ~TestQuery() override { CloseOnDestroy(); }
  // The record buffer of the active row.
  const char* ActiveRecord() { return ActiveBuffer(); }
  int closed_hooks = 0;

 protected:
  void InternalOpen() override {
    if (ResultSet() == nullptr) SetResultSet(MakeResultSet(columns_, rows_, in_memory_));
    TSqlQuery::InternalOpen();
  }
  void QueryClosedHook() override { ++closed_hooks; }

 private:
  std::vector<ColumnSpec> columns_;
  Rows rows_;
  bool in_memory_;
};

}  // namespace zl::sql::test
