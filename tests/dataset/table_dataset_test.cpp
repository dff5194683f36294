// The table dataset on work areas: record layout and field types, table
// creation from field lines, conversions of numbers and dates, the
// primitives' failures and the engine's start-up.
#include <cstring>

#include "dataset_test_support.h"
#include "platform/data/conversions.h"
#include "platform/data/format_settings.h"
#include "platform/os/hooks.h"
#include "storage/dbf_file.h"
#include "storage/drivers.h"
#include "storage/engine_errors.h"
#include "storage/work_areas.h"

namespace zl::dataset::test {
namespace {

namespace st = zl::storage;
using zl::data::TFieldType;

// Exposes the record data size of a table.
class SizedTable : public TDbfTable {
 public:
  // Lets the layout test read the record data size. The test checks it against the sum of the
  // field widths plus one byte for the deleted flag.
  int RecordSize() { return GetRecordSize(); }
};

// The warnings shown so far.
std::vector<std::string> Warnings() {
  // Collects the texts of the messages the default silent host has recorded. The list keeps
  // growing across calls, so tests clear it before a step whose warnings they count.
  std::vector<std::string> texts;
  for (const auto& m : zl::os::DefaultSilentHost().messages) texts.push_back(m.text);
  return texts;
}

using TableDatasetTest = DatasetTest;

// Maps each DBF type to a dataset field type, with its Size and the bytes its value takes in the
// buffer. A character field takes one byte more than its length. A number takes 4 without decimals
// and 8 with them, a date 4, a logical 2 and a memo none.
TEST_F(TableDatasetTest, FieldTypesSizesAndRecordLayout) {
  SizedTable table;
  for (const char* line : {"name, C, 10, 0", "num, N, 5, 0", "amount, N, 10, 2", "ratio, F, 8, 3",
                           "born, D, 8, 0", "ok, L, 1, 0", "notes, M, 10, 0"}) {
    table.DbfFields().Add(line);
  }
  // A name given without an extension gets .DBF added.
  table.SetDbfFileName("layout");
  EXPECT_EQ(table.DbfFileName(), "layout.DBF");
  table.Open();
  struct Expected {
    const char* name;
    TFieldType type;
    int size;
    int data_size;
  };
  const Expected expected[] = {
      {"NAME", TFieldType::ftString, 10, 11}, {"NUM", TFieldType::ftInteger, 5, 4},
      {"AMOUNT", TFieldType::ftFloat, 10, 8}, {"RATIO", TFieldType::ftFloat, 8, 8},
      {"BORN", TFieldType::ftDate, 0, 4},     {"OK", TFieldType::ftBoolean, 0, 2},
      {"NOTES", TFieldType::ftMemo, 0, 0}};
  ASSERT_EQ(table.FieldCount(), 7);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    zl::data::TField& field = table.FieldByName(e.name);
    EXPECT_EQ(field.DataType(), e.type);
    EXPECT_EQ(field.Size(), e.size);
    EXPECT_EQ(field.DataSize(), e.data_size);
  }
  // Deleted flag, C 10 (11), N 5,0 (4), N 10,2 (8), F 8,3 (8), D (8), L (2), M (4).
  EXPECT_EQ(table.RecordSize(), 1 + 11 + 4 + 8 + 8 + 8 + 2 + 4);
  EXPECT_TRUE(table.IsEmpty());
}

// Writes a row and reads it back twice: right after the post, and after a close and reopen. It
// then peeks at the stored text. Trailing blanks and control bytes are dropped on read. A number
// left unset reads 0, a date null and a logical false.
TEST_F(TableDatasetTest, ValuesRoundTripThroughTheFile) {
  auto table = MakeTable("values.dbf", {"name, C, 10, 0", "num, N, 5, 0", "amount, N, 10, 2",
                                        "born, D, 8, 0", "ok, L, 1, 0", "note, C, 40, 0"});
  table->Open();
  table->Append();
  table->FieldByName("name").SetAsString("abc  ");
  table->FieldByName("note").SetAsString(" x  y\t");
  table->FieldByName("num").SetAsInteger(-1234);
  table->FieldByName("amount").SetAsFloat(1234.567);  // rounded to the field's 2 decimals
  table->FieldByName("born").SetAsDateTime(zl::data::EncodeDate(2024, 2, 29));
  table->FieldByName("ok").SetAsBoolean(true);
  table->Post();
  // The row after its post is the record as stored.
  EXPECT_DOUBLE_EQ(table->FieldByName("amount").AsFloat(), 1234.57);
  EXPECT_EQ(table->FieldByName("name").AsString(), "abc");
  EXPECT_EQ(table->FieldByName("note").AsString(), " x  y");
  table->Append();
  table->FieldByName("name").SetAsString("blank");
  table->Post();
  // A number the field cannot hold is stored as stars, which read as 0.
  table->Append();
  table->FieldByName("name").SetAsString("wide");
  table->FieldByName("num").SetAsInteger(123456);
  table->Post();
  EXPECT_EQ(table->FieldByName("num").AsInteger(), 0);
  st::Select(table->WorkAreaNumber());
  // Peek takes a field number and a record number, both from 1. Field 2 of record 3 is `num` of
  // the row named wide, which holds five stars for a width of five.
  EXPECT_EQ(st::Peek(2, 3), "*****");
  table->Close();

  table->Open();
  EXPECT_EQ(table->FieldByName("name").AsString(), "abc");    // trailing blanks dropped
  EXPECT_EQ(table->FieldByName("note").AsString(), " x  y");  // and control bytes
  EXPECT_EQ(table->FieldByName("num").AsInteger(), -1234);
  EXPECT_DOUBLE_EQ(table->FieldByName("amount").AsFloat(), 1234.57);
  EXPECT_EQ(table->FieldByName("born").AsDateTime(), zl::data::EncodeDate(2024, 2, 29));
  EXPECT_TRUE(table->FieldByName("ok").AsBoolean());
  // The second record was posted with only a name, so its date, logical and number read as blank
  // values.
  table->Next();
  EXPECT_TRUE(table->FieldByName("born").IsNull());
  EXPECT_FALSE(table->FieldByName("ok").AsBoolean());
  EXPECT_EQ(table->FieldByName("num").AsInteger(), 0);

  st::Select(table->WorkAreaNumber());
  // The amount is right-aligned in its ten characters with exactly two decimals. A blank date is
  // stored as eight spaces.
  EXPECT_EQ(st::Peek(3, 1), "   1234.57");
  EXPECT_EQ(st::Peek(4, 1), "20240229");
  EXPECT_EQ(st::Peek(4, 2), "        ");
}

// While the guard lives, the format settings carry the separators it was given. The amount still
// round-trips exactly, so the field text is written and parsed without those settings.
TEST_F(TableDatasetTest, DecimalsNeverFollowTheLocaleSeparators) {
  auto table = MakeTable("comma.dbf", {"amount, N, 10, 2"});
  table->Open();
  zl::data::FormatSettingsGuard comma(',', '.');
  table->Append();
  table->FieldByName("amount").SetAsFloat(3.25);
  table->Post();
  table->Close();
  table->Open();
  EXPECT_DOUBLE_EQ(table->FieldByName("amount").AsFloat(), 3.25);
}

// A 12-digit number is poked straight into record 1, and reading it as an integer gives the
// largest 32-bit value. An edit of another field then rewrites the record without replacing the
// stored digits with that clamped value.
TEST_F(TableDatasetTest, WideIntegerSaturatesAndKeepsItsStoredText) {
  auto table = MakeTable("wide.dbf", {"big, N, 12, 0", "lib, C, 5, 0"});
  table->Open();
  table->Append();
  table->FieldByName("lib").SetAsString("a");
  table->Post();
  st::Select(table->WorkAreaNumber());
  ASSERT_TRUE(st::RLock());
  // Poke writes the text into field 1 of record 1 while the record lock is held.
  st::Poke("  9999999999", 1, 1);
  st::Unlock();
  // The engine changed the record behind the dataset, so Refresh is needed before the field shows
  // the new digits.
  table->Refresh();
  EXPECT_EQ(table->FieldByName("big").AsInteger(), 2147483647);
  table->Edit();
  table->FieldByName("lib").SetAsString("b");
  table->Post();
  st::Select(table->WorkAreaNumber());
  EXPECT_EQ(st::Peek(1, 1), "  9999999999");
  EXPECT_EQ(st::Peek(2, 1), "b    ");
}

// Under the engine format the fixture sets, date texts are month/day/year, so 31/31/1999 has no
// valid month and raises a conversion error. The blank date text sets the field to null.
TEST_F(TableDatasetTest, DateFieldTextsFollowTheEngineFormat) {
  auto table = MakeTable("dates.dbf", {"born, D, 8, 0"});
  table->Open();
  table->Append();
  zl::data::TField& born = table->FieldByName("born");
  born.SetAsString("12/31/1999");
  EXPECT_EQ(born.AsDateTime(), zl::data::EncodeDate(1999, 12, 31));
  born.SetAsString(st::BlankDate());
  EXPECT_TRUE(born.IsNull());
  EXPECT_THROW(born.SetAsString("31/31/1999"), zl::data::EConvertError);
  born.SetAsString("07/04/2001");
  table->Post();
  EXPECT_EQ(born.DisplayText(), "07/04/2001");
}

// Each case builds a table from field lines and checks the work area's descriptors and the warning
// count. An unknown type X is dropped without a warning, and a character field over 254 is cut to
// 254. Decimals are brought below the length, G becomes a memo and Q a character field. Names are
// upper-cased and cut to ten characters. A line with the wrong comma count stops creation.
TEST_F(TableDatasetTest, CreationFromFieldLines) {
  struct Case {
    std::vector<std::string> lines;
    bool created;
    std::string fields;  // name:type:length:decimals of each field created
    int warnings;
  };
  const Case cases[] = {
      {{"a, C, 10, 0", "b, X, 4, 0", "c, N, 6, 2"}, true, "A:C:10:0 C:N:6:2 ", 0},
      {{"a, C, 300, 0"}, true, "A:C:254:0 ", 1},
      {{"n, N, 1, 1"}, true, "N:N:1:0 ", 1},  // never fewer than 0 decimals
      {{"n, N, 30, 20"}, true, "N:N:20:18 ", 1},
      {{"g, G, 10, 0", "q, Q, 5, 0"}, true, "G:M:10:0 Q:C:5:0 ", 1},
      {{"a, C, 10"}, false, "", 1},        // two commas
      {{"a, C, 10, 0, 1"}, false, "", 1},  // four commas
      {{"verylongfieldname, c, 3, 0"}, true, "VERYLONGFI:C:3:0 ", 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    zl::os::DefaultSilentHost().messages.clear();
    const std::string name = "made" + std::to_string(++n) + ".dbf";
    auto table = MakeTable(name, c.lines);
    // A failed definition leaves no file and only the creation warning, not one warning per bad
    // line.
    if (!c.created) {
      EXPECT_THROW(table->Open(), zl::data::Exception);
      EXPECT_FALSE(std::filesystem::exists(name));
      ASSERT_EQ(Warnings().size(), 1u);
      EXPECT_EQ(Warnings()[0], "Could not create \"" + name + "\"");
      continue;
    }
    table->Open();
    EXPECT_EQ(static_cast<int>(Warnings().size()), c.warnings);
    st::Select(table->WorkAreaNumber());
    std::string fields;
    for (const st::TFieldDescriptor& f : st::CurrentArea()->Dbf.Fields) {
      fields += f.Name + ":" + f.Type + ":" + std::to_string(f.Length) + ":" +
                std::to_string(f.Decimals) + " ";
    }
    EXPECT_EQ(fields, c.fields);
  }
  zl::os::DefaultSilentHost().messages.clear();
  // The warning names the field and shows the definition as given and as corrected, with a length
  // of 300 cut to 254.
  char type = 'C';
  int length = 300, decimals = 0;
  CheckFieldDefinition("c", type, length, decimals);
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0],
            "Invalid field definition for c: c,C,300,0. Will use corrected definition: c,C,254,0");
}

