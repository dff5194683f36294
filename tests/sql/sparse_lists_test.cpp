// Sparse arrays and lists, the aggregate stores and lists, and ParamsAsFields.
#include "sql/sparse_lists.h"

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/data/exceptions.h"
#include "sql/sql_helpers.h"
#include "test_support.h"

namespace zl::sql::test {
namespace {

using List = TSparseList<int>;

// Values stored in the lists under test: value v is the address of pool[v],
// 0 stands for "absent".
int pool[100001];
// P and V are inverses over 0..100000. P(7) is &pool[7] and V of that pointer is 7, while P(0) is
// nullptr and V(nullptr) is 0, so an absent entry reads as value 0. A value above 100000 would
// point outside pool, which is why the random test draws its values in 1..100000.
int* P(int v) { return v == 0 ? nullptr : &pool[v]; }
int V(const int* p) { return p == nullptr ? 0 : static_cast<int>(p - pool); }

// The present entries of a list, in the order ForAll gives them.
std::vector<std::pair<std::int32_t, int>> Contents(const List& list) {
  std::vector<std::pair<std::int32_t, int>> out;
  // The callback returns 0 to keep the walk going, since a nonzero result stops ForAll early.
  // Entries arrive in ascending index order, so the vector compares directly with a sorted
  // expected list.
  list.ForAll([&](std::int32_t index, int* value) {
    out.emplace_back(index, V(value));
    return 0;
  });
  return out;
}

// One step of a scenario: a write, a removal, or a read with the value it
// must give (0: absent).
struct Op {
  // Put writes P(value) and Nil writes nullptr at index. Del calls Delete, which moves the later
  // entries down by one, Clr empties the list, and Get compares the read value with value. Fields
  // left out of a brace initializer stay 0, so {Op::Clr} carries an unused index 0 and {Op::Nil,
  // 40} carries value 0.
  enum Kind { Put, Nil, Del, Clr, Get } kind;
  std::int32_t index = 0;
  int value = 0;
};

// Puts value i + 1 at each index i of [first, last].
std::vector<Op> Fill(std::int32_t first, std::int32_t last) {
  std::vector<Op> ops;
  // Each value is one more than its index, so no value is 0, which would read as absent: Fill(0,
  // 9) puts 1..10 at 0..9.
  for (std::int32_t i = first; i <= last; ++i) ops.push_back({Op::Put, i, i + 1});
  return ops;
}

// Takes the base list by value and appends the extra steps, so a case can start from Fill and add
// a few operations inline.
std::vector<Op> Then(std::vector<Op> ops, std::initializer_list<Op> more) {
  ops.insert(ops.end(), more);
  return ops;
}

TEST(SparseList, Scenarios) {
  constexpr std::int32_t kMax = 2147483647;
  struct Case {
    const char* name;
    SparseQuantum quantum;
    std::vector<Op> ops;
    std::vector<std::pair<std::int32_t, int>> contents;
    // After puts and nils Count is high_bound + 1 (a put at 2 and at 40, then nil at 40, gives 3
    // and 2), and it is 0 with -1 when empty. A Delete, though, only lowers Count by one, so
    // putting at 0 and 5 and deleting 5 leaves Count 5 with high_bound 0. Count is 64-bit because
    // a put at 2^31-1 makes it 2^31.
    std::int64_t count;
    std::int32_t high_bound;
  };
  // In the 2^31-1 case Del 0 lies inside the count 2^31, so the entry moves to kMax - 1 and Count
  // becomes kMax. In the case below the first entry, a put at 3 gives count 4, and Del 0 moves it
  // to 2 with count 3. Del -1 and Del 3 then fall outside [0, 3) and change nothing.
  const Case cases[] = {
      {"delete 3 of 0..9 moves 4..9 to 3..8",
       SparseQuantum::Small,
       Then(Fill(0, 9), {{Op::Del, 3}}),
       {{0, 1}, {1, 2}, {2, 3}, {3, 5}, {4, 6}, {5, 7}, {6, 8}, {7, 9}, {8, 10}},
       9,
       8},
      {"nil at the highest index lowers the high bound to the next entry",
       SparseQuantum::Small,
       {{Op::Put, 2, 7}, {Op::Put, 40, 8}, {Op::Get, 40, 8}, {Op::Nil, 40}, {Op::Get, 40, 0}},
       {{2, 7}},
       3,
       2},
      {"nil at the only entry empties the list",
       SparseQuantum::Large,
       {{Op::Put, 300, 1}, {Op::Nil, 300}},
       {},
       0,
       -1},
      {"nil at an absent index changes nothing",
       SparseQuantum::Small,
       {{Op::Put, 1, 1}, {Op::Nil, 100}, {Op::Nil, 2}},
       {{1, 1}},
       2,
       1},
      {"index 100000 (small)",
       SparseQuantum::Small,
       {{Op::Put, 100000, 5}, {Op::Get, 100000, 5}, {Op::Get, 99999, 0}},
       {{100000, 5}},
       100001,
       100000},
      {"index 1048576 (small) beyond 65535 sections",
       SparseQuantum::Small,
       {{Op::Put, 1048576, 6}, {Op::Put, 3, 2}, {Op::Get, 1048576, 6}},
       {{3, 2}, {1048576, 6}},
       1048577,
       1048576},
      {"index 16777216 (large) beyond 65535 sections",
       SparseQuantum::Large,
       {{Op::Put, 16777216, 6}, {Op::Get, 16777216, 6}, {Op::Get, 16777215, 0}},
       {{16777216, 6}},
       16777217,
       16777216},
      {"the highest index 2^31-1 (large)",
       SparseQuantum::Large,
       {{Op::Put, kMax, 9}, {Op::Get, kMax, 9}, {Op::Del, 0}, {Op::Get, kMax - 1, 9}},
       {{kMax - 1, 9}},
       kMax,
       kMax - 1},
      {"a read after a put is never the cached one",
       SparseQuantum::Small,
       {{Op::Get, 5, 0}, {Op::Put, 5, 1}, {Op::Get, 5, 1}, {Op::Put, 5, 2}, {Op::Get, 5, 2}},
       {{5, 2}},
       6,
       5},
      {"a read after a removal is never the cached one",
       SparseQuantum::Small,
       {{Op::Put, 5, 1}, {Op::Get, 5, 1}, {Op::Nil, 5}, {Op::Get, 5, 0}},
       {},
       0,
       -1},
      {"a read after a delete sees the moved entry",
       SparseQuantum::Large,
       {{Op::Put, 5, 1},
        {Op::Put, 6, 2},
        {Op::Get, 5, 1},
        {Op::Get, 6, 2},
        {Op::Del, 5},
        {Op::Get, 6, 0},
        {Op::Get, 5, 2}},
       {{5, 2}},
       6,
       5},
      {"a read after a clear finds nothing",
       SparseQuantum::Small,
       {{Op::Put, 5, 1}, {Op::Get, 5, 1}, {Op::Clr}, {Op::Get, 5, 0}},
       {},
       0,
       -1},
      {"a delete moves entries across sections",
       SparseQuantum::Small,
       {{Op::Put, 15, 1}, {Op::Put, 16, 2}, {Op::Put, 40, 3}, {Op::Del, 3}},
       {{14, 1}, {15, 2}, {39, 3}},
       40,
       39},
      {"a delete moves an entry into a section never written",
       SparseQuantum::Small,
       {{Op::Put, 0, 1}, {Op::Put, 32, 2}, {Op::Del, 0}, {Op::Get, 31, 2}},
       {{31, 2}},
       32,
       31},
      {"deleting the highest entry lowers the count by one only",
       SparseQuantum::Small,
       {{Op::Put, 0, 1}, {Op::Put, 5, 2}, {Op::Del, 5}},
       {{0, 1}},
       5,
       0},
      {"a delete below the first entry and outside the count",
       SparseQuantum::Small,
       {{Op::Put, 3, 1}, {Op::Del, 0}, {Op::Del, -1}, {Op::Del, 3}, {Op::Get, 2, 1}},
       {{2, 1}},
       3,
       2},
      {"a put after a clear starts again",
       SparseQuantum::Large,
       {{Op::Put, 1000, 1}, {Op::Clr}, {Op::Put, 2, 4}},
       {{2, 4}},
       3,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh list per case, so nothing carries between cases. The Get steps check the list during
    // the scenario, and the three checks after the loop check its end state.
    List list(c.quantum);
    for (const Op& op : c.ops) {
      switch (op.kind) {
        case Op::Put:
          list.Put(op.index, P(op.value));
          break;
        case Op::Nil:
          list.Put(op.index, nullptr);
          break;
        case Op::Del:
          list.Delete(op.index);
          break;
        case Op::Clr:
          list.Clear();
          break;
        case Op::Get:
          // V turns the pointer back into the value, 0 when absent, and the index is printed so a
          // failure names the read.
          EXPECT_EQ(V(list.Get(op.index)), op.value) << "Get(" << op.index << ")";
          break;
      }
    }
    EXPECT_EQ(Contents(list), c.contents);
    EXPECT_EQ(list.Count(), c.count);
    EXPECT_EQ(list.HighBound(), c.high_bound);
  }
}

// The section table's size is the array's own; the scenarios above run on a
// list, so the sizes are checked on the array with the same writes.
TEST(SparsePointerArray, SectionTable) {
  struct Case {
    SparseQuantum quantum;
    std::int32_t index;
    std::size_t sections;
  };
  // The expected counts fit sections of 16 indexes for Small and 256 for Large, with the table
  // reaching just the section of the highest index. 100000 / 16 = 6250 gives 6251 sections,
  // 1048576 / 16 and 16777216 / 256 both give 65536 and so 65537, and 2147483647 / 256 = 8388607
  // gives 8388608.
  const Case cases[] = {
      {SparseQuantum::Small, 15, 1},           {SparseQuantum::Small, 16, 2},
      {SparseQuantum::Small, 100000, 6251},    {SparseQuantum::Large, 255, 1},
      {SparseQuantum::Large, 256, 2},          {SparseQuantum::Small, 1048576, 65537},
      {SparseQuantum::Large, 16777216, 65537}, {SparseQuantum::Large, 2147483647, 8388608}};
  for (const Case& c : cases) {
    TSparsePointerArray<int> array(c.quantum);
    // A single put builds the table up to its section. The neighbouring index - 1 must still read
    // nullptr, and HighBound must be the put index.
    array.PutAt(c.index, P(1));
    EXPECT_EQ(array.SectionCount(), c.sections) << c.index;
    EXPECT_EQ(V(array.GetAt(c.index)), 1) << c.index;
    EXPECT_EQ(array.GetAt(c.index - 1), nullptr) << c.index;
    EXPECT_EQ(array.HighBound(), c.index);
  }
}

TEST(SparsePointerArray, NegativeIndexes) {
  TSparsePointerArray<int> array(SparseQuantum::Small);
  array.PutAt(0, P(1));
  // On the array a read below 0, down to the lowest int32, gives nullptr rather than an error.
  EXPECT_EQ(array.GetAt(-1), nullptr);
  EXPECT_EQ(array.GetAt(-2147483647 - 1), nullptr);
  try {
    array.PutAt(-1, P(2));
    FAIL() << "no error";
  } catch (const data::EListError& e) {
    EXPECT_EQ(e.Message(), "List Index Error!");
  }
  // A negative write is refused even when the value is nullptr, and the failed writes leave
  // HighBound at the one entry, 0.
  EXPECT_THROW(array.PutAt(-1, nullptr), data::EListError);
  EXPECT_EQ(array.HighBound(), 0);

  // The list's Get throws on -1 where the array's GetAt returns nullptr, and a refused Put leaves
  // Count at 0.
  List list(SparseQuantum::Large);
  EXPECT_THROW(list.Get(-1), data::EListError);
  EXPECT_THROW(list.Put(-1, P(1)), data::EListError);
  EXPECT_EQ(list.Count(), 0);
}

TEST(SparsePointerArray, ForAllOrderAndEarlyStop) {
  TSparsePointerArray<int> array(SparseQuantum::Small);
  // Put out of order so the walk must sort them: 3 in the first Small section, 16 and 17 together
  // in the next, and 70000 far out past empty sections. index % 1000 + 1 keeps every value inside
  // pool, with 70000 giving 1.
  for (std::int32_t index : {500, 3, 17, 16, 70000}) array.PutAt(index, P(index % 1000 + 1));
  std::vector<std::int32_t> seen;
  EXPECT_EQ(array.ForAll([&](std::int32_t index, int*) {
    seen.push_back(index);
    return 0;
  }),
            0);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{3, 16, 17, 500, 70000}));

