// Navigation in tag order through the work areas and the index driver:
// walks forward and backward over deep trees, character, numeric, date and
// descending tags, Find (exact and partial), orders by number and name,
// natural order, Reindex, failed builds, the tables of another program, and
// a change by another process seen through SemaphoreChanged.
#include "storage/index_nav.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>

#include "index_test_support.h"
#include "platform/os/file.h"
#include "process_test_support.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/index.h"
#include "storage/index_driver.h"
#include "storage/index_semaphore.h"
#include "storage/mdx_format.h"
#include "storage/work_areas.h"
#include "storage/xexpr.h"
#include "work_areas_test_support.h"

namespace zl::storage {
namespace {

using test::LastErrorText;
using test::RawField;
using test::StartChild;
using test::Wait;
using test::WriteTable;
namespace fs = std::filesystem;

class IndexNavTest : public test::IndexTest {
 protected:
  static TIndexTag& Controlling() { return *CurrentIndexArea()->Tags[1]; }

  // Record numbers visited from the top to the end.
  static std::vector<int32_t> Forward() { return test::ForwardRecords(); }
  // Record numbers visited from the bottom to the beginning.
  static std::vector<int32_t> Backward() {
    std::vector<int32_t> seen;
    GoBottom();
    if (dEOF()) return seen;
    while (seen.size() <= static_cast<size_t>(RecCount())) {
      seen.push_back(RecNo());
      SKIP(-1);
      if (dBOF()) break;
    }
    return seen;
  }
  // The records the controlling tag covers, in the order its comparator
  // gives their keys (equal keys by record number).
  static std::vector<int32_t> ExpectedOrder() {
    TIndexTag& tag = Controlling();
    const size_t length = static_cast<size_t>(tag.KeyLength());
    std::vector<std::vector<uint8_t>> keys(static_cast<size_t>(RecCount()) + 1);
    std::vector<int32_t> records;
    for (int32_t r = 1; r <= RecCount(); ++r) {
      Dbf4RawGo(r);
      if (!SatisfiesFor(tag)) continue;
      keys[r].resize(length);
      CurrentRecordKey(tag, keys[r].data());
      records.push_back(r);
    }
    std::stable_sort(records.begin(), records.end(), [&](int32_t a, int32_t b) {
      return tag.Compare(keys[a].data(), keys[b].data(), static_cast<int>(length)) < 0;
    });
    return records;
  }
  // The controlling tag's keys of records, as bytes.
  static std::vector<std::string> KeysOf(const std::vector<int32_t>& records) {
    TIndexTag& tag = Controlling();
    std::vector<std::string> keys;
    std::string key(static_cast<size_t>(tag.KeyLength()), ' ');
    for (int32_t r : records) {
      Dbf4RawGo(r);
      CurrentRecordKey(tag, reinterpret_cast<uint8_t*>(key.data()));
      keys.push_back(key);
    }
    return keys;
  }
  static std::vector<int32_t> Reversed(std::vector<int32_t> v) {
    std::reverse(v.begin(), v.end());
    return v;
  }
  static TTagDescriptor Tag(const std::string& name, const std::string& key,
                            bool descending = false, const std::string& forText = "") {
    return test::MakeTag(name, key, forText, descending);
  }
};

// Name, number and a long code per record, in a scrambled order.
std::vector<std::vector<std::string>> ScrambledRows(int count) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < count; ++i) {
    const int v = (i * 7919) % count;
    rows.push_back(
        {"N" + std::to_string(v % 97), std::to_string(v - count / 2), "C" + std::to_string(v)});
  }
  return rows;
}

TEST_F(IndexNavTest, DeepTreesAreWalkedOnceForwardAndBackwardInEveryTag) {
  // A 100-byte key holds 9 keys a node: 3000 records make a tree of five
  // levels.
  const std::vector<RawField> fields = {{"NAME", 'C', 10}, {"NUM", 'N', 6}, {"CODE", 'C', 100}};
  WriteTable("t.dbf", fields, ScrambledRows(3000));
  ASSERT_TRUE(USE("t"));
  ASSERT_TRUE(
      MakeIndexAndOpen({Tag("CODE", "CODE"), Tag("NUM", "NUM"), Tag("NAMEDESC", "NAME", true),
                        Tag("EVEN", "NAME", false, "MOD(NUM,2)=0")}))
      << LastErrorText();
  for (int t = 1; t <= 4; ++t) {
    SCOPED_TRACE(t);
    Set_Order_To(t);
    ASSERT_EQ(CurrentOrder(), t);
    const std::vector<int32_t> expected = ExpectedOrder();
    EXPECT_EQ(Forward(), expected);
    EXPECT_EQ(Backward(), Reversed(expected));
    EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
  }
}

