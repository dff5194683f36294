// Index key maintenance through the record layer: appends, replaces,
// deletes and recalls keep every tag of the production index in step (the
// tree checked after every phase against a model of the table), node
// splits and a new root, unique tags, FOR conditions turning true and
// false, edits that change no key, and the tag headers of two work areas
// sharing one index.
#include "storage/index_update.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include "index_test_support.h"
#include "platform/os/file.h"
#include "storage/bytes.h"
#include "storage/dates.h"
#include "storage/engine_errors.h"
#include "storage/index.h"
#include "storage/index_driver.h"
#include "storage/index_nav.h"
#include "storage/mdx_format.h"
#include "storage/work_areas.h"
#include "storage/xexpr.h"
#include "work_areas_test_support.h"

namespace zl::storage {
namespace {

using test::LastErrorText;
using test::MakeTag;
using test::RawField;
using test::WriteTable;

// One record of the model: the values of NAME C(10), NUM N(5), DAY D(8)
// (stored form YYYYMMDD, blanks for the blank date) and the delete flag.
struct ModelRow {
  std::string name;
  int num = 0;
  std::string day;
  bool deleted = false;
};

const std::vector<RawField>& KeyFields() {
  static const std::vector<RawField> fields = {{"NAME", 'C', 10}, {"NUM", 'N', 5}, {"DAY", 'D', 8}};
  return fields;
}

class IndexUpdateTest : public test::IndexTest {
 protected:
  static TIndexArea& Index() { return *CurrentIndexArea(); }

  // The open tag with this name.
  static TIndexTag& TagNamed(const std::string& name) {
    TIndexArea& index = Index();
    for (auto& tag : index.Tags)
      if (tag != nullptr && TagEntryName(index.Index.Header.data(), tag->TagNumber) == name)
        return *tag;
    ADD_FAILURE() << "no tag " << name;
    return *index.Tags[1];
  }

  static TTreeCheck Check(TIndexTag& tag) {
    return CheckTagTree(Index().Index.File, tag.Header.data(), tag.Compare, RecCount(), false);
  }

  // Writes a model row into the native record.
  static void PutRow(const ModelRow& row) {
    test::SetText(1, row.name);
    test::SetInt(2, row.num);
    test::SetText(3, StoredToDate(row.day));
    CurrentArea()->Native[0] = row.deleted ? 1 : 0;
  }

  static void AppendRow(const ModelRow& row) {
    PutRow(row);
    Append();
    ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
  }

  static void ReplaceRow(int32_t record, const ModelRow& row) {
    GO(record);
    ASSERT_EQ(RecNo(), record);
    PutRow(row);
    Replace();
    ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
  }
};

// ---- The randomized model test ----

// The tags of the model test: what each covers and how it orders records.
struct ModelTag {
  std::string name;
  // True when record r belongs in the tag (unique tags are kept apart).
  bool (*covers)(const ModelRow&);
  // Strict order of two rows by the tag's key (descending included).
  bool (*before)(const ModelRow&, const ModelRow&);
  bool unique = false;
};

bool Always(const ModelRow&) { return true; }
bool EvenNum(const ModelRow& r) { return r.num % 2 == 0; }
bool NotDeleted(const ModelRow& r) { return !r.deleted; }
bool ByName(const ModelRow& a, const ModelRow& b) { return a.name < b.name; }
bool ByNameDown(const ModelRow& a, const ModelRow& b) { return b.name < a.name; }
bool ByNum(const ModelRow& a, const ModelRow& b) { return a.num < b.num; }
// The blank date sorts above every date.
bool ByDay(const ModelRow& a, const ModelRow& b) {
  const bool blankA = a.day == "        ";
  const bool blankB = b.day == "        ";
  if (blankA || blankB) return !blankA && blankB;
  return a.day < b.day;
}

class KeyModel {
 public:
  KeyModel()
      : tags_{{"NAME", Always, ByName},      {"NUM", Always, ByNum},
              {"DAY", Always, ByDay},        {"NAMEDOWN", Always, ByNameDown},
              {"UNUM", Always, ByNum, true}, {"EVEN", EvenNum, ByName},
              {"LIVE", NotDeleted, ByNum},   {"LONGNAME", Always, ByName}} {}

  static std::vector<TTagDescriptor> Descriptors() {
    return {MakeTag("NAME", "NAME"), MakeTag("NUM", "NUM"), MakeTag("DAY", "DAY"),
            MakeTag("NAMEDOWN", "NAME", "", true), MakeTag("UNUM", "NUM", "", false, true),
            MakeTag("EVEN", "NAME", "MOD(NUM,2)=0"), MakeTag("LIVE", "NUM", ".NOT. DELETED()"),
            // 90-byte keys, 11 to a node: a tree of several levels.
            MakeTag("LONGNAME", "REPLICATE(NAME,9)")};
  }