  seen.clear();
  EXPECT_EQ(array.ForAll([&](std::int32_t index, int*) {
    seen.push_back(index);
    // The walk stops at the first nonzero result and ForAll returns it, so 500 and 70000 are never
    // visited.
    return index == 17 ? 42 : 0;
  }),
            42);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{3, 16, 17}));
}

// The list against a plain map: 100,000 fixed-seed operations over both
// quanta. Indexes gather low (so deletes move many entries) with some far
// out (so sections are skipped).
TEST(SparseList, AgreesWithAMap) {
  for (SparseQuantum quantum : {SparseQuantum::Small, SparseQuantum::Large}) {
    SCOPED_TRACE(quantum == SparseQuantum::Small ? "small" : "large");
    // Each quantum restarts the generator with the same seed, so both run the same 100,000
    // operations.
    std::mt19937 random(20240521);
    List list(quantum);
    std::map<std::int32_t, int> model;
    // model_count follows the list's rule for Count. A put or nil sets it to the highest present
    // index + 1, a delete inside it lowers it by one, and a clear zeroes it.
    std::int64_t model_count = 0;
    auto high = [&] { return model.empty() ? -1 : model.rbegin()->first; };
    auto pick_index = [&]() -> std::int32_t {
      // 90% of indexes fall below 300, 9% below 2000 and 1% below 8000.
      std::uint32_t r = random() % 100;
      if (r < 90) return static_cast<std::int32_t>(random() % 300);
      if (r < 99) return static_cast<std::int32_t>(random() % 2000);
      return static_cast<std::int32_t>(random() % 8000);
    };
    for (int step = 0; step < 100000; ++step) {
      // r picks the operation: 0..349 put (35%), 350..499 nil (15%), 500..749 get (25%), 750..998
      // delete (24.9%), and 999 clear (0.1%).
      std::uint32_t r = random() % 1000;
      std::int32_t index = pick_index();
      if (r < 350) {  // put
        int value = static_cast<int>(random() % 100000) + 1;
        list.Put(index, P(value));
        model[index] = value;
        model_count = high() + 1;
      } else if (r < 500) {  // put nil
        list.Put(index, nullptr);
        model.erase(index);
        model_count = high() + 1;
      } else if (r < 750) {  // get
        auto at = model.find(index);
        ASSERT_EQ(V(list.Get(index)), at == model.end() ? 0 : at->second) << "step " << step;
      } else if (r < 999) {  // delete, mostly inside the count
        // For even r the index is redrawn in [0, model_count), so the delete shifts something. Odd
        // r keeps the drawn index, which may lie at or past the count, where the list must change
        // nothing and the model is left alone.
        if (model_count > 0 && r % 2 == 0)
          index = static_cast<std::int32_t>(random() % model_count);
        list.Delete(index);
        if (index < model_count) {
          model.erase(index);
          // Node handles move the later entries down without reallocating.
          for (auto it = model.upper_bound(index); it != model.end();) {
            auto node = model.extract(it++);
            --node.key();
            // Inserting before the hint stays ordered because the lowered key is still below the
            // next node's. The walk goes upward, so each key lands on the slot the previous node
            // just left, or on the erased index.
            model.insert(it, std::move(node));
          }
          --model_count;
        }
      } else {  // clear
        list.Clear();
        model.clear();
        model_count = 0;
      }
      // ASSERT stops the run at the first step where list and model part, and the step number is
      // printed.
      ASSERT_EQ(list.Count(), model_count) << "step " << step;
      ASSERT_EQ(list.HighBound(), high()) << "step " << step;
      // The contents, walked beside the map's.
      auto at = model.begin();
      int mismatch = list.ForAll([&](std::int32_t i, int* value) {
        // Returning 1 stops ForAll at the first entry not matched by the map at the same position.
        // The at == model.end() check after the walk catches a list that ended early.
        if (at == model.end() || at->first != i || at->second != V(value)) return 1;
        ++at;
        return 0;
      });
      ASSERT_TRUE(mismatch == 0 && at == model.end()) << "step " << step;
    }
  }
}

