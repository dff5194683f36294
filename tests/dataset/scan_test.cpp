// The table dataset inside a scan (BeginScan ... EndScan): its moves leave
// each field to its first read, converted from the record as stored, and
// every reader gets what a walk outside a scan gives, with First and Next
// or with the scan's cursor: in every index order (a character, a numeric
// and an expression key, a FOR condition), under a filter event, memos
// included, the table left on the same row; a cursor for a reader to whom
// the order does not matter gives the same rows. An edit made inside the
// scan writes the record as an edit outside it does.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dataset_test_support.h"
#include "platform/data/conversions.h"
#include "storage/engine_errors.h"
#include "storage/work_areas.h"

namespace zl::dataset::test {
namespace {

namespace st = zl::storage;

using ScanTest = DatasetTest;

const std::vector<std::string> kFields = {"name, C, 10, 0", "num, N, 5, 0", "amount, N, 10, 2",
                                          "born, D, 8, 0",  "ok, L, 1, 0",  "notes, M, 10, 0"};

// A table of `rows` rows, names repeated and out of order, some values
// blank.
std::unique_ptr<TDbfTable> MakeFilledTable(const std::string& file, const std::string& key,
                                           const std::string& for_condition, int rows = 14) {
  auto table = MakeTable(file, kFields);
  if (!key.empty()) {
    table->IndexList().Add("T1,F,F," + key);
    table->IndexList().Add(for_condition);
  }
  table->Open();
  for (int i = 0; i < rows; ++i) {
    table->Append();
    table->FieldByName("name").SetAsString(std::string(1, static_cast<char>('a' + (i * 5) % 7)) +
                                           (i % 3 == 0 ? "x" : "Y"));
    table->FieldByName("num").SetAsInteger((i * 37) % 11 - 3);
    if (i % 4 != 1) table->FieldByName("amount").SetAsFloat(i * 12.25 - 40);
    if (i % 5 != 2)
      table->FieldByName("born").SetAsDateTime(zl::data::EncodeDate(1990 + i, 1 + i % 12, 3));
    table->FieldByName("ok").SetAsBoolean(i % 2 == 0);
    if (i % 3 != 2) table->FieldByName("notes").SetAsString("memo of row " + std::to_string(i));
    table->Post();
  }
  return table;
}

// How a walk goes over the rows: First and Next outside a scan, the same
// inside one, the scan's cursor, and the cursor of a reader to whom the
// order does not matter.
enum class Walk { kNext, kScopedNext, kCursor, kAnyOrderCursor };

// What a walk saw: every row, each field as text (inside a scan the fields
// of each row are read in another order, some of them twice), and where it
// left the table: its flags, its row and bookmark, the row before.
struct Walked {
  std::vector<std::vector<std::string>> rows;
  bool cursor = false;
  bool bof = false, eof = false;
  std::string last, bookmark, before_last;
};

std::vector<std::string> RowOf(TDbfTable& table, int row, bool shuffled) {
  const int count = table.FieldCount();
  std::vector<std::string> values(static_cast<size_t>(count));
  for (int k = 0; k < count + row % 3; ++k) {
    const int f = shuffled ? (k * (row % 2 == 0 ? 1 : count - 1) + row) % count : k % count;
    values[static_cast<size_t>(f)] = table.Fields()[f].AsString();
  }
  return values;
}

Walked WalkOver(TDbfTable& table, Walk walk) {
  Walked seen;
  if (walk != Walk::kNext) table.BeginScan();
  std::unique_ptr<zl::data::TScanCursor> cursor;
  if (walk == Walk::kCursor || walk == Walk::kAnyOrderCursor)
    cursor = table.OpenScanCursor(walk == Walk::kAnyOrderCursor);
  seen.cursor = cursor != nullptr;
  if (cursor) {
    while (cursor->Next())
      seen.rows.push_back(RowOf(table, static_cast<int>(seen.rows.size()), true));
    cursor.reset();
  } else {
    for (table.First(); !table.Eof(); table.Next())
      seen.rows.push_back(RowOf(table, static_cast<int>(seen.rows.size()), walk != Walk::kNext));
  }
  if (walk != Walk::kNext) table.EndScan();
  EXPECT_EQ(st::Engine().LastError, 0) << st::GetErrorText();
  seen.bof = table.Bof();
  seen.eof = table.Eof();
  seen.last = table.FieldByName("name").AsString();
  seen.bookmark = table.GetBookmark();
  table.Prior();
  seen.before_last = table.FieldByName("name").AsString();
  return seen;
}

TEST_F(ScanTest, AScanGivesWhatAWalkGives) {
  struct Case {
    const char* name;
    const char* key;
    const char* for_condition;
    bool filtered;
    int rows = 14;
    bool all_deleted = false;
  };
  const Case cases[] = {{"record order", "", "", false},
                        {"character key", "name", "", false},
                        {"numeric key", "num", "", false},
                        {"expression key", "UPPER(name)+STR(num,5)", "", false},
                        {"FOR condition", "name", "num>0", false},
                        {"filter event", "name", "", true},
                        {"empty table", "name", "", false, 0},
                        {"every row deleted", "name", "", false, 3, true},
                        {"every row deleted, record order", "", "", false, 3, true}};
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto table =
        MakeFilledTable("t" + std::to_string(++made) + ".dbf", c.key, c.for_condition, c.rows);
    if (c.all_deleted) {
      table->First();
      for (int r = 0; r < c.rows; ++r) table->Delete();
    }
    if (c.filtered) {
      table->OnFilterRecord = [](zl::data::TDataSet& ds, bool& accept) {
        accept = ds.FieldByName("num").AsInteger() % 2 != 0;
      };
      table->SetFiltered(true);
    }
    const Walked walked = WalkOver(*table, Walk::kNext);
    ASSERT_EQ(walked.rows.empty(), c.rows == 0 || c.all_deleted);
    for (const Walk walk : {Walk::kScopedNext, Walk::kCursor, Walk::kAnyOrderCursor}) {
      SCOPED_TRACE(static_cast<int>(walk));
      const Walked scanned = WalkOver(*table, walk);
      // A filter event must run at every move: no cursor then.
      EXPECT_EQ(scanned.cursor, walk != Walk::kScopedNext && !c.filtered);
      if (walk == Walk::kAnyOrderCursor) {
        auto sorted = [](std::vector<std::vector<std::string>> rows) {
          std::sort(rows.begin(), rows.end());
          return rows;
        };
        EXPECT_EQ(sorted(scanned.rows), sorted(walked.rows));
      } else {
        EXPECT_EQ(scanned.rows, walked.rows);
      }
      EXPECT_EQ(scanned.bof, walked.bof);
      EXPECT_EQ(scanned.eof, walked.eof);
      EXPECT_EQ(scanned.last, walked.last);
      EXPECT_EQ(scanned.bookmark, walked.bookmark);
      EXPECT_EQ(scanned.before_last, walked.before_last);
    }
    // After the scans the table reads as before them.
    EXPECT_EQ(WalkOver(*table, Walk::kNext).rows, walked.rows);
    table->Close();
  }
}

// Inside a scan the second row is changed: the number the row was stored
// with keeps its text, as it does outside a scan; the other rows are
// untouched.
TEST_F(ScanTest, AnEditInsideAScanWritesTheRecordAsOutsideIt) {
  auto table = MakeFilledTable("edit.dbf", "name", "");
  st::Select(table->WorkAreaNumber());
  for (int r = 1; r <= 3; ++r) {
    st::GO(r);
    ASSERT_TRUE(st::RLock());
    st::Poke("0004" + std::to_string(r), 2, r);
    st::Unlock();
  }
  const std::string untouched = st::Peek(0, 3) + st::Peek(1, 3) + st::Peek(3, 3);
  table->Refresh();
  table->BeginScan();
  table->First();
  while (!table->Eof() && table->FieldByName("num").AsInteger() != 42) table->Next();
  ASSERT_FALSE(table->Eof());
  table->Edit();
  table->FieldByName("name").SetAsString("edited");
  table->Post();
  table->Next();
  table->EndScan();
  st::Select(table->WorkAreaNumber());
  EXPECT_EQ(st::Peek(1, 2), "edited    ");
  EXPECT_EQ(st::Peek(2, 2), "00042");
  EXPECT_EQ(st::Peek(0, 3) + st::Peek(1, 3) + st::Peek(3, 3), untouched);
}

}  // namespace
}  // namespace zl::dataset::test
