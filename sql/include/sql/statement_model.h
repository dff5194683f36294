// The statement model: what the SQL parser's actions fill for the statement
// analyzer instead of a syntax tree. A statement kind, the SELECT columns, the
// FROM tables, ORDER BY and GROUP BY entries, UPDATE assignments, WHERE
// conditions that an index range or a filter can serve, CREATE TABLE and
// ALTER TABLE definitions and INSERT targets. Expressions are held as
// expression texts; the analyzer compiles them with resolvers (expression
// parsers) when it runs the statement.
//
// Every list owns its items; an item knows its list. Clearing or destroying a
// list frees its items with their owned resolvers and owned objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/strings.h"
#include "sql/sparse_lists.h"
#include "sql/sql_helpers.h"

namespace zl::sql {

// The kind of a parsed statement, stored by the parser and dispatched on by
// the analyzer.
enum TSqlStatementKind : std::int32_t {
  skSelect = 0,  // SELECT, also TRANSFORM ... PIVOT
  skUpdate = 1,
  skDelete = 2,
  skInsert = 3,
  skUnion = 4,  // SELECT ... UNION ...
  skCreateTable = 5,
  skAlterTable = 6,
  skCreateIndex = 7,  // CREATE [UNIQUE] INDEX
  skDropTable = 8,
  skDropIndex = 9,
  skPack = 10,
  skZap = 11,
  skReindex = 12,
};

// The comparison of a WHERE condition that an index range or a filter may
// serve; = is a BETWEEN with equal bounds.
enum TRelationalOperator : std::uint8_t {
  ropBETWEEN = 0,
  ropGT = 1,
  ropGE = 2,
  ropLT = 3,
  ropLE = 4,
  ropNEQ = 5,
};

// Base of the objects a column owns and frees with itself (the analyzers of
// the subqueries attached to the column).
class TOwnedObject {
 public:
  virtual ~TOwnedObject() = default;
};

// The message of a cast length outside 1..65535.
inline constexpr char kCastLengthError[] = "CAST: length out of range";

// The alias of a FROM table given without one: the name as written, or for a
// quoted name the file name without its directories (separated by '\' or
// '/', or a drive "c:") and without its last extension.
std::string DefaultTableAlias(std::string_view name, bool quoted);

class TColumnList;

// One SELECT column.
class TColumnItem {
 public:
  explicit TColumnItem(TColumnList* owner) : owner_(owner) {}
  TColumnItem(const TColumnItem&) = delete;
  TColumnItem& operator=(const TColumnItem&) = delete;
  // Frees the resolver while AutoFree is set.
  ~TColumnItem();

  TColumnList* Owner() const { return owner_; }

  // The column's expression text; aggregates appear in it as
  // "{Aggregate %d}", subqueries as "{Subquery %d}".
  std::string ColumnExpr;
  // The AS name, or the name the parser built.
  std::string Caption;
  // True when the caption came from AS.
  bool CaptionGiven = false;

  // The expression parser that compiles ColumnExpr, nullptr when none.
  TExprParser* Resolver() const { return resolver_; }
  // Sets the resolver; a different resolver held before is freed when
  // AutoFree is set.
  void SetResolver(TExprParser* resolver);
  // Set: the column frees its resolver (when destroyed or when the resolver
  // is replaced). Clear: someone else owns the resolver.
  bool AutoFree = true;

  // A hidden column (such as the one holding the HAVING condition): it is
  // computed but not shown in the result.
  bool Temporary = false;
  // Token code of the CAST target type, 0 for none.
  std::uint16_t CastType = 0;
  // The CAST length, 1..65535 (1 until set).
  int CastLen() const { return cast_len_; }
  // Any other length raises EListError "CAST: length out of range" and keeps
  // the old one.
  void SetCastLen(int length);

  // The column's aggregates, in the order of their placeholders.
  TAggregateList Aggregates;
  // Objects freed with the column.
  std::vector<std::unique_ptr<TOwnedObject>> OwnedObjects;

 private:
  TColumnList* owner_;
  TExprParser* resolver_ = nullptr;
  std::uint16_t cast_len_ = 1;
};

// The SELECT columns.
class TColumnList : public TOwningList<TColumnItem, TColumnList> {
 public:
  // Frees the column at an index and removes it; EListError outside the list.
  void Delete(int index) { DeleteItem(index); }
  // Removes the accumulator of one result record (by its record number) from
  // every aggregate of every column; later records' entries move down one.
  void DeleteAggregate(std::int32_t recno);
  // Rebuilds every aggregate's accumulators in a new record order:
  // old_recnos[k] is the old record number of the record that now has the
  // number k + 1. A record whose old number is not listed loses its entry.
  void ReorderAggregates(const std::vector<std::int32_t>& old_recnos);
};

class TTableList;

// One FROM table (also the target of UPDATE, DELETE, PACK, ZAP, REINDEX).
class TTableItem {
 public:
  explicit TTableItem(TTableList* owner) : owner_(owner) {}
  TTableList* Owner() const { return owner_; }

  // The name; a quoted file name without its quotes.
  std::string TableName;
  // The alias (see DefaultTableAlias when none is given).
  std::string Alias;
  // The dataset the name resolves to, filled by the analyzer.
  data::TDataSet* DataSet = nullptr;
  // True when the name was given in quotes.
  bool IsQuoted = false;
  // For a parenthesised subquery in FROM, the index of its analyzer among
  // the analyzer's subquery analyzers; -1 for a table.
  std::int32_t SubqueryNumber = -1;