TEST(AggSparseList, EntriesAndDefaults) {
  TAggSparseList list(1000);
  EXPECT_FALSE(list.Exists(7));
  // An absent entry reads as Integer 0, sum of squares 0.0 and count 0, the same as a stored Null,
  // so Exists is the only way to tell absence apart.
  EXPECT_EQ(list.GetValue(7).Type(), data::VarType::Integer);
  EXPECT_EQ(list.GetValue(7).AsInteger(), 0);
  EXPECT_EQ(list.GetSumOfSquares(7), 0.0);
  EXPECT_EQ(list.GetValueCount(7), 0);
  EXPECT_FALSE(list.Exists(7)) << "reading makes no entry";

  // Each setter makes the entry with the other fields at their defaults.
  list.SetSumOfSquares(2, 2.5);
  // Setting one field creates the entry, as Exists now shows, with value and count left at their
  // defaults.
  EXPECT_TRUE(list.Exists(2));
  EXPECT_EQ(list.GetValue(2).AsInteger(), 0);
  EXPECT_EQ(list.GetValueCount(2), 0);
  list.SetValueCount(3, 4);
  EXPECT_EQ(list.GetSumOfSquares(3), 0.0);
  list.SetValue(3, data::Variant("abc"));
  EXPECT_EQ(list.GetValue(3).AsString(), "abc");
  EXPECT_EQ(list.GetValueCount(3), 4);

  // Null is stored as 0.
  list.SetValue(4, data::Variant::Null());
  EXPECT_TRUE(list.Exists(4));
  EXPECT_EQ(list.GetValue(4).Type(), data::VarType::Integer);
  EXPECT_EQ(list.GetValue(4).AsInteger(), 0);

  // Even the read-only Exists throws on a negative index.
  EXPECT_THROW(list.Exists(-1), data::EListError);
  EXPECT_THROW(list.SetValue(-1, data::Variant(1)), data::EListError);
}

