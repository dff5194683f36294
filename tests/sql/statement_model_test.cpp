// The statement model: lists and items, ownership of resolvers and objects,
// aggregate maintenance, cast lengths and default table aliases.
#include "sql/statement_model.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/exceptions.h"
#include "resolver_support.h"
#include "test_support.h"

namespace zl::sql::test {
namespace {

template <class List>
class ModelList : public ::testing::Test {};

using ModelLists = ::testing::Types<TColumnList, TTableList, TOrderByList, TUpdateList,
                                    TWhereOptimizeList, TCreateTableList, TInsertList>;
TYPED_TEST_SUITE(ModelList, ModelLists);

// Each list type must hand out items owned by the list from Add, index them in insertion order,
// and throw data::EListError for any negative or past-the-end index, including on an empty or just
// cleared list.
TYPED_TEST(ModelList, AddAccessAndClear) {
  TypeParam list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(list[0], data::EListError);
  auto& first = list.Add();
  auto& second = list.Add();
  EXPECT_EQ(first.Owner(), &list);
  EXPECT_EQ(second.Owner(), &list);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(&list[0], &first);
  EXPECT_EQ(&list[1], &second);
  EXPECT_THROW(list[2], data::EListError);
  EXPECT_THROW(list[-1], data::EListError);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(list[0], data::EListError);
}

// These enumerator values are fixed here, so reordering or inserting into either enumeration fails
// this test.
TEST(StatementModel, KindsAndOperators) {
  EXPECT_EQ(skSelect, 0);
  EXPECT_EQ(skInsert, 3);
  EXPECT_EQ(skUnion, 4);
  EXPECT_EQ(skCreateIndex, 7);
  EXPECT_EQ(skReindex, 12);
  EXPECT_EQ(ropBETWEEN, 0);
  EXPECT_EQ(ropNEQ, 5);
}

TEST(StatementModel, NewItems) {
  TColumnList columns;
  TColumnItem& column = columns.Add();
  EXPECT_FALSE(column.CaptionGiven);
  EXPECT_TRUE(column.AutoFree);
  EXPECT_FALSE(column.Temporary);
  EXPECT_EQ(column.Resolver(), nullptr);
  EXPECT_EQ(column.CastType, 0);
  // A new column's cast length is 1, the smallest length that SetCastLen accepts (see CastLength),
  // even though CastType is 0.
  EXPECT_EQ(column.CastLen(), 1);
  EXPECT_EQ(column.Aggregates.Count(), 0);

  TTableList tables;
  TTableItem& table = tables.Add();
  // A new table item starts with SubqueryNumber -1, not 0.
  EXPECT_EQ(table.SubqueryNumber, -1);
  EXPECT_EQ(table.DataSet, nullptr);
  EXPECT_FALSE(table.IsQuoted);

  // ORDER BY name: index -1 and the name; ORDER BY 2: index 1, no name.
  TOrderByList order;
  TOrderByItem& by_name = order.Add();
  EXPECT_EQ(by_name.ColIndex, -1);
  EXPECT_EQ(by_name.ColName, "");
  EXPECT_FALSE(by_name.Desc);

  TWhereOptimizeList where;
  TWhereOptimizeItem& condition = where.Add();
  EXPECT_EQ(condition.DataSet, nullptr);
  EXPECT_EQ(condition.RelOperator, ropBETWEEN);
  EXPECT_FALSE(condition.CanOptimize);

  TCreateTableList creates;
  EXPECT_EQ(creates.Add().Fields.Count(), 0);
  TUpdateList updates;
  EXPECT_EQ(updates.Add().Resolver, nullptr);
}

TEST(StatementModel, CreateFields) {
  TCreateTableList creates;
  TCreateTableItem& create = creates.Add();
  TCreateFields& fields = create.Fields;
  // The argument order follows from the checks below: name, type, MustDrop, BlobType, Size, Scale,
  // Precision. So price has Scale 2 and Precision 10, and memo has MustDrop, BlobType 3 and Size
  // 7.
  TCreateField& price = fields.Add("price", 351, false, 0, 0, 2, 10);
  TCreateField& memo = fields.Add("memo", 360, true, 3, 7, 0, 0);
  EXPECT_EQ(price.Owner(), &fields);
  EXPECT_EQ(fields.Count(), 2);
  // Unlike the lists' operator[], Get returns nullptr out of range rather than throwing.
  EXPECT_EQ(fields.Get(1), &memo);
  EXPECT_EQ(fields.Get(2), nullptr);
  EXPECT_EQ(fields.Get(-1), nullptr);
  EXPECT_EQ(price.FieldName, "price");
  EXPECT_EQ(price.FieldType, 351);
  EXPECT_FALSE(price.MustDrop);
  EXPECT_EQ(price.Scale, 2);
  EXPECT_EQ(price.Precision, 10);
  EXPECT_EQ(memo.MustDrop, true);
  EXPECT_EQ(memo.BlobType, 3);
  EXPECT_EQ(memo.Size, 7);
  fields.Clear();
  EXPECT_EQ(fields.Count(), 0);
  EXPECT_EQ(fields.Get(0), nullptr);
}

// A counted object for a column to own.
class CountedObject : public TOwnedObject {
 public:
  // The counter must outlive the object, because the destructor increments it.
  explicit CountedObject(int* freed) : freed_(freed) {}
  ~CountedObject() override { ++*freed_; }