 private:
  TTableList* owner_;
};

class TTableList : public TOwningList<TTableItem, TTableList> {};

class TOrderByList;

// One ORDER BY or GROUP BY entry.
class TOrderByItem {
 public:
  explicit TOrderByItem(TOrderByList* owner) : owner_(owner) {}
  TOrderByList* Owner() const { return owner_; }

  // The 0-based SELECT column when the entry is a column number, else -1.
  std::int32_t ColIndex = -1;
  // The column name when the entry is written as a name.
  std::string ColName;
  bool Desc = false;

 private:
  TOrderByList* owner_;
};

class TOrderByList : public TOwningList<TOrderByItem, TOrderByList> {};

class TUpdateList;

// One SET assignment of UPDATE.
class TUpdateItem {
 public:
  explicit TUpdateItem(TUpdateList* owner) : owner_(owner) {}
  TUpdateList* Owner() const { return owner_; }

  std::string ColName;
  // The value's expression text; empty clears the field.
  std::string ColExpr;
  // The value's resolver (owned), empty when none.
  TExprParserPtr Resolver;
  // The field of the target table that the check bound the name to.
  data::TField* Field = nullptr;

 private:
  TUpdateList* owner_;
};

class TUpdateList : public TOwningList<TUpdateItem, TUpdateList> {};

class TWhereOptimizeList;

// One WHERE condition on a field that an index range or a filter can serve.
class TWhereOptimizeItem {
 public:
  explicit TWhereOptimizeItem(TWhereOptimizeList* owner) : owner_(owner) {}
  TWhereOptimizeList* Owner() const { return owner_; }

  // The dataset the condition applies to; the parser leaves it empty, the
  // analyzer fills it.
  data::TDataSet* DataSet = nullptr;
  // The left operand as emitted, field-reference marks included.
  std::string FieldName;
  // The bounds, quotes removed (= gives two equal bounds).
  std::string RangeStart;
  std::string RangeEnd;
  // True for a bound written as a quoted text: what it holds is data, never
  // a parameter marker or the date wrapper that the lexer writes.
  bool StartQuoted = false;
  bool EndQuoted = false;
  TRelationalOperator RelOperator = ropBETWEEN;
  // Set by the analyzer when the condition can be served.
  bool CanOptimize = false;

 private:
  TWhereOptimizeList* owner_;
};

class TWhereOptimizeList : public TOwningList<TWhereOptimizeItem, TWhereOptimizeList> {
 public:
  void Delete(int index) { DeleteItem(index); }
};

class TCreateFields;

// One column of CREATE TABLE or ALTER TABLE.
class TCreateField {
 public:
  explicit TCreateField(TCreateFields* owner) : owner_(owner) {}
  TCreateFields* Owner() const { return owner_; }

  std::string FieldName;
  // Token code of the type keyword (345 CHAR .. 360 BLOB).
  std::int32_t FieldType = 0;
  // The first number of FLOAT(p) or NUMERIC(p, s).
  std::int32_t Precision = 0;
  // The second number of NUMERIC(p, s).
  std::int32_t Scale = 0;
  // n of CHAR(n).
  std::int32_t Size = 0;
  // 1 to 5 for BLOB(n).
  std::int32_t BlobType = 0;
  // In ALTER TABLE, true for DROP; false for ADD and in CREATE TABLE.
  bool MustDrop = false;

 private:
  TCreateFields* owner_;
};

// The columns of one CREATE TABLE or ALTER TABLE.
class TCreateFields {
 public:
  TCreateFields() = default;
  TCreateFields(const TCreateFields&) = delete;
  TCreateFields& operator=(const TCreateFields&) = delete;

  // Appends a column and returns it.
  TCreateField& Add(std::string name, std::int32_t field_type, bool drop, std::int32_t blob_type,
                    std::int32_t size, std::int32_t scale, std::int32_t precision);
  int Count() const { return static_cast<int>(fields_.size()); }
  // The column at an index, nullptr outside 0..Count()-1.
  TCreateField* Get(int index) const;
  void Clear() { fields_.clear(); }

 private:
  std::vector<std::unique_ptr<TCreateField>> fields_;
};

class TCreateTableList;

// One CREATE TABLE or ALTER TABLE.
class TCreateTableItem {
 public:
  explicit TCreateTableItem(TCreateTableList* owner) : owner_(owner) {}
  TCreateTableList* Owner() const { return owner_; }

  TCreateFields Fields;
  std::string TableName;
  // The field names of the primary key.
  data::TStringList PrimaryKey;
  std::int32_t NumFields = 0;

 private:
  TCreateTableList* owner_;
};

class TCreateTableList : public TOwningList<TCreateTableItem, TCreateTableList> {};

class TInsertList;

// One INSERT target.
class TInsertItem {
 public:
  explicit TInsertItem(TInsertList* owner) : owner_(owner) {}
  TInsertList* Owner() const { return owner_; }

  // The table name; a quoted name without its quotes.
  std::string TableName;
  bool IsQuoted = false;
  // The dataset the check bound the name to.
  data::TDataSet* DataSet = nullptr;
  data::TStringList FieldNames;
  // The value texts, one per field.
  data::TStringList ExprList;
  // The value resolvers, one per value text; an entry may be empty.
  std::vector<TExprParserPtr> ResolverList;

 private:
  TInsertList* owner_;
};

class TInsertList : public TOwningList<TInsertItem, TInsertList> {};

}  // namespace zl::sql