TEST(AggSparseList, DeleteKeepsEntriesAligned) {
  for (int capacity : {10, 1000}) {
    TAggSparseList list(capacity);
    // Entries at 0, 3, ..., 297, each with value i and count i + 1.
    for (int i = 0; i < 300; i += 3) {
      list.SetValue(i, data::Variant(i));
      list.SetValueCount(i, i + 1);
    }
    list.Delete(3);  // the entry of record 3 goes, 6.. move to 5..
    list.Delete(1);  // an absent entry: 5.. move to 4..
    // Entry 0 is below both deletes and keeps its place. Its stored value 0 is told apart from
    // absence only by Exists.
    EXPECT_EQ(list.GetValue(0).AsInteger(), 0);
    EXPECT_TRUE(list.Exists(0));
    // After both deletes, an entry first put at i sits at i - 2 with its value and count, and the
    // slots between stay empty. 297 has moved to 295, so 297 is now empty.
    for (int i = 6; i < 300; i += 3) {
      EXPECT_EQ(list.GetValue(i - 2).AsInteger(), i) << capacity;
      EXPECT_EQ(list.GetValueCount(i - 2), i + 1) << capacity;
      EXPECT_FALSE(list.Exists(i - 1));
    }
    EXPECT_FALSE(list.Exists(297));
  }
}

