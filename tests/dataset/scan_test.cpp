// The table dataset inside a scan (BeginScan ... EndScan): its moves leave
// each field to its first read, converted from the record as stored, and
// every reader gets what a walk outside a scan gives: in every index order
// (a character, a numeric and an expression key, a FOR condition), under a
// filter event, memos included; an edit made inside the scan writes the
// record as an edit outside it does.
#include <string>
#include <vector>

#include "dataset_test_support.h"
#include "platform/data/conversions.h"
#include "storage/dbf4.h"

namespace zl::dataset::test {
namespace {

namespace st = zl::storage;

using ScanTest = DatasetTest;

const std::vector<std::string> kFields = {"name, C, 10, 0", "num, N, 5, 0", "amount, N, 10, 2",
                                          "born, D, 8, 0",  "ok, L, 1, 0",  "notes, M, 10, 0"};

// A table of 14 rows, names repeated and out of order, some values blank.
std::unique_ptr<TTzDbf> MakeFilledTable(const std::string& file, const std::string& key,
                                        const std::string& for_condition) {
  auto table = MakeTable(file, kFields);
  if (!key.empty()) {
    table->IndexList().Add("T1,F,F," + key);
    table->IndexList().Add(for_condition);
  }
  table->Open();
  for (int i = 0; i < 14; ++i) {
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

// Every row the table shows, each field as text; inside a scan the fields
// of each row are read in another order, some of them twice.
std::vector<std::vector<std::string>> Rows(TTzDbf& table, bool scan) {
  std::vector<std::vector<std::string>> rows;
  if (scan) table.BeginScan();
  int row = 0;
  for (table.First(); !table.Eof(); table.Next(), ++row) {
    const int count = table.FieldCount();
    std::vector<std::string> values(static_cast<size_t>(count));
    for (int k = 0; k < count + row % 3; ++k) {
      const int f = scan ? (k * (row % 2 == 0 ? 1 : count - 1) + row) % count : k % count;
      values[static_cast<size_t>(f)] = table.Fields()[f].AsString();
    }
    rows.push_back(values);
  }
  if (scan) table.EndScan();
  return rows;
}

TEST_F(ScanTest, AScanGivesWhatAWalkGives) {
  struct Case {
    const char* name;
    const char* key;
    const char* for_condition;
    bool filtered;
  };
  const Case cases[] = {{"record order", "", "", false},
                        {"character key", "name", "", false},
                        {"numeric key", "num", "", false},
                        {"expression key", "UPPER(name)+STR(num,5)", "", false},
                        {"FOR condition", "name", "num>0", false},
                        {"filter event", "name", "", true}};
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto table = MakeFilledTable("t" + std::to_string(++made) + ".dbf", c.key, c.for_condition);
    if (c.filtered) {
      table->OnFilterRecord = [](zl::data::TDataSet& ds, bool& accept) {
        accept = ds.FieldByName("num").AsInteger() % 2 != 0;
      };
      table->SetFiltered(true);
    }
    const auto walked = Rows(*table, false);
    ASSERT_GE(walked.size(), 5u);
    EXPECT_EQ(Rows(*table, true), walked);
    // After the scan the table reads as before it, at any row.
    EXPECT_EQ(Rows(*table, false), walked);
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