 private:
  int* freed_;
};

// Clearing and destroying lists frees every owned resolver and object.
TEST(StatementModel, ListsFreeWhatTheyOwn) {
  // Each freed resolver from MakeResolver(&freed) and each destroyed CountedObject adds one. The
  // running totals are 3 (resolver and two objects), 4, 6 (the null entry adds nothing), 8, and
  // finally 8 plus the five left to the destructors, which is 13.
  int freed = 0;
  {
    TColumnList columns;
    TColumnItem& column = columns.Add();
    TExprParserPtr resolver = MakeResolver(&freed);
    resolver->ParseExpression("2 * (3 + 4)");  // a resolver holding a tree
    // SetResolver takes a raw pointer, so release hands the resolver to the column, which frees it
    // because AutoFree is set by default.
    column.SetResolver(resolver.release());
    column.OwnedObjects.push_back(std::make_unique<CountedObject>(&freed));
    column.OwnedObjects.push_back(std::make_unique<CountedObject>(&freed));
    // Accumulator entries are not counted objects; they only check that clearing a column with
    // aggregates also works.
    column.Aggregates.Add().Accumulators.SetValue(1, data::Variant(1.5));
    columns.Clear();
    EXPECT_EQ(freed, 3);

    TUpdateList updates;
    updates.Add().Resolver = MakeResolver(&freed);
    updates.Add();  // no resolver
    updates.Clear();
    EXPECT_EQ(freed, 4);

    TInsertList inserts;
    TInsertItem& insert = inserts.Add();
    insert.ResolverList.push_back(MakeResolver(&freed));
    insert.ResolverList.push_back(nullptr);  // a NULL value has none
    insert.ResolverList.push_back(MakeResolver(&freed));
    inserts.Clear();
    EXPECT_EQ(freed, 6);

    TUserDefinedRange range;
    range.StartResolvers.push_back(MakeResolver(&freed));
    range.EndResolvers.push_back(MakeResolver(&freed));
    range.ClearResolvers();
    EXPECT_EQ(freed, 8);
    EXPECT_TRUE(range.StartResolvers.empty() && range.EndResolvers.empty());

    // Left for the destructors.
    columns.Add().SetResolver(MakeResolver(&freed).release());
    columns.Add().OwnedObjects.push_back(std::make_unique<CountedObject>(&freed));
    updates.Add().Resolver = MakeResolver(&freed);
    inserts.Add().ResolverList.push_back(MakeResolver(&freed));
    range.StartResolvers.push_back(MakeResolver(&freed));
  }
  EXPECT_EQ(freed, 13);
}

// A column frees its resolver only while AutoFree is set; otherwise the
// resolver belongs to someone else and outlives the column.
TEST(StatementModel, AutoFree) {
  // Only the resolvers from MakeResolver add to freed, so each step shows which resolver was
  // destroyed.
  int freed = 0;
  TExprParserPtr kept = MakeResolver(&freed);
  TColumnList columns;
  TColumnItem& owning = columns.Add();
  owning.SetResolver(MakeResolver(&freed).release());
  TColumnItem& borrowing = columns.Add();
  borrowing.AutoFree = false;
  borrowing.SetResolver(kept.get());

  // Replacing a resolver frees the old one only when the column owns it.
  owning.SetResolver(MakeResolver(&freed).release());
  // The column's first resolver was freed when it was replaced.
  EXPECT_EQ(freed, 1);
  // Setting the current resolver again must not free it, or the column would keep a dangling
  // pointer.
  owning.SetResolver(owning.Resolver());  // the same one again: kept
  EXPECT_EQ(freed, 1);
  borrowing.SetResolver(nullptr);
  borrowing.SetResolver(kept.get());
  EXPECT_EQ(freed, 1);

  columns.Clear();
  // Clear frees only the owning column's current resolver; the borrowed one is untouched.
  EXPECT_EQ(freed, 2);
  kept->ParseExpression("1 + 2");  // the borrowed resolver still works
  EXPECT_EQ(kept->Expression()->AsInteger(), 3);
  kept.reset();
  // Only resetting the outside owner frees the borrowed resolver.
  EXPECT_EQ(freed, 3);
}

// Delete removes one item, frees its resolver and shifts the later items down.
TEST(StatementModel, ColumnListDelete) {
  int freed = 0;
  TColumnList columns;
  for (const char* text : {"a", "b", "c"}) {
    TColumnItem& column = columns.Add();
    column.ColumnExpr = text;
    column.SetResolver(MakeResolver(&freed).release());
  }
  columns.Delete(1);
  EXPECT_EQ(freed, 1);
  ASSERT_EQ(columns.Count(), 2);
  EXPECT_EQ(columns[0].ColumnExpr, "a");
  EXPECT_EQ(columns[1].ColumnExpr, "c");
  // After the delete only indexes 0 and 1 are valid; a failing Delete throws and leaves the count
  // unchanged.
  EXPECT_THROW(columns.Delete(2), data::EListError);
  EXPECT_THROW(columns.Delete(-1), data::EListError);
  EXPECT_EQ(columns.Count(), 2);
}

// Three columns with two aggregates each; the accumulators of records 1..5
// carry values that name their column, aggregate and record, and record 4
// has none (a sparse gap).
class AggregateColumns : public ::testing::Test {
 protected:
  // Each store gets records 1, 2, 3 and 5, with the value Tag, the sum of squares Tag + 0.5 and
  // the value count Tag * 2. All three are checked, so a step that moves only some of them is
  // caught.
  void SetUp() override {
    for (int c = 0; c < 3; ++c) {
      TColumnItem& column = columns_.Add();
      for (int a = 0; a < 2; ++a) {
        TAggSparseList& store = column.Aggregates.Add().Accumulators;
        for (int recno = 1; recno <= 5; ++recno) {
          if (recno == 4) continue;
          store.SetValue(recno, data::Variant(Tag(c, a, recno)));
          store.SetSumOfSquares(recno, Tag(c, a, recno) + 0.5);
          store.SetValueCount(recno, Tag(c, a, recno) * 2);
        }
      }
    }
  }