TEST(AggregateList, AddAssignAndAccess) {
  TAggregateList list;
  // Add returns a reference to an item the list owns, and SourceColumn starts at -1.
  TAggregateItem& sum = list.Add();
  EXPECT_EQ(sum.Owner(), &list);
  EXPECT_EQ(sum.SourceColumn, -1);
  sum.ArgumentText = "\\f\"qty\"";
  sum.SourceColumn = 4;
  sum.Kind = akSUM;
  sum.Accumulators.SetValue(1, data::Variant(10));
  TAggregateItem& count = list.Add();
  count.ArgumentText = "0";
  count.Kind = akCOUNT;
  count.Distinct = true;
  EXPECT_EQ(list.Count(), 2);
  // GetItem returns the same object Add returned. Index 2 equals Count and throws, like -1.
  EXPECT_EQ(&list.GetItem(1), &count);
  EXPECT_THROW(list.GetItem(2), data::EListError);
  EXPECT_THROW(list.GetItem(-1), data::EListError);

  TAggregateList copy;
  copy.Add();
  // Assign replaces the copy's one item with two items owned by the copy. Text, column, kind and
  // Distinct carry over, but the accumulators stay empty.
  copy.Assign(list);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.GetItem(0).Owner(), &copy);
  EXPECT_EQ(copy.GetItem(0).ArgumentText, "\\f\"qty\"");
  EXPECT_EQ(copy.GetItem(0).SourceColumn, 4);
  EXPECT_EQ(copy.GetItem(0).Kind, akSUM);
  EXPECT_FALSE(copy.GetItem(0).Distinct);
  EXPECT_FALSE(copy.GetItem(0).Accumulators.Exists(1)) << "accumulators are not copied";
  EXPECT_EQ(copy.GetItem(1).Kind, akCOUNT);
  EXPECT_TRUE(copy.GetItem(1).Distinct);

  list.Assign(list);
  EXPECT_EQ(list.Count(), 2) << "assigning a list to itself keeps it";
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(ParamsAsFields, Names) {
  TParamsAsFields params;
  TParamsAsFieldsItem& a = params.Add();
  EXPECT_EQ(a.Owner(), &params);
  a.SetName("A");
  TParamsAsFieldsItem& lower = params.Add();
  lower.SetName("a");  // names are compared exactly
  EXPECT_EQ(params.FindItem("a"), &lower);
  EXPECT_EQ(params.FindItem("A"), &a);
  EXPECT_EQ(params.FindItem("b"), nullptr);

  // A name any item has, this one included, is refused and the old one kept.
  for (const char* name : {"A", "a"}) {
    try {
      // Both names throw ExQueryError, so even renaming an item to its current name fails, and
      // Name() afterwards shows the old name survived.
      lower.SetName(name);
      FAIL() << name;
    } catch (const ExQueryError& e) {
      EXPECT_EQ(e.Message(), "ParamsAsFields: duplicate name");
    }
    EXPECT_EQ(lower.Name(), "a");
  }

  // Deleting item A moves lower to position 0. Only index 0 remains, so Delete(1) and [1] throw
  // EListError.
  params.Delete(0);
  EXPECT_EQ(params.Count(), 1);
  EXPECT_EQ(&params[0], &lower);
  lower.SetName("A");  // free again once its item is gone
  EXPECT_THROW(params.Delete(1), data::EListError);
  EXPECT_THROW(params[1], data::EListError);
  params.Clear();
  EXPECT_EQ(params.Count(), 0);
}

