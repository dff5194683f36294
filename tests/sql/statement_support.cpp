// The statement model of the join and grouping tests, and the sqlite3 oracle.
#include "statement_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "platform/data/conversions.h"

namespace zl::sql::test {

// --- The statement model -------------------------------------------------------

StatementModel::StatementModel(bool in_file) : in_file_(in_file) {
  // The analyzer works on this query, and the query keeps its result set in memory unless in_file
  // asks for mapped files.
  analyzer.SetQuery(&query);
  query.SetResultSetInMemory(!in_file);
}

// The dataset gets its field definitions and rows before Open, then becomes a FROM table whose
// alias defaults to the name. The model keeps the dataset, so the item's DataSet pointer stays
// valid for the model's life.
data::TMemoryDataSet& StatementModel::AddTable(const std::string& name,
                                               const std::vector<FieldSpec>& fields,
                                               const Rows& rows, const std::string& alias) {
  auto dataset = std::make_unique<data::TMemoryDataSet>();
  dataset->SetName(name);
  for (const FieldSpec& f : fields) dataset->FieldDefs().Add(f.name, f.type, f.size);
  for (const Row& row : rows) dataset->AppendRow(row);
  dataset->Open();
  TTableItem& item = analyzer.TableList.Add();
  item.TableName = name;
  item.Alias = alias.empty() ? name : alias;
  // Moving the unique_ptr into tables_ afterwards does not move the dataset, so this pointer stays
  // good.
  item.DataSet = dataset.get();
  tables_.push_back(std::move(dataset));
  return *tables_.back();
}

TJOINOnItem& StatementModel::AddJoin(TJoinKind kind, const std::string& left,
                                     const std::string& right, const std::string& on_text) {
  TJOINOnItem& item = analyzer.JoinList.Add();
  item.JoinKind = kind;
  item.LeftFieldRef = left;
  item.RightFieldRef = right;
  item.OnText = on_text;
  return item;
}

// types_, sizes_ and aggregate_columns_ stay parallel to ColumnList by index, and MakeResultSet
// and AddRecord read them by column number, so every column must be added here. The first column
// returns 0, the third 2.
int StatementModel::AddColumn(const std::string& text, TExprType type, int size) {
  TColumnItem& column = analyzer.ColumnList.Add();
  column.ColumnExpr = text;
  column.Caption = text;
  types_.push_back(type);
  sizes_.push_back(size);
  aggregate_columns_.push_back(false);
  return analyzer.ColumnList.Count() - 1;
}

int StatementModel::AddAggregateColumn(const std::string& text, TExprType type,
                                       const std::vector<AggregateSpec>& aggregates, int size) {
  const int index = AddColumn(text, type, size);
  // AddColumn pushed false for this index; only now is the column marked as an aggregate.
  aggregate_columns_[index] = true;
  for (const AggregateSpec& spec : aggregates) {
    // MakeResultSet later writes SourceColumn through this pointer, so it needs the aggregate
    // items in place until then.
    TAggregateItem& item = analyzer.ColumnList[index].Aggregates.Add();
    item.ArgumentText = spec.argument;
    item.Kind = spec.kind;
    item.Distinct = spec.distinct;
    pending_arguments_.push_back({&item, spec});
  }
  return index;
}

void StatementModel::AddHaving(const std::string& text,
                               const std::vector<AggregateSpec>& aggregates) {
  // The HAVING column is a Boolean, temporary column, so Records leaves it out; HavingColumn
  // records its index.
  const int column = AddAggregateColumn(text, ttBoolean, aggregates);
  analyzer.ColumnList[column].Temporary = true;
  analyzer.HavingColumn = column;
}

void StatementModel::GroupBy(int column, bool descending) {
  TOrderByItem& item = analyzer.GroupByList.Add();
  item.ColIndex = column;
  item.Desc = descending;
}

// Call this once, after every column and aggregate has been added. The argument columns are
// appended first, then each column gets a new TExprParser resolver. Its result field takes the
// caption, text, size and type kept by AddColumn.
TResultSet& StatementModel::MakeResultSet() {
  // The argument columns go where the run appends them: after the others.
  for (auto& [item, spec] : pending_arguments_) {
    // For example, two plain columns and one aggregate column with two aggregates fill columns 0
    // to 2, so the arguments become columns 3 and 4.
    item->SourceColumn = AddColumn(spec.argument, spec.type, spec.size);
    analyzer.ColumnList[item->SourceColumn].Temporary = !visible_arguments;
  }
  // Clearing stops a second call from appending the argument columns again.
  pending_arguments_.clear();
  std::unique_ptr<TResultSet> set;
  if (in_file_)
    set = std::make_unique<TFileResultSet>(static_cast<std::uint64_t>(query.MappedFileSize()));
  else
    set = std::make_unique<TMemResultSet>();
  for (int c = 0; c < analyzer.ColumnList.Count(); ++c) {
    TColumnItem& column = analyzer.ColumnList[c];
    column.SetResolver(new TExprParser(&analyzer, analyzer.MainDataSet()));
    set->AddField(column.Caption, column.ColumnExpr, false, 0, 0, false, nullptr, sizes_[c],
                  types_[c]);
  }
  // The analyzer takes the set; the returned reference is to the analyzer's copy.
  analyzer.SetResultSet(std::move(set));
  return *analyzer.ResultSet();
}

// This needs MakeResultSet first, because the flags are indexed by result field. Extra values are
// ignored, and fields past a short row, aggregate columns and clear values are never written.
void StatementModel::AddRecord(const Row& values) {
  TResultSet& set = *analyzer.ResultSet();
  set.Insert();
  for (int c = 0; c < set.Fields().Count() && c < static_cast<int>(values.size()); ++c)
    if (!aggregate_columns_[c] && !values[c].IsClear())
      set.Fields().Items(c).SetAsVariant(values[c]);
}

// The part after the last '.' names the source: "o.qty" gives "qty". With no '.', npos + 1 wraps
// to 0 and the whole text is used. A text such as "12" gives 12, a field of that name overrides it
// (the last match wins), and anything else stays clear, so AddRecord leaves it NULL.
void StatementModel::AddRecordFrom(const std::vector<FieldSpec>& fields, const Row& row) {
  Row values;
  for (int c = 0; c < analyzer.ColumnList.Count(); ++c) {
    const std::string& text = analyzer.ColumnList[c].ColumnExpr;
    const std::string source = text.substr(text.find_last_of('.') + 1);
    data::Variant value;
    if (!source.empty() && std::isdigit(static_cast<unsigned char>(source[0])))
      value = data::Variant(std::stoi(source));
    for (std::size_t f = 0; f < fields.size(); ++f)
      if (fields[f].name == source) value = row[f];
    values.push_back(value);
  }
  AddRecord(values);
}

Rows StatementModel::Records() {
  TResultSet& set = *analyzer.ResultSet();
  Rows rows;
  // Record numbers are 1-based.
  for (std::int32_t r = 1; r <= set.GetRecordCount(); ++r) {
    set.SetRecNo(r);
    Row row;
    for (int c = 0; c < set.Fields().Count(); ++c)
      if (c >= analyzer.ColumnList.Count() || !analyzer.ColumnList[c].Temporary)
        row.push_back(set.Fields().Items(c).GetAsVariant());
    rows.push_back(std::move(row));
  }
  return rows;
}

// The detail set is sorted first and then copied. The copy is grouped, aggregated, sorted and kept
// as GroupedResultSet, and the detail set goes back into the analyzer. The pivot entry stays
// appended to GroupByList after this returns.
void RunTransform(StatementModel& model, const TOrderByList& order_by) {
  TSqlAnalyzer& a = model.analyzer;
  a.SortResultSet(order_by);
  // The grouped copy, its values through their texts.
  TResultSet& detail = *a.ResultSet();
  // The copy has the same names, sizes and types, so only the values pass through their text form.
  auto copy = std::make_unique<TMemResultSet>();
  for (int c = 0; c < detail.Fields().Count(); ++c) {
    TResultField& f = detail.Fields().Items(c);
    copy->AddField(f.FieldName(), f.AlternateName(), false, 0, 0, false, nullptr, f.DataSize(),
                   f.DataType());
  }
  for (std::int32_t r = 1; r <= detail.GetRecordCount(); ++r) {
    detail.SetRecNo(r);
    copy->Insert();
    // Null fields are skipped, so they stay null in the copy instead of becoming empty strings.
    for (int c = 0; c < detail.Fields().Count(); ++c)
      if (!detail.Fields().Items(c).GetIsNull())
        copy->Fields().Items(c).SetAsString(detail.Fields().Items(c).GetAsString());
  }
  // The detail set is held here while the analyzer works on the copy, then restored before the
  // pivot sort.
  std::unique_ptr<TResultSet> detail_set = a.ReleaseResultSet();
  a.SetResultSet(std::move(copy));
  a.GroupAndAggregate();
  a.SortResultSet(order_by);
  a.GroupedResultSet = a.ReleaseResultSet();
  a.SetResultSet(std::move(detail_set));
  TOrderByItem& pivot = a.GroupByList.Add();
  pivot.ColIndex = a.PivotHeadingCount;
  a.SortResultSet(a.GroupByList);
  a.BuildPivot();
}

// --- sqlite3 -------------------------------------------------------------------------

Sqlite::Sqlite() {
  // A failed open is reported as a test failure rather than thrown.
  if (sqlite3_open(":memory:", &db_) != SQLITE_OK) ADD_FAILURE() << "sqlite3_open failed";
}

Sqlite::~Sqlite() { sqlite3_close(db_); }

void Sqlite::Exec(const std::string& sql) {
  char* error = nullptr;
  // sqlite3 allocates the message, so it is freed with sqlite3_free; it may be null, hence the
  // "?".
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << "sqlite3: " << (error ? error : "?") << " in " << sql;
    sqlite3_free(error);
  }
}