  const std::vector<ModelTag>& tags() const { return tags_; }
  const std::vector<ModelRow>& rows() const { return rows_; }

  void Append(const ModelRow& row) {
    rows_.push_back(row);
    Insert(row.num, static_cast<int32_t>(rows_.size()));
  }
  // A replace of record r (also a delete or recall: the row with its flag).
  void Replace(int32_t r, const ModelRow& row) {
    ModelRow& old = rows_[static_cast<size_t>(r) - 1];
    if (old.num != row.num) {
      auto it = unique_.find(old.num);
      if (it != unique_.end() && it->second == r) unique_.erase(it);
      Insert(row.num, r);
    }
    old = row;
  }

  // The records a tag must hold, ascending.
  std::vector<int32_t> Expected(const ModelTag& tag) const {
    std::vector<int32_t> records;
    if (tag.unique) {
      for (const auto& [num, r] : unique_) records.push_back(r);
    } else {
      for (size_t i = 0; i < rows_.size(); ++i)
        if (tag.covers(rows_[i])) records.push_back(static_cast<int32_t>(i) + 1);
    }
    std::sort(records.begin(), records.end());
    return records;
  }

  const ModelRow& Row(int32_t r) const { return rows_[static_cast<size_t>(r) - 1]; }

 private:
  // A unique tag keeps the first record of each key.
  void Insert(int num, int32_t r) { unique_.emplace(num, r); }

  std::vector<ModelTag> tags_;
  std::vector<ModelRow> rows_;
  std::map<int, int32_t> unique_;
};

class RandomRows {
 public:
  explicit RandomRows(uint32_t seed) : random_(seed) {}
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string Name() { return "N" + std::to_string(Below(60)); }
  int Num() { return Below(400) - 100; }
  std::string Day() {
    if (Below(10) == 0) return "        ";
    return std::to_string(1990 + Below(30)) + "0" + std::to_string(1 + Below(9)) +
           std::to_string(10 + Below(18));
  }
  ModelRow Row() { return {Name(), Num(), Day(), false}; }