  // For example, column 2, aggregate 1, record 3 gives 213; tags stay distinct while the record
  // and aggregate numbers stay below 10.
  static int Tag(int column, int aggregate, int recno) {
    return column * 100 + aggregate * 10 + recno;
  }

  // Checks every store: record n must hold the entry first made for record
  // old[n - 1] (0: no entry), and nothing after the last.
  void Expect(const std::vector<int>& old) {
    // For example, {1, 3, 0, 5} means record 1 keeps its own entry, record 2 holds old record 3,
    // record 3 is empty and record 4 holds old record 5. The loop runs one past the vector, so
    // record 5 must be empty.
    for (int c = 0; c < 3; ++c) {
      for (int a = 0; a < 2; ++a) {
        const TAggSparseList& store = columns_[c].Aggregates.GetItem(a).Accumulators;
        for (std::size_t k = 0; k <= old.size(); ++k) {
          auto recno = static_cast<std::int32_t>(k + 1);
          int from = k < old.size() ? old[k] : 0;
          SCOPED_TRACE(testing::Message()
                       << "column " << c << " aggregate " << a << " record " << recno);
          // ASSERT rather than EXPECT, so a missing entry skips the value reads for that record.
          ASSERT_EQ(store.Exists(recno), from != 0);
          if (from == 0) continue;
          EXPECT_EQ(store.GetValue(recno).AsInteger(), Tag(c, a, from));
          EXPECT_EQ(store.GetSumOfSquares(recno), Tag(c, a, from) + 0.5);
          EXPECT_EQ(store.GetValueCount(recno), Tag(c, a, from) * 2);
        }
        EXPECT_FALSE(store.Exists(0));
      }
    }
  }