// For fields id (integer), price (float) and name (string), this builds "CREATE TABLE t (id
// INTEGER, price REAL, name TEXT)" and "INSERT INTO t VALUES (?, ?, ?)". Any other field type
// becomes TEXT.
void Sqlite::CreateTable(const std::string& name, const std::vector<FieldSpec>& fields,
                         const Rows& rows) {
  std::string create = "CREATE TABLE " + name + " (";
  std::string insert = "INSERT INTO " + name + " VALUES (";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const char* type = fields[i].type == data::TFieldType::ftInteger ? "INTEGER"
                       : fields[i].type == data::TFieldType::ftFloat ? "REAL"
                                                                     : "TEXT";
    create += (i ? ", " : "") + fields[i].name + " " + type;
    insert += i ? ", ?" : "?";
  }
  Exec(create + ")");
  sqlite3_stmt* statement = nullptr;
  // ASSERT_EQ returns from this void function on failure, so no rows are inserted.
  ASSERT_EQ(sqlite3_prepare_v2(db_, (insert + ")").c_str(), -1, &statement, nullptr), SQLITE_OK);
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const int at = static_cast<int>(i) + 1;
      // A row shorter than the field list is padded with NULLs.
      const data::Variant& v = i < row.size() ? row[i] : data::Variant::Null();
      if (v.IsClear())
        sqlite3_bind_null(statement, at);
      else if (v.Type() == data::VarType::Integer)
        sqlite3_bind_int64(statement, at, v.AsInt64());
      else if (v.Type() == data::VarType::Double)
        sqlite3_bind_double(statement, at, v.AsFloat());
      else
        sqlite3_bind_text(statement, at, v.AsString().c_str(), -1, SQLITE_TRANSIENT);
    }
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    // Resetting lets the one prepared INSERT run again for the next row, and every parameter is
    // rebound there.
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
}