TEST(ParamsAsFields, DisplayNameAndAssign) {
  TParamsAsFields params;
  TParamsAsFieldsItem& first = params.Add();
  // With neither name nor value the display name is the class name. Once either is set it is name
  // + " - " + value, and either side may be empty.
  EXPECT_EQ(first.GetDisplayName(), "TParamsAsFieldsItem");
  first.SetValue("CUSTOMER.NAME");
  EXPECT_EQ(first.GetDisplayName(), " - CUSTOMER.NAME");
  first.SetName("cust");
  EXPECT_EQ(first.GetDisplayName(), "cust - CUSTOMER.NAME");
  first.SetValue("");
  EXPECT_EQ(first.GetDisplayName(), "cust - ");

  TParamsAsFields other;
  TParamsAsFieldsItem& source = other.Add();
  source.SetName("id");
  source.SetValue("T.ID");
  TParamsAsFieldsItem& second = params.Add();
  // Assign copies name and value from an item of another collection. The duplicate check runs
  // against the target's collection, where "cust" (first) and "id" (second itself) already exist,
  // so both later calls throw and the name stays "id".
  second.Assign(source);
  EXPECT_EQ(second.Name(), "id");
  EXPECT_EQ(second.Value(), "T.ID");
  // The name goes through the duplicate check.
  EXPECT_THROW(second.Assign(first), ExQueryError);
  EXPECT_THROW(second.Assign(second), ExQueryError);
  EXPECT_EQ(second.Name(), "id");
  // Nothing but an item can be assigned to an item.
  static_assert(!std::is_invocable_v<decltype(&TParamsAsFieldsItem::Assign), TParamsAsFieldsItem&,
                                     const data::Variant&>);
}

}  // namespace
}  // namespace zl::sql::test
