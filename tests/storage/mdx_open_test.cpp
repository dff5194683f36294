// Opening indexes that are damaged, hostile or unusual but valid: tag
// headers whose layout does not fit their key or the file, nodes that claim
// more keys than they hold, the fuzzed files of the damaged fixtures, and
// character tags whose trimming key is shorter on the blank record than the
// stored key length (a file of another program and one the engine builds).
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "index_test_support.h"
#include "storage/bytes.h"
#include "storage/drivers.h"
#include "storage/engine_errors.h"
#include "storage/index.h"
#include "storage/index_driver.h"
#include "storage/index_nav.h"
#include "storage/index_semaphore.h"
#include "storage/mdx_format.h"
#include "storage/work_areas.h"
#include "work_areas_test_support.h"

namespace zl::storage {
namespace {

using test::LastErrorText;
using test::MakeTag;
using test::RawField;
using test::WriteTable;
namespace fs = std::filesystem;

// Runs `step`, then notes the error it raised or recorded (other than
// `allowed`) and clears it.
void Note(std::set<uint16_t>& codes, const std::function<void()>& step, uint16_t allowed = 0) {
  try {
    step();
  } catch (const EStorageError&) {
    // The code is in LastError.
  }
  if (Engine().LastError != 0 && Engine().LastError != allowed) codes.insert(Engine().LastError);
  Engine().LastError = 0;
}

// What a user does with an open index: for every tag, choose it, walk it
// to the end and back (bounded, so that an endless walk shows as a wrong
// result), Find a text, a number and a date, and step once more each way.
// Returns the error codes met on the way.
std::set<uint16_t> Exercise() {
  std::set<uint16_t> codes;
  if (!IndexDriver().IndexOpen()) return codes;
  const int count = TagCount(CurrentIndexArea()->Index.Header.data());
  const int32_t bound = RecCount() + 2;
  for (int t = 1; t <= count; ++t) {
    Note(codes, [&] { Set_Order_To(t); });
    Note(codes, GoTop);
    for (int32_t i = 0; i < bound && !dEOF(); ++i) Note(codes, [] { SKIP(1); });
    Note(codes, GoBottom);
    for (int32_t i = 0; i < bound && !dBOF(); ++i) Note(codes, [] { SKIP(-1); });
    for (const char* text : {"4000", "ZEBRA", "12.5", "01/02/05"}) Note(codes, [&] { Find(text); });
    // After a Find that failed the table is past the end, where SKIP is
    // error 212 on any table.
    for (int32_t step : {1, -2}) {
      const auto skip = [step] { SKIP(step); };
      Note(codes, skip, 212);
    }
  }
  return codes;
}

class MdxOpenTest : public test::IndexTest {
 protected:
  // Copies a fixture into the test's directory under `name`, writable.
  void CopyFixture(const fs::path& from, const std::string& name) {
    ASSERT_TRUE(fs::exists(from)) << from;
    fs::copy_file(from, dir() / name, fs::copy_options::overwrite_existing);
    fs::permissions(dir() / name, fs::perms::owner_read | fs::perms::owner_write);
  }

  // Writes t.dbf with the records A to E and its index t.mdx (tag NAME, one
  // leaf), then makes entry `entry` of that leaf name `record`; t.dbf is
  // left open with the index, in NAME order.
  void OpenWithALeafKeyNaming(int entry, uint32_t record) {
    WriteTable("t.dbf", test::ItemFields(),
               {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}, {"E", "5"}});
    ASSERT_TRUE(USE("t EXCLUSIVE"));
    ASSERT_TRUE(MakeIndex({MakeTag("NAME", "NAME")}, "t.mdx")) << LastErrorText();
    Close();
    std::string bytes = zl::test::ReadFile(path("t.mdx"));
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    const uint8_t* header = data + TagHeaderPage(data, 1) * mdx::kPageSize;
    uint8_t* root = data + GetLE32(header + mdx::kTagRoot) * mdx::kPageSize;
    const int item = GetLE16(header + mdx::kTagItemLength);
    ASSERT_TRUE(NodeIsLeaf(root, item));
    ASSERT_EQ(NodeNumber(root, entry, item), entry + 1);
    PutLE32(NodeEntry(root, entry, item) + mdx::kEntryNumber, record);
    zl::test::WriteFile(path("t.mdx"), bytes);
    Select(1);
    ASSERT_TRUE(USE("t EXCLUSIVE")) << LastErrorText();
    ASSERT_TRUE(SetIndexTo("t.mdx")) << LastErrorText();
    Set_Order_To(1);
    Engine().LastError = 0;
  }