// SetWarningMode returns the mode in force before the call, and the fixture starts in mode 2. In
// mode 1, ShowWarning does not reach the host.
TEST_F(TableDatasetTest, WarningModeOtherThanTwoSilencesWarnings) {
  EXPECT_EQ(SetWarningMode(1), 2);
  EXPECT_EQ(SetWarningMode(0), 1);  // 0 only reads the mode
  ShowWarning("quiet");
  EXPECT_TRUE(Warnings().empty());
  SetWarningMode(2);
  ShowWarning("loud");
  EXPECT_EQ(Warnings(), std::vector<std::string>{"loud"});
}

// Opening without a file name fails with a fixed message. With CreateIfNotFound off, a missing
// file fails with the engine's error number and text, and the table stays closed.
TEST_F(TableDatasetTest, OpenFailuresRaiseDatasetErrors) {
  TDbfTable table;
  try {
    table.Open();
    FAIL() << "opened without a file name";
  } catch (const zl::data::Exception& e) {
    EXPECT_STREQ(e.what(), "Missing DbfFilename property");
  }
  table.SetCreateIfNotFound(false);
  table.SetDbfFileName("missing.dbf");
  try {
    table.Open();
    FAIL() << "opened a missing file";
  } catch (const zl::data::Exception& e) {
    // An rfind from position 0 can only match at the start, so this checks that the message begins
    // with the engine error text.
    EXPECT_EQ(std::string(e.what()).rfind("Dataset error: Error # 2 (File not found)", 0), 0u)
        << e.what();
  }
  EXPECT_FALSE(table.Active());
}