  TColumnList columns_;
};

TEST_F(AggregateColumns, DeleteAggregate) {
  // Removing record 2 from every store renumbers the later records down: old 3 becomes 2, the gap
  // at 4 becomes 3, and old 5 becomes 4.
  columns_.DeleteAggregate(2);
  Expect({1, 3, 0, 5});
  // Record 4 now holds old record 5, so deleting it leaves {1, 3, 0}.
  columns_.DeleteAggregate(4);  // the last record
  Expect({1, 3, 0});
  columns_.DeleteAggregate(9);  // no such record: nothing moves
  Expect({1, 3, 0});
}

TEST_F(AggregateColumns, ReorderAggregates) {
  // New record n takes current record order[n - 1], and old record 4 was empty, so new record 2 is
  // empty.
  columns_.ReorderAggregates({5, 4, 1, 3, 2});
  Expect({5, 0, 1, 3, 2});
  // A shorter order drops the records it does not list.
  columns_.ReorderAggregates({4, 1});
  // This applies to the current {5, 0, 1, 3, 2}: new record 1 is current record 4 (old 3), and new
  // record 2 is current record 1 (old 5).
  Expect({3, 5});
  columns_.ReorderAggregates({});
  Expect({});
}

// Lengths 1 to 65535 are accepted. Any other length throws EListError with this message and keeps
// the last accepted length, 10.
TEST(StatementModel, CastLength) {
  TColumnList columns;
  TColumnItem& column = columns.Add();
  for (int length : {1, 65535, 10}) {
    column.SetCastLen(length);
    EXPECT_EQ(column.CastLen(), length);
  }
  for (int length : {0, -1, 65536, 70000}) {
    try {
      column.SetCastLen(length);
      ADD_FAILURE() << length;
    } catch (const data::EListError& e) {
      EXPECT_EQ(e.Message(), "CAST: length out of range");
    }
    EXPECT_EQ(column.CastLen(), 10) << length;
  }
}

// Quoted names lose any directory (after either slash kind or a drive colon) and only their last
// extension, keeping the case and a leading dot. Dots in directories are ignored, and a trailing
// dot is removed. Unquoted names come back unchanged.
TEST(StatementModel, DefaultTableAlias) {
  struct Case {
    const char* name;
    bool quoted;
    const char* alias;
  };
  const Case cases[] = {
      {"c:\\data\\orders.dbf", true, "orders"},
      {"data/my.orders.dbf", true, "my.orders"},
      {"orders", true, "orders"},
      {"c:orders.dbf", true, "orders"},
      {"\\\\server\\share/sub\\Orders.DBF", true, "Orders"},
      {"../data/.orders", true, ".orders"},
      {"data.dir/orders", true, "orders"},
      {"orders.", true, "orders"},
      {"[my table]", false, "[my table]"},
      {"t.dbf", false, "t.dbf"},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultTableAlias(c.name, c.quoted), c.alias) << c.name;
}

}  // namespace
}  // namespace zl::sql::test