  // Opens t.dbf with `mdx` as its index and exercises it. `opened` tells
  // whether SetIndexTo succeeded.
  std::set<uint16_t> OpenAndExercise(const std::string& mdx, bool& opened) {
    zl::test::WriteFile(path("t.mdx"), mdx);
    Select(1);
    EXPECT_TRUE(USE("t EXCLUSIVE")) << LastErrorText();
    std::set<uint16_t> codes;
    opened = false;
    Note(codes, [&] { opened = SetIndexTo("t.mdx"); });
    codes.merge(Exercise());
    Close();
    return codes;
  }

  static TIndexTag& Controlling() { return *CurrentIndexArea()->Tags[1]; }
};

// ---- Hostile tag headers and nodes ----

TEST_F(MdxOpenTest, TagHeadersAndNodesThatDoNotFitAreError222) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 40; ++i)
    rows.push_back({"N" + std::to_string(i * 7 % 40), std::to_string(i)});
  WriteTable("t.dbf", test::ItemFields(), rows);
  ASSERT_TRUE(USE("t EXCLUSIVE"));
  ASSERT_TRUE(MakeIndex({MakeTag("NAME", "NAME"), MakeTag("NUM", "NUM")}, "t.mdx"))
      << LastErrorText();
  Close();
  const std::string sound = zl::test::ReadFile(path("t.mdx"));
  ASSERT_GE(sound.size(), mdx::kMinOpenSize);
  const uint32_t pages = static_cast<uint32_t>(sound.size() / mdx::kPageSize);

  // Each case changes the header of tag 1 (NAME, C 10) or 2 (NUM, N), or
  // that tag's root node.
  using Patch = std::function<void(uint8_t * header, uint8_t * root)>;
  struct Case {
    const char* what;
    int tag;
    Patch patch;
    bool refusedAtOpen;
  };
  const Case cases[] = {
      {"key length 0", 1, [](uint8_t* h, uint8_t*) { SetKeyLayout(h, 'C', 0); }, true},
      {"key length 13 on an N tag", 2, [](uint8_t* h, uint8_t*) { SetKeyLayout(h, 'N', 13); },
       true},
      {"key length 101", 1, [](uint8_t* h, uint8_t*) { SetKeyLayout(h, 'C', 101); }, true},
      {"key length 600", 1, [](uint8_t* h, uint8_t*) { SetKeyLayout(h, 'C', 600); }, true},
      {"item length 4000", 1, [](uint8_t* h, uint8_t*) { PutLE16(h + mdx::kTagItemLength, 4000); },
       true},
      {"keys per node 0", 1, [](uint8_t* h, uint8_t*) { PutLE16(h + mdx::kTagMaxKeys, 0); }, true},
      {"keys per node 200", 1, [](uint8_t* h, uint8_t*) { PutLE16(h + mdx::kTagMaxKeys, 200); },
       true},
      {"root page beyond the end", 2,
       [&](uint8_t* h, uint8_t*) { PutLE32(h + mdx::kTagRoot, pages); }, true},
      {"root page in the file header", 1,
       [](uint8_t* h, uint8_t*) { PutLE32(h + mdx::kTagRoot, 2); }, true},
      {"free page beyond the end", 1,
       [&](uint8_t* h, uint8_t*) { PutLE32(h + mdx::kTagFreePage, pages + 2); }, true},
      {"a node with a key count of 500", 1,
       [](uint8_t*, uint8_t* root) { PutLE16(root + mdx::kNodeKeyCount, 500); }, false},
      {"a node with a negative key count", 2,
       [](uint8_t*, uint8_t* root) { PutLE16(root + mdx::kNodeKeyCount, 0xFFF0); }, false},
  };
  bool opened = false;
  EXPECT_TRUE(OpenAndExercise(sound, opened).empty());
  EXPECT_TRUE(opened);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = sound;
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    uint8_t* header = data + TagHeaderPage(data, c.tag) * mdx::kPageSize;
    c.patch(header, data + GetLE32(header + mdx::kTagRoot) * mdx::kPageSize);
    EXPECT_EQ(OpenAndExercise(bytes, opened), std::set<uint16_t>{222});
    EXPECT_EQ(opened, !c.refusedAtOpen);
  }
}