// A primitive called on a table that has no work area raises an error naming the component and the
// primitive. It also sets the engine's last error and leaves the other table open.
TEST_F(TableDatasetTest, PrimitiveWithoutWorkAreaRaisesAndTouchesNoOtherArea) {
  auto other = MakeTable("other.dbf", {"a, C, 5, 0"});
  other->Open();
  auto table = MakeTable("closed.dbf", {"a, C, 5, 0"});
  table->SetName("tclosed");
  try {
    table->IsEmptyTable();
    FAIL() << "a closed table answered";
  } catch (const zl::data::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("[tclosed.s_IsEmptyDbf]"), std::string::npos) << e.what();
  }
  EXPECT_EQ(st::Engine().LastError, 1103);
  EXPECT_TRUE(other->Active());
}

// Starting the engine installs the memo and parser drivers. Applying format settings copies the
// separators and turns the short date format into the engine's date format number and century
// flag. A four-digit year sets Century and a two-digit year clears it.
TEST_F(TableDatasetTest, StartUpInstallsTheUnitsAndCopiesTheSettings) {
  EXPECT_NE(st::MemoDriver().OpenMemofile, nullptr);
  EXPECT_TRUE(st::ParserDriver().Linked);
  zl::data::TFormatSettings french;
  french.DecimalSeparator = ',';
  french.ThousandSeparator = ' ';
  french.DateSeparator = '.';
  french.ShortDateFormat = "dd/MM/yyyy";
  ApplySystemSettingsToEngine(french);
  EXPECT_EQ(st::Engine().DecimalSeparator, ',');
  EXPECT_EQ(st::Engine().ThousandsSeparator, ' ');
  EXPECT_EQ(st::Engine().DateFormat, 5);
  EXPECT_TRUE(st::Engine().Century);
  french.ShortDateFormat = "yy/MM/dd";
  ApplySystemSettingsToEngine(french);
  EXPECT_EQ(st::Engine().DateFormat, 1);
  EXPECT_FALSE(st::Engine().Century);
}