 private:
  std::mt19937 random_;
};

TEST_F(IndexUpdateTest, RandomAppendsReplacesDeletesAndRecallsKeepEveryTagInStep) {
  WriteTable("t.dbf", KeyFields(), {});
  ASSERT_TRUE(USE("t EXCLUSIVE"));
  ASSERT_TRUE(MakeIndexAndOpen(KeyModel::Descriptors())) << LastErrorText();
  KeyModel model;
  RandomRows random(20261212);

  auto verify = [&](const std::string& phase) {
    SCOPED_TRACE(phase);
    ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
    for (const ModelTag& mt : model.tags()) {
      SCOPED_TRACE(mt.name);
      TIndexTag& tag = TagNamed(mt.name);
      const TTreeCheck check = Check(tag);
      ASSERT_TRUE(check.ok()) << check.Error;
      std::vector<int32_t> held = check.Records;
      for (size_t i = 1; i < held.size(); ++i)
        ASSERT_FALSE(mt.before(model.Row(held[i]), model.Row(held[i - 1])))
            << "records " << held[i - 1] << " and " << held[i] << " out of order";
      std::sort(held.begin(), held.end());
      ASSERT_EQ(held, model.Expected(mt));
    }
    // Navigation in the controlling order walks the tree's order.
    const TTreeCheck check = Check(*Index().Tags[1]);
    EXPECT_EQ(test::ForwardRecords(), check.Records);
  };

  // Appends from an empty table: leaves split, roots grow.
  for (int i = 0; i < 400; ++i) {
    const ModelRow row = random.Row();
    AppendRow(row);
    model.Append(row);
  }
  verify("appends");

  // Replaces: one field, all fields, or nothing changed; NUM changes cross
  // the EVEN condition both ways.
  SetOrderToTag("NUM");
  for (int i = 0; i < 400; ++i) {
    const int32_t r = 1 + random.Below(RecCount());
    ModelRow row = model.Row(r);
    switch (random.Below(4)) {
      case 0:
        row.name = random.Name();
        break;
      case 1:
        row.num = random.Num();
        break;
      case 2:
        row = random.Row();
        row.deleted = model.Row(r).deleted;
        break;
      default:
        break;
    }
    ReplaceRow(r, row);
    model.Replace(r, row);
  }
  verify("replaces");

  // Deletes and recalls: the LIVE tag follows the delete flag.
  SetOrderToTag("LIVE");
  for (int i = 0; i < 300; ++i) {
    const int32_t r = 1 + random.Below(RecCount());
    GO(r);
    ModelRow row = model.Row(r);
    row.deleted = random.Below(3) != 0;
    if (row.deleted)
      DeleteRec();
    else
      RecallRec();
    ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
    model.Replace(r, row);
  }
  verify("deletes and recalls");

  // Natural order keeps every tag maintained.
  Set_Order_To(0);
  for (int i = 0; i < 200; ++i) {
    if (random.Below(2) == 0) {
      const ModelRow row = random.Row();
      AppendRow(row);
      model.Append(row);
    } else {
      const int32_t r = 1 + random.Below(RecCount());
      ModelRow row = random.Row();
      row.deleted = model.Row(r).deleted;
      ReplaceRow(r, row);
      model.Replace(r, row);
    }
  }
  SetOrderToTag("DAY");
  verify("natural order");

  // The same after closing and opening again.
  Close();
  ASSERT_TRUE(USE("t EXCLUSIVE"));
  ASSERT_TRUE(SetIndexTo()) << LastErrorText();
  verify("reopened");
}

// ---- Position after an append ----

// After each append the controlling tag stands on the new key, with its
// neighbours in the tree's order on either side, whether its leaf had room
// or split; equal keys included.
TEST_F(IndexUpdateTest, AnAppendLeavesTheControllingTagOnTheNewKey) {
  WriteTable("t.dbf", KeyFields(), {});
  ASSERT_TRUE(USE("t EXCLUSIVE"));
  ASSERT_TRUE(MakeIndexAndOpen({MakeTag("NUM", "NUM"), MakeTag("NAME", "NAME")}));
  SetOrderToTag("NAME");
  RandomRows random(36);
  for (int32_t r = 1; r <= 300; ++r) {
    SCOPED_TRACE("record " + std::to_string(r));
    AppendRow(random.Row());
    ASSERT_EQ(RecNo(), r);
    const std::vector<int32_t> order = Check(*Index().Tags[1]).Records;
    const auto at = std::find(order.begin(), order.end(), r) - order.begin();
    SKIP(1);
    if (at + 1 < static_cast<ptrdiff_t>(order.size())) {
      ASSERT_EQ(RecNo(), order[static_cast<size_t>(at) + 1]);
      SKIP(-1);
    } else {
      ASSERT_TRUE(dEOF());
      GO(r);
    }
    ASSERT_EQ(RecNo(), r);
    SKIP(-1);
    if (at > 0)
      ASSERT_EQ(RecNo(), order[static_cast<size_t>(at) - 1]);
    else
      ASSERT_TRUE(dBOF());
  }
  // GO puts the tag on the record gone to, also from the next record of the
  // same key.
  const std::vector<int32_t> order = Check(*Index().Tags[1]).Records;
  for (size_t i = order.size() - 1; i-- > 0;) {
    GO(order[i]);
    SKIP(1);
    ASSERT_EQ(RecNo(), order[i + 1]) << "after record " << order[i];
  }
}

// ---- Splits ----

TEST_F(IndexUpdateTest, SixtyFourNumericAppendsSplitTheFirstLeafUnderANewRoot) {
  WriteTable("t.dbf", KeyFields(), {});
  ASSERT_TRUE(USE("t EXCLUSIVE"));
  ASSERT_TRUE(MakeIndexAndOpen({MakeTag("NUM", "NUM")}));
  TIndexTag& tag = *Index().Tags[1];
  ASSERT_EQ(tag.MaxKeys(), 63);
  const int32_t firstRoot = tag.RootPage();
  for (int i = 1; i <= 63; ++i) AppendRow({"x", i, "20260101"});
  EXPECT_EQ(tag.RootPage(), firstRoot);
  AppendRow({"x", 64, "20260101"});
  ASSERT_NE(tag.RootPage(), firstRoot);

  zl::os::File& file = Index().Index.File;
  std::array<uint8_t, mdx::kNodeSize> root{}, left{}, right{};
  ASSERT_TRUE(ReadPage(file, tag.RootPage(), root.data(), root.size()));
  ASSERT_EQ(NodeKeyCount(root.data()), 1);
  const int itemLength = tag.ItemLength();
  ASSERT_EQ(NodeNumber(root.data(), 0, itemLength), firstRoot);
  ASSERT_TRUE(ReadPage(file, firstRoot, left.data(), left.size()));
  ASSERT_TRUE(ReadPage(file, NodeNumber(root.data(), 1, itemLength), right.data(), right.size()));
  EXPECT_EQ(NodeKeyCount(left.data()), 32);
  EXPECT_EQ(NodeKeyCount(right.data()), 32);
  // The root's key is the left leaf's highest key; the header's last page
  // follows the new root; the tag header in the file names the new root.
  EXPECT_EQ(std::memcmp(NodeEntry(root.data(), 0, itemLength) + mdx::kEntryKey,
                        NodeEntry(left.data(), 31, itemLength) + mdx::kEntryKey, 12),
            0);
  EXPECT_EQ(static_cast<int32_t>(GetLE32(Index().Index.Header.data() + mdx::kLastPage)),
            tag.RootPage() + 1);
  std::array<uint8_t, mdx::kTagHeaderKept> header{};
  ASSERT_TRUE(ReadTagHeader(Index().Index, 1, header.data()));
  EXPECT_EQ(static_cast<int32_t>(GetLE32(header.data() + mdx::kTagRoot)), tag.RootPage());
  EXPECT_FALSE(tag.AnchorChanged);
  const TTreeCheck check = Check(tag);
  ASSERT_TRUE(check.ok()) << check.Error;
  EXPECT_EQ(check.Keys, 64);
  std::vector<int32_t> inOrder(64);
  std::iota(inOrder.begin(), inOrder.end(), 1);
  EXPECT_EQ(test::ForwardRecords(), inOrder);
}

TEST_F(IndexUpdateTest, LongKeysGrowADeepTreeInEveryDirection) {
  // 100-byte keys: 9 keys a node, so a few hundred keys make four levels;
  // ascending, descending and scattered keys split at every position.
  WriteTable("t.dbf", {{"CODE", 'C', 100}, {"NUM", 'N', 5}}, {});
  ASSERT_TRUE(USE("t EXCLUSIVE"));
  ASSERT_TRUE(MakeIndexAndOpen({MakeTag("CODE", "CODE"), MakeTag("CODED", "CODE", "", true)}));
  const int count = 600;
  for (int i = 0; i < count; ++i) {
    const int v = i < 200 ? i : i < 400 ? 1000 - i : (i * 7919) % 5000;
    test::SetText(1, "K" + std::to_string(100000 + v));
    test::SetInt(2, i);
    Append();
    ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
  }
  for (const char* name : {"CODE", "CODED"}) {
    TIndexTag& tag = TagNamed(name);
    const TTreeCheck check = Check(tag);
    ASSERT_TRUE(check.ok()) << name << ": " << check.Error;
    EXPECT_EQ(check.Keys, count);
    EXPECT_GE(check.MaxDepth, 4);
  }
  // Removing every key again (replacing each with a key that sorts first)
  // empties leaves, unlinks them and collapses the levels above.
  for (int32_t r = 1; r <= count; ++r) {
    GO(r);
    test::SetText(1, "A");
    Replace();
    ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
  }
  for (const char* name : {"CODE", "CODED"}) {
    const TTreeCheck check = Check(TagNamed(name));
    ASSERT_TRUE(check.ok()) << name << ": " << check.Error;
    EXPECT_EQ(check.Keys, count);
  }
}

// ---- Unique tags, FOR conditions, unchanged keys ----

TEST_F(IndexUpdateTest, AUniqueTagKeepsTheFirstRecordOfAKey) {
  WriteTable("t.dbf", KeyFields(), {});
  ASSERT_TRUE(USE("t EXCLUSIVE"));
  ASSERT_TRUE(MakeIndexAndOpen({MakeTag("UNUM", "NUM", "", false, true), MakeTag("NAME", "NAME")}));
  AppendRow({"a", 5, "20260101"});
  AppendRow({"b", 5, "20260102"});
  EXPECT_EQ(RecCount(), 2);
  EXPECT_EQ(Check(TagNamed("UNUM")).Records, (std::vector<int32_t>{1}));
  EXPECT_EQ(Check(TagNamed("NAME")).Records, (std::vector<int32_t>{1, 2}));
  // The second record's key comes in once it differs.
  ReplaceRow(2, {"b", 6, "20260102"});
  EXPECT_EQ(Check(TagNamed("UNUM")).Records, (std::vector<int32_t>{1, 2}));
}

TEST_F(IndexUpdateTest, AKeyComesAndGoesWithItsForConditionEvenWhenTheKeyStays) {
  WriteTable("t.dbf", KeyFields(), {});
  ASSERT_TRUE(USE("t EXCLUSIVE"));
  ASSERT_TRUE(MakeIndexAndOpen({MakeTag("NAME", "NAME"), MakeTag("BIG", "NAME", "NUM>10")}));
  AppendRow({"a", 5, "20260101"});
  TIndexTag& big = TagNamed("BIG");
  EXPECT_EQ(Check(big).Keys, 0);
  EXPECT_EQ(big.Header[mdx::kTagForSatisfied], 0);
  // The key (NAME) stays, the condition turns true: the key is added.
  ReplaceRow(1, {"a", 20, "20260101"});
  EXPECT_EQ(Check(big).Records, (std::vector<int32_t>{1}));
  EXPECT_EQ(big.Header[mdx::kTagForSatisfied], 1);
  SetOrderToTag("BIG");
  EXPECT_EQ(test::ForwardRecords(), (std::vector<int32_t>{1}));
  // And false again: the only key goes, the tag is empty and marked so.
  ReplaceRow(1, {"a", 3, "20260101"});
  EXPECT_EQ(Check(big).Keys, 0);
  EXPECT_EQ(big.Header[mdx::kTagForSatisfied], 0);
  std::array<uint8_t, mdx::kTagHeaderKept> header{};
  ASSERT_TRUE(ReadTagHeader(Index().Index, big.TagNumber, header.data()));
  EXPECT_EQ(header[mdx::kTagForSatisfied], 0);
  EXPECT_TRUE(test::ForwardRecords().empty());
}

TEST_F(IndexUpdateTest, AnEditThatChangesNoKeyWritesNothingToTheIndex) {
  WriteTable("t.dbf", test::ItemFields(), {{"a", "1", "111"}, {"b", "2", "222"}});
  ASSERT_TRUE(USE("t EXCLUSIVE"));
  ASSERT_TRUE(MakeIndexAndOpen({MakeTag("NAME", "NAME"), MakeTag("NUM", "NUM", "", true)}));
  GO(2);
  const std::string before = zl::test::ReadFile("t.MDX");
  test::SetText(3, "999");  // CB is in no key
  Replace();
  ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
  EXPECT_EQ(zl::test::ReadFile("t.MDX"), before);
  EXPECT_EQ(test::GetText(3), "999          ");
}

TEST_F(IndexUpdateTest, AFailedInsertTakesTheKeyOutOfTheTagsBeforeIt) {
  WriteTable("t.dbf", KeyFields(), {});
  ASSERT_TRUE(USE("t EXCLUSIVE"));
  ASSERT_TRUE(
      MakeIndexAndOpen({MakeTag("NAME", "NAME"), MakeTag("NUM", "NUM"), MakeTag("DAY", "DAY")}));
  AppendRow({"a", 1, "20260101"});
  // A damaged root page of the third tag refuses the insert.
  TIndexTag& day = TagNamed("DAY");
  const int32_t root = day.RootPage();
  PutLE32(day.Header.data() + mdx::kTagRoot, 0x7FFFFFF0);
  PutRow({"b", 2, "20260102"});
  Append();
  EXPECT_NE(Engine().LastError, 0);
  EXPECT_EQ(RecCount(), 2);  // the record itself stays
  PutLE32(day.Header.data() + mdx::kTagRoot, static_cast<uint32_t>(root));
  Engine().LastError = 0;
  EXPECT_EQ(Check(TagNamed("NAME")).Records, (std::vector<int32_t>{1}));
  EXPECT_EQ(Check(TagNamed("NUM")).Records, (std::vector<int32_t>{1}));
  EXPECT_EQ(Check(day).Records, (std::vector<int32_t>{1}));
}

// ---- Two work areas sharing one index ----

TEST_F(IndexUpdateTest, ClosingWritesNoOlderRootOverAnotherAreasNewerOne) {
  WriteTable("t.dbf", KeyFields(), {});
  ASSERT_TRUE(USE("t"));
  ASSERT_TRUE(MakeIndexAndOpen({MakeTag("NUM", "NUM")}));
  Select(2);
  ASSERT_TRUE(USE("t ALIAS T2"));
  ASSERT_TRUE(SetIndexTo());
  auto appendIn = [&](int area, int from, int to) {
    Select(area);
    ASSERT_TRUE(ALock());
    for (int i = from; i <= to; ++i) AppendRow({"x", i, "20260101"});
    Unlock();
  };
  appendIn(1, 1, 1);    // area 1 writes its tag header
  appendIn(2, 2, 200);  // area 2 splits the root several times
  Select(2);
  Close();
  Select(1);
  Close();  // must not put back area 1's view of the root
  ASSERT_TRUE(USE("t EXCLUSIVE"));
  ASSERT_TRUE(SetIndexTo());
  const TTreeCheck check = Check(*Index().Tags[1]);
  ASSERT_TRUE(check.ok()) << check.Error;
  EXPECT_EQ(check.Keys, 200);
}

}  // namespace
}  // namespace zl::storage