// Tag headers read again after another process changed the index pass the
// same checks; one that fails is error 222 and the header in use stays.
TEST_F(MdxOpenTest, AHeaderReadAgainAfterAnotherUsersChangeIsChecked) {
  WriteTable("t.dbf", test::ItemFields(), {{"b", "2"}, {"a", "1"}, {"c", "3"}});
  ASSERT_TRUE(USE("t"));
  ASSERT_TRUE(MakeIndexAndOpen({MakeTag("NAME", "NAME")}, "t.mdx")) << LastErrorText();
  Select(2);
  ASSERT_TRUE(USE("t ALIAS OTHER"));
  ASSERT_TRUE(SetIndexTo("t.mdx")) << LastErrorText();
  // The other user leaves a tag header saying key length 600.
  {
    std::string bytes = zl::test::ReadFile(path("t.mdx"));
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    SetKeyLayout(data + TagHeaderPage(data, 1) * mdx::kPageSize, 'C', 600);
    std::fstream file(path("t.mdx"), std::ios::in | std::ios::out | std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  SetLockSemaphoreProc(true);
  SetLockSemaphoreProc(false);
  Select(1);
  SetReadSemaphoreProc(true);
  EXPECT_TRUE(SemaphoreChanged());
  EXPECT_EQ(Engine().LastError, 222);
  SetReadSemaphoreProc(false);
  Engine().LastError = 0;
  EXPECT_EQ(Controlling().KeyLength(), 10);
  EXPECT_EQ(test::ForwardRecords(), (std::vector<int32_t>{2, 1, 3}));
}

// The files of the damaged fixtures, used as their README says: each gives
// error 222 on the way, and nothing worse.
TEST_F(MdxOpenTest, EveryDamagedIndexOfTheFixturesGivesError222) {
  const fs::path damaged = fs::path(ZL_FIXTURES_DIR) / "damaged";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(damaged)) {
    if (entry.path().extension() != ".mdx") continue;
    SCOPED_TRACE(entry.path().filename().string());
    CopyFixture(damaged / "a.dbf", "a.dbf");
    CopyFixture(damaged / "a.dbt", "a.dbt");
    CopyFixture(entry.path(), "a.mdx");
    Select(1);
    ASSERT_TRUE(USE("a.dbf EXCLUSIVE")) << LastErrorText();
    std::set<uint16_t> codes;
    Note(codes, [] { SetIndexTo("a.mdx"); });
    codes.merge(Exercise());
    EXPECT_EQ(codes, std::set<uint16_t>{222});
    Close();
    ++files;
  }
  EXPECT_EQ(files, 4);
}

// ---- Trimming keys ----

// Keys that name records past the end of the table (an index of a longer
// table, or a damaged one), amid the tag's order: walking back meets them
// and ends with error 222 on the last record it passed, where it went
// round the tag's last keys for ever; walking forth ends at them as at the
// end.
TEST_F(MdxOpenTest, KeysPastTheEndOfTheTableEndTheWalkBack) {
  // In NAME order: A(1) B(2) M(5) N(6) Y(4) Z(3).
  std::vector<std::vector<std::string>> rows = {{"A", "1"}, {"B", "2"}, {"Z", "3"},
                                                {"Y", "4"}, {"M", "5"}, {"N", "6"}};
  WriteTable("t.dbf", test::ItemFields(), rows);
  ASSERT_TRUE(USE("t EXCLUSIVE"));
  ASSERT_TRUE(MakeIndex({MakeTag("NAME", "NAME")}, "t.mdx")) << LastErrorText();
  Close();
  // The same table without its last two records.
  rows.resize(4);
  WriteTable("t.dbf", test::ItemFields(), rows);
  Select(1);
  ASSERT_TRUE(USE("t EXCLUSIVE")) << LastErrorText();
  ASSERT_TRUE(SetIndexTo("t.mdx")) << LastErrorText();
  Set_Order_To(1);
  Engine().LastError = 0;
  EXPECT_EQ(test::ForwardRecords(), (std::vector<int32_t>{1, 2}));
  Engine().LastError = 0;
  std::vector<int32_t> back;
  GoBottom();
  for (int steps = 0; steps < 20 && !dBOF() && Engine().LastError == 0; ++steps) {
    if (!dEOF()) back.push_back(RecNo());
    SKIP(-1);
  }
  EXPECT_EQ(Engine().LastError, 222);
  EXPECT_EQ(back, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(RecNo(), 4);
  EXPECT_FALSE(dEOF());
  Close();
}

// A key that names record 0, which no table holds (a damaged index):
// walking forth meets it and ends with error 222 on the last record it
// passed, where it went back to that record for ever, with the beginning
// flag set.
TEST_F(MdxOpenTest, AKeyNamingRecordZeroEndsTheWalkForth) {
  // The key of C, the third of the root leaf, names record 0.
  ASSERT_NO_FATAL_FAILURE(OpenWithALeafKeyNaming(2, 0));
  std::vector<int32_t> forth;
  GoTop();
  for (int steps = 0; steps < 20 && !dEOF() && Engine().LastError == 0; ++steps) {
    forth.push_back(RecNo());
    SKIP(1);
  }
  EXPECT_EQ(Engine().LastError, 222);
  EXPECT_EQ(forth, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(RecNo(), 2);
  Close();
}

// GoTop and GoBottom on a tag whose first or last key names a record the
// table does not hold (record 0, a record past its end) report the damaged
// index (222) instead of showing the table as empty.
TEST_F(MdxOpenTest, AnEdgeKeyNamingNoRecordIsADamagedIndexNotAnEmptyTable) {
  struct Case {
    const char* name;
    int entry;  // of the root leaf, which holds A to E
    uint32_t record;
    void (*go)();
  };
  const Case cases[] = {{"last key past the end", 4, 9, GoBottom},
                        {"first key names record 0", 0, 0, GoTop}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Close();
    ASSERT_NO_FATAL_FAILURE(OpenWithALeafKeyNaming(c.entry, c.record));
    c.go();
    EXPECT_EQ(Engine().LastError, 222);
    EXPECT_FALSE(dEOF() && dBOF());
    Close();
  }
}

// A table of another program whose one record is deleted: its tag
// UPPER(LTRIM(TRIM(_SKZ))) has the stored key length 24, while its key on
// the blank record is empty.
TEST_F(MdxOpenTest, ATrimmingTagOfAnotherProgramOpensAndItsTagsWalk) {
  const fs::path source = fs::path(ZL_FIXTURES_DIR) / "trimmed-key";
  CopyFixture(source / "SYMLIST.DBF", "SYMLIST.DBF");
  CopyFixture(source / "SYMLIST.MDX", "SYMLIST.MDX");
  ASSERT_TRUE(USE("SYMLIST.DBF EXCLUSIVE")) << LastErrorText();
  ASSERT_TRUE(SetIndexTo("SYMLIST.MDX")) << LastErrorText();
  ASSERT_EQ(TagCount(CurrentIndexArea()->Index.Header.data()), 5);
  // Every tag leaves the deleted record out (FOR .NOT. DELETED(), or
  // .FALSE.).
  for (int t = 1; t <= 5; ++t) {
    SCOPED_TRACE(t);
    Set_Order_To(t);
    EXPECT_TRUE(test::ForwardRecords().empty());
    EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
  }
  // Recalled, the record gets its keys, the trimmed one padded to 24.
  Set_Order_To(2);
  ASSERT_EQ(Controlling().KeyLength(), 24);
  GO(1);
  RecallRec();
  ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
  for (int t = 1; t <= 5; ++t) {
    SCOPED_TRACE(t);
    Set_Order_To(t);
    EXPECT_EQ(test::ForwardRecords(), t == 5 ? std::vector<int32_t>{} : std::vector<int32_t>{1});
  }
  Set_Order_To(2);
  SetExactOn();
  EXPECT_TRUE(Find("VAT_1"));
  SetExactOff();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(PositionKey(Controlling())), 24),
            "VAT_1" + std::string(19, ' '));
  EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
  // Rebuilt from its own definitions, the tags keep their texts as written.
  ASSERT_TRUE(Reindex()) << LastErrorText();
  std::vector<std::string> lines;
  ASSERT_TRUE(MdxTagListing(CurrentIndexArea()->Index, lines));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[9], ".FALSE.");
  EXPECT_EQ(test::ForwardRecords(), (std::vector<int32_t>{1}));
}