TEST_F(IndexNavTest, NextAndPriorSurviveOtherTagsUsingThePath) {
  // Area 2 has another tag of the same file, area 3 a tag of another file
  // whose pages bear the same numbers.
  WriteTable("t.dbf", test::ItemFields(), ScrambledRows(500));
  WriteTable("u.dbf", test::ItemFields(), ScrambledRows(300));
  ASSERT_TRUE(USE("t"));
  ASSERT_TRUE(MakeIndexAndOpen({Tag("CB", "CB"), Tag("NUM", "NUM")}));
  Set_Order_To(1);
  const std::vector<int32_t> expected = ExpectedOrder();
  Select(2);
  ASSERT_TRUE(USE("t ALIAS OTHER"));
  ASSERT_TRUE(SetIndexTo());
  Set_Order_To(2);
  Select(3);
  ASSERT_TRUE(USE("u"));
  ASSERT_TRUE(MakeIndexAndOpen({Tag("CB", "CB")}));
  Select(1);
  GoTop();
  std::vector<int32_t> seen;
  while (!dEOF()) {
    seen.push_back(RecNo());
    for (int other : {2, 3}) {
      Select(other);
      if (dEOF()) GoTop();
      SKIP(1);
    }
    Select(1);
    SKIP(1);
    if (seen.size() == 100) {
      SKIP(-1);
      SKIP(1);
    }
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
}

TEST_F(IndexNavTest, FindMatchesExactAndPartialKeysAndEndsPastTheLastKey) {
  WriteTable(
      "t.dbf", test::ItemFields(),
      {{"delta", "4"}, {"alpha", "1"}, {"alphabet", "-2"}, {"charlie", "3"}, {"bravo", "20"}});
  ASSERT_TRUE(USE("t"));
  ASSERT_TRUE(
      MakeIndexAndOpen({Tag("NAME", "NAME"), Tag("NUM", "NUM"), Tag("NAMED", "NAME", true)}));
  struct Case {
    int order;
    bool exact;
    std::string text;
    int32_t record;  // 0: not found
  };
  const Case cases[] = {
      {1, false, "alpha", 2},
      {1, false, "alphab", 3},
      {1, false, "b", 5},
      {1, true, "alpha", 2},
      {1, true, "alph", 0},
      {1, false, "zulu", 0},
      {1, false, "alpha     zz", 0},  // past the key length
      {1, false, "alpha     ", 2},
      {2, false, "20", 5},
      {2, false, "-2.00", 3},
      {2, false, "5", 0},
      {3, false, "alpha", 3},
      {3, false, "c", 4},
      {3, false, "a", 3},
      {3, false, "echo", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Set_Order_To(c.order);
    if (c.exact)
      SetExactOn();
    else
      SetExactOff();
    EXPECT_EQ(Find(c.text), c.record != 0);
    EXPECT_EQ(*IndexDriver().FoundFlag, c.record != 0);
    if (c.record != 0) {
      EXPECT_EQ(RecNo(), c.record);
    } else {
      EXPECT_TRUE(dEOF());
      EXPECT_EQ(RecNo(), 6);
    }
  }
  SetExactOff();
  Set_Order_To(0);
  EXPECT_THROW(Find("alpha"), EStorageError);
  EXPECT_EQ(Engine().LastError, 254);
}

TEST_F(IndexNavTest, FindEveryKeyOfADeepTag) {
  const std::vector<RawField> fields = {{"CODE", 'C', 60}};
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 1500; ++i) rows.push_back({"K" + std::to_string((i * 613) % 1500)});
  WriteTable("t.dbf", fields, rows);
  ASSERT_TRUE(USE("t"));
  ASSERT_TRUE(MakeIndexAndOpen({Tag("CODE", "CODE")}));
  SetExactOn();
  for (int i = 0; i < 1500; ++i) {
    ASSERT_TRUE(Find(rows[i][0])) << i;
    ASSERT_EQ(RecNo(), i + 1);
  }
  SetExactOff();
}

TEST_F(IndexNavTest, FindSkipsHiddenRecordsAndDateKeys) {
  const std::vector<RawField> fields = {{"NAME", 'C', 10}, {"DAY", 'D', 8}};
  WriteTable("t.dbf", fields,
             {{"a", "20240105"}, {"a", "20231231"}, {"b", "        "}, {"a", "20240105"}}, {1});
  ASSERT_TRUE(USE("t"));
  ASSERT_TRUE(MakeIndexAndOpen({Tag("NAME", "NAME"), Tag("DAY", "DAY")}));
  SetIgnoreDel(true);
  EXPECT_TRUE(Find("a"));
  EXPECT_EQ(RecNo(), 2);
  SetOrderToTag("day");
  EXPECT_TRUE(Find("01/05/24"));
  EXPECT_EQ(RecNo(), 4);
  EXPECT_EQ(Forward(), (std::vector<int32_t>{2, 4, 3}));
}

TEST_F(IndexNavTest, OrdersByNameNumberAndNaturalOrder) {
  WriteTable("t.dbf", test::ItemFields(), {{"b", "2"}, {"c", "1"}, {"a", "3"}});
  ASSERT_TRUE(USE("t"));
  ASSERT_TRUE(MakeIndexAndOpen({Tag("NAME", "NAME"), Tag("NUMBER", "NUM")}));
  EXPECT_EQ(CurrentOrder(), 1);
  EXPECT_EQ(Forward(), (std::vector<int32_t>{3, 1, 2}));
  SetOrderToTag(" number ");
  EXPECT_EQ(CurrentOrder(), 2);
  EXPECT_EQ(Forward(), (std::vector<int32_t>{2, 1, 3}));
  EXPECT_THROW(SetOrderToTag("NUM"), EStorageError);  // a prefix selects nothing
  EXPECT_EQ(Engine().LastError, 220);
  EXPECT_EQ(CurrentOrder(), 2);
  EXPECT_THROW(Set_Order_To(3), EStorageError);
  Set_Order_To(0);
  EXPECT_EQ(CurrentOrder(), 0);
  EXPECT_EQ(Forward(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Backward(), (std::vector<int32_t>{3, 2, 1}));
  // Moves in natural order leave the tags alone; setting the order again
  // puts the tag on the record reached.
  GO(3);
  SKIP(-1);
  Set_Order_To(1);
  EXPECT_EQ(RecNo(), 2);
  SKIP(1);
  EXPECT_TRUE(dEOF());
  GO(1);
  Set_Order_To(0);
  SKIP(1);
  Set_Order_To(1);
  SKIP(-1);
  EXPECT_EQ(RecNo(), 1);
  SKIP(-1);
  EXPECT_EQ(RecNo(), 3);
  // GO and LOCATE keep the tag on the record: SKIP goes on in tag order;
  // one step back from the end is the last key.
  Set_Order_To(1);
  GO(1);
  SKIP(1);
  EXPECT_EQ(RecNo(), 2);
  LOCATE("NAME", "a");
  EXPECT_EQ(RecNo(), 3);
  SKIP(1);
  EXPECT_EQ(RecNo(), 1);
  SKIP(2);
  EXPECT_TRUE(dEOF());
  SKIP(-1);
  EXPECT_EQ(RecNo(), 2);
  EXPECT_EQ(IndexDriver().KeyTextOfOrder()(), "c         ");
  EXPECT_EQ(IndexDriver().TagContext(2), " [tag: NUMBER]");
  Set_Order_To(0);
  EXPECT_EQ(IndexDriver().KeyTextOfOrder()(), "Rec:         2");
  EXPECT_EQ(IndexDriver().KeyTextOfTag(2)(), "    1");
  // A second index driver is refused.
  EXPECT_THROW(IndexInit(), EStorageError);
  EXPECT_EQ(Engine().LastError, 254);
}

TEST_F(IndexNavTest, ReindexKeepsTheControllingTag) {
  WriteTable("t.dbf", test::ItemFields(), {{"b", "2"}, {"c", "1"}, {"a", "3"}});
  ASSERT_TRUE(USE("t"));
  ASSERT_TRUE(MakeIndexAndOpen({Tag("NAME", "NAME"), Tag("NUMBER", "NUM", true)}));
  SetOrderToTag("NUMBER");
  ASSERT_TRUE(Reindex()) << LastErrorText();
  EXPECT_EQ(CurrentOrder(), 2);
  EXPECT_EQ(Forward(), (std::vector<int32_t>{3, 1, 2}));
}

TEST_F(IndexNavTest, EmptyTablesAndEmptyTags) {
  WriteTable("t.dbf", test::ItemFields(), {{"a", "1"}, {"b", "2"}});
  WriteTable("e.dbf", test::ItemFields(), {});
  ASSERT_TRUE(USE("t"));
  ASSERT_TRUE(MakeIndexAndOpen({Tag("NONE", "NAME", false, "NUM>5"), Tag("NAME", "NAME")}));
  EXPECT_TRUE(Forward().empty());
  EXPECT_TRUE(dEOF());
  EXPECT_FALSE(Find("a"));
  Select(2);
  ASSERT_TRUE(USE("e"));
  ASSERT_TRUE(MakeIndexAndOpen({Tag("NAME", "NAME")}));
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(dBOF());
  EXPECT_TRUE(Forward().empty());
  EXPECT_FALSE(Find("a"));
}

// With every record hidden, each way of looking for a visible record ends
// on the phantom record at both ends, in tag order as in natural order:
// the index's flags, which dBOF and dEOF report under an order, say so too.
TEST_F(IndexNavTest, NoVisibleRecordIsBothEndsInEveryOrder) {
  WriteTable("t.dbf", test::ItemFields(), {{"b", "2"}, {"c", "1"}, {"a", "3"}}, {1, 2, 3});
  ASSERT_TRUE(USE("t"));
  ASSERT_TRUE(MakeIndexAndOpen({Tag("NAME", "NAME")}));
  SetIgnoreDel(true);
  const std::pair<const char*, std::function<void()>> moves[] = {
      {"GoTop", [] { GoTop(); }},
      {"GoBottom", [] { GoBottom(); }},
      {"SKIP(-1) from a hidden record",
       [] {
         GO(2);
         SKIP(-1);
       }},
      {"SKIP(-1) from the first key's record",
       [] {
         GO(3);
         SKIP(-1);
       }},
      {"SkipIfHidden",
       [] {
         GO(1);
         SkipIfHidden();
       }},
  };
  for (int order : {1, 0}) {
    Set_Order_To(order);
    for (const auto& [name, move] : moves) {
      SCOPED_TRACE(std::string(name) + (order == 0 ? ", natural order" : ", tag order"));
      Engine().LastError = 0;
      move();
      EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
      EXPECT_EQ(RecNo(), 4);
      EXPECT_TRUE(dBOF());
      EXPECT_TRUE(dEOF());
    }
  }
}

TEST_F(IndexNavTest, AFailedBuildLeavesNoIndexBehind) {
  WriteTable("t.dbf", test::ItemFields(), {{"a", "1"}});
  ASSERT_TRUE(USE("t"));
  SetMdxFlag(true);
  EXPECT_FALSE(MakeIndex({Tag("NAME", "NAME"), Tag("BAD", "NOSUCHFIELD")}));
  EXPECT_NE(Engine().LastError, 0);
  EXPECT_FALSE(FileExists("t.mdx"));
  EXPECT_FALSE(GetMdxFlag());
  // A file of only its header is refused.
  ASSERT_TRUE(MakeIndex({}));
  EXPECT_THROW(SetIndexTo(), EStorageError);
  EXPECT_EQ(Engine().LastError, 222);
  EXPECT_FALSE(IndexDriver().IndexOpen());
  EXPECT_THROW(SetIndexTo("nothere"), EStorageError);
  EXPECT_EQ(Engine().LastError, 2);
}

TEST_F(IndexNavTest, SharedIndexLogsInAndTheLastCloseRemovesTheSemaphoreFile) {
  WriteTable("t.dbf", test::ItemFields(), {{"b", "2"}, {"a", "1"}});
  ASSERT_TRUE(USE("t"));
  ASSERT_TRUE(MakeIndexAndOpen({Tag("NAME", "NAME")}));
  EXPECT_TRUE(FileExists("t.@S@"));
  Select(2);
  ASSERT_TRUE(USE("t ALIAS T2"));
  ASSERT_TRUE(SetIndexTo());
  Close();
  EXPECT_TRUE(FileExists("t.@S@"));
  Select(1);
  Close();
  EXPECT_FALSE(FileExists("t.@S@"));
}

TEST_F(IndexNavTest, AnotherProcessChangingTheIndexIsSeenThroughSemaphoreChanged) {
  WriteTable("t.dbf", test::ItemFields(), {{"b", "2"}, {"a", "1"}, {"c", "3"}});
  ASSERT_TRUE(USE("t"));
  ASSERT_TRUE(MakeIndexAndOpen({Tag("NAME", "NAME")}));
  test::Channel toParent;
  pid_t child = StartChild([&] {
    if (!USE("t ALIAS OTHER") || !SetIndexTo()) return 1;
    SetLockSemaphoreProc(true);
    SetLockSemaphoreProc(false);
    Close();
    toParent.Send('W');
    return Engine().LastError == 0 ? 0 : 2;
  });
  ASSERT_EQ(toParent.Receive(), 'W');
  EXPECT_EQ(Wait(child), 0);
  SetReadSemaphoreProc(true);
  EXPECT_TRUE(SemaphoreChanged());
  EXPECT_FALSE(SemaphoreChanged());
  SetReadSemaphoreProc(false);
  // Navigation goes on from the tag headers read again.
  EXPECT_EQ(Forward(), (std::vector<int32_t>{2, 1, 3}));
}

// The nodes an area keeps between reads are not taken once another writer
// changed the index: another process, then another work area of this one
// (its own handle and login), split the leaves this area has read, and
// every key is still found and walked in order.
TEST_F(IndexNavTest, KeptNodesAreReadAgainAfterAnotherWriterChangedThem) {
  constexpr int kKeys = 300;
  auto key = [](int i, int round) { return "k" + std::to_string(10000 + 3 * i + round); };
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < kKeys; ++i) rows.push_back({key(i, 0), "1", ""});
  WriteTable("t.dbf", test::ItemFields(), rows);
  ASSERT_TRUE(USE("t"));
  ASSERT_TRUE(MakeIndexAndOpen({Tag("NAME", "NAME")}));
  auto appendRound = [&](int round) {
    if (!ALock()) return false;
    for (int i = 0; i < kKeys; ++i) {
      ClearRecord();
      test::SetText(1, key(i, round));
      Append();
    }
    Unlock();
    return Engine().LastError == 0;
  };
  auto missing = [&](int rounds) {
    int count = 0;
    for (int round = 0; round < rounds; ++round)
      for (int i = 0; i < kKeys; ++i) count += Find(key(i, round)) ? 0 : 1;
    return count;
  };
  EXPECT_EQ(missing(1), 0);
  pid_t child = StartChild([&] {
    if (!USE("t ALIAS OTHER") || !SetIndexTo()) return 1;
    return appendRound(1) ? 0 : 2;
  });
  EXPECT_EQ(Wait(child), 0);
  EXPECT_EQ(missing(2), 0);
  Select(2);
  ASSERT_TRUE(USE("t ALIAS T2"));
  ASSERT_TRUE(SetIndexTo());
  ASSERT_TRUE(appendRound(2)) << LastErrorText();
  Select(1);
  EXPECT_EQ(missing(3), 0);
  const std::vector<int32_t> forward = Forward();
  EXPECT_EQ(forward.size(), size_t{3 * kKeys});
  EXPECT_EQ(forward, ExpectedOrder());
}

TEST_F(IndexNavTest, EveryTagOfTheTablesOfAnotherProgramIsWalkedInKeyOrder) {
  const fs::path copy = test::CopyRealDbase(dir());
  int tags = 0;
  for (const auto& entry : fs::recursive_directory_iterator(copy)) {
    if (entry.path().extension() != ".MDX") continue;
    const std::string mdx = entry.path().string();
    SCOPED_TRACE(mdx);
    Select(1);
    if (!USE(ForceExtension(mdx, "DBF") + " EXCLUSIVE")) continue;  // a refused table
    ASSERT_TRUE(SetIndexTo(mdx)) << LastErrorText();
    const int count = TagCount(CurrentIndexArea()->Index.Header.data());
    for (int t = 1; t <= count; ++t) {
      SCOPED_TRACE(t);
      Set_Order_To(t);
      // Equal keys may stand in any record order in files of another
      // program: the walk must give the keys in order, each record once.
      const std::vector<int32_t> expected = ExpectedOrder();
      const std::vector<int32_t> forward = Forward();
      EXPECT_EQ(KeysOf(forward), KeysOf(expected));
      std::vector<int32_t> sorted = forward;
      std::sort(sorted.begin(), sorted.end());
      std::vector<int32_t> covered = expected;
      std::sort(covered.begin(), covered.end());
      EXPECT_EQ(sorted, covered);
      EXPECT_EQ(Backward(), Reversed(forward));
      ++tags;
    }
    Close();
  }
  EXPECT_GT(tags, 10);
}

}  // namespace
}  // namespace zl::storage