Rows Sqlite::Query(const std::string& sql, const std::vector<std::string>& texts) {
  Rows rows;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "sqlite3: " << sqlite3_errmsg(db_) << " in " << sql;
    return rows;
  }
  for (std::size_t i = 0; i < texts.size(); ++i)
    sqlite3_bind_text(statement, static_cast<int>(i) + 1, texts[i].data(),
                      static_cast<int>(texts[i].size()), SQLITE_TRANSIENT);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    Row row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      switch (sqlite3_column_type(statement, c)) {
        case SQLITE_INTEGER:
          row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement, c)));
          break;
        case SQLITE_FLOAT:
          row.emplace_back(sqlite3_column_double(statement, c));
          break;
        case SQLITE_NULL:
          row.push_back(data::Variant::Null());
          break;
        default:
          // TEXT and BLOB values are both read with their byte count, so no bytes after a zero
          // byte are lost.
          row.emplace_back(
              std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                          static_cast<std::size_t>(sqlite3_column_bytes(statement, c))));
          break;
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  return rows;
}

// --- Comparing rows ---------------------------------------------------------------

Rows Sorted(Rows rows) {
  // The comparison is lexicographic by VarCompare, and a row that is a prefix of another sorts
  // first. The stable sort keeps equal rows in their input order.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
      const int c = data::VarCompare(a[i], b[i]);
      if (c != 0) return c < 0;
    }
    return a.size() < b.size();
  });
  return rows;
}