// With deleted rows hidden, Delete moves the table to the next row. Turning hiding off shows the
// deleted row again on the next walk, and turning it back on hides it.
TEST_F(TableDatasetTest, HidingDeletedRecordsShowsThemAgain) {
  auto table = MakeTable("hide.dbf", {"n, N, 3, 0"});
  table->Open();
  for (int i = 1; i <= 3; ++i) {
    table->Append();
    table->FieldByName("n").SetAsInteger(i);
    table->Post();
  }
  table->First();
  table->Next();
  table->Delete();
  EXPECT_EQ(table->FieldByName("n").AsInteger(), 3);
  table->SetHideDeletedRecs(false);
  std::vector<int> seen;
  for (table->First(); !table->Eof(); table->Next()) {
    seen.push_back(table->FieldByName("n").AsInteger());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  table->SetHideDeletedRecs(true);
  seen.clear();
  for (table->First(); !table->Eof(); table->Next()) {
    seen.push_back(table->FieldByName("n").AsInteger());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 3}));
}

// A table reopened read-only reports that it cannot be modified and raises on both Edit and
// Append.
TEST_F(TableDatasetTest, ReadOnlyTableRefusesChanges) {
  auto table = MakeTable("ro.dbf", {"n, N, 3, 0"});
  table->Open();
  table->Append();
  table->Post();
  table->Close();
  table->SetReadOnly(true);
  table->Open();
  EXPECT_FALSE(table->CanModify());
  EXPECT_THROW(table->Edit(), zl::data::EDatabaseError);
  EXPECT_THROW(table->Append(), zl::data::EDatabaseError);
}

// A designing, exclusive table reads its field lines and record count from the file on Open. It
// does not keep the file open, so another work area can then open it exclusively.
TEST_F(TableDatasetTest, DesignedExclusiveTableReadsItsDefinitionWithoutHoldingTheFile) {
  auto table = MakeTable("designed.dbf", {"name, c, 10, 0", "n, N, 4, 1"});
  table->Open();
  table->Append();
  table->FieldByName("name").SetAsString("x");
  table->Post();
  table->Close();

  TDbfTable designed;
  designed.SetDesigning(true);
  designed.SetExclusive(true);
  designed.SetDbfFileName("designed.dbf");
  EXPECT_FALSE(designed.IsLive());
  designed.Open();
  // The field lines come back with the names and types in upper case, as the file stores them.
  EXPECT_EQ(designed.DbfFields().Items(),
            (std::vector<std::string>{"NAME, C, 10, 0", "N, N, 4, 1"}));
  EXPECT_EQ(designed.RecordCount(), 1);
  // The file is not held open: an exclusive open elsewhere succeeds.
  st::Select(20);
  EXPECT_TRUE(st::USE("designed.dbf EXCLUSIVE ALIAS OTHER"));
}

}  // namespace
}  // namespace zl::dataset::test