// The engine fixes a character tag's key length from the current record; a
// trimming key is shorter on the blank record, and the engine must open its
// own file.
TEST_F(MdxOpenTest, TheEngineOpensItsOwnTrimmingTag) {
  const std::string value = "  abcdefghijklmnopqrstuvwx";  // 24 characters after LTRIM
  WriteTable("s.dbf", {RawField{"SKZ", 'C', 30}}, {{value}});
  ASSERT_TRUE(USE("s EXCLUSIVE"));
  ASSERT_TRUE(MakeIndexAndOpen({MakeTag("USKZ", "UPPER(LTRIM(TRIM(SKZ)))", ".NOT. DELETED()")}))
      << LastErrorText();
  ASSERT_EQ(Controlling().KeyLength(), 24);
  GO(1);
  DeleteRec();
  ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
  Close();

  ASSERT_TRUE(USE("s EXCLUSIVE"));
  ASSERT_TRUE(SetIndexTo()) << LastErrorText();
  EXPECT_TRUE(test::ForwardRecords().empty());
  // A shorter key is padded to the key length and found.
  test::SetText(1, "xy");
  CurrentArea()->Native[0] = 0;
  Append();
  ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
  GO(1);
  RecallRec();
  EXPECT_EQ(test::ForwardRecords(), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(Find("XY"));
  EXPECT_EQ(RecNo(), 2);
  EXPECT_TRUE(Find("ABCDEFGHIJKLMNOPQRSTUVWX"));
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
}

// Index expressions may spell the logical literals long, in any case;
// quoted texts keep what they say.
TEST_F(MdxOpenTest, LongLogicalLiteralsInIndexExpressions) {
  WriteTable("s.dbf", {RawField{"SKZ", 'C', 10}}, {{".TRUE."}, {"x"}});
  ASSERT_TRUE(USE("s EXCLUSIVE"));
  ASSERT_TRUE(MakeIndexAndOpen({MakeTag("SKZ", "SKZ", "TRIM(SKZ) <> '.TRUE.' .AND. .True.")}))
      << LastErrorText();
  EXPECT_EQ(test::ForwardRecords(), (std::vector<int32_t>{2}));
}

}  // namespace
}  // namespace zl::storage