namespace {

bool SameValue(const data::Variant& a, const data::Variant& b) {
  if (a.IsClear() || b.IsClear()) return a.IsClear() && b.IsClear();
  if (a.IsNumeric() && b.IsNumeric() &&
      (a.Type() == data::VarType::Double || b.Type() == data::VarType::Double)) {
    const double x = a.AsFloat(), y = b.AsFloat();
    return std::fabs(x - y) <= 1e-9 * std::max({std::fabs(x), std::fabs(y), 1e-3});
  }
  return data::VarCompare(a, b) == 0 && a.IsNumeric() == b.IsNumeric();
}

}  // namespace

// Strings are quoted, doubles go through PlainNumber and other values through AsString, so the
// string '1' and the number 1 print differently.
std::string ShowRow(const Row& row) {
  std::ostringstream out;
  out << "(";
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i) out << ", ";
    if (row[i].IsClear())
      out << "NULL";
    else if (row[i].Type() == data::VarType::String)
      out << "'" << row[i].AsString() << "'";
    else if (row[i].Type() == data::VarType::Double)
      out << PlainNumber(row[i].AsFloat());
    else
      out << row[i].AsString();
  }
  return out.str() + ")";
}

// A size mismatch is reported, but the common rows are still compared; only the first differing
// row is shown.
void ExpectSameRows(const Rows& ours, const Rows& expected, const std::string& context) {
  EXPECT_EQ(ours.size(), expected.size()) << context;
  for (std::size_t r = 0; r < std::min(ours.size(), expected.size()); ++r) {
    bool same = ours[r].size() == expected[r].size();
    for (std::size_t c = 0; same && c < ours[r].size(); ++c)
      same = SameValue(ours[r][c], expected[r][c]);
    if (!same) {
      ADD_FAILURE() << context << "\n row " << r << ": ours " << ShowRow(ours[r]) << ", expected "
                    << ShowRow(expected[r]);
      return;
    }
  }
}

}  // namespace zl::sql::test

// gtest finds this overload in Variant's namespace; a value prints as a one-value row, for example
// (NULL).
void zl::data::PrintTo(const Variant& value, std::ostream* out) {
  *out << zl::sql::test::ShowRow({value});
}

namespace zl::sql::test {

// The state advances by a fixed constant, and the result is mixed by xor-shift and multiply steps,
// so equal seeds give equal sequences.
std::uint64_t Random::Next() {
  std::uint64_t x = (state_ += 0x9E3779B97F4A7C15ull);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace zl::sql::test
