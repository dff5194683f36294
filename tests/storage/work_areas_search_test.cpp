// Record search (LOCATE, CONTINUE, LocateValue, LocateFields) and direct
// field access (Peek, Poke).
#include <string>
#include <vector>

#include "storage/engine_errors.h"
#include "storage/work_areas.h"
#include "work_areas_test_support.h"

namespace zl::storage {
namespace {

using test::GetText;
using test::ItemFields;
using test::LastErrorText;
using test::WriteTable;
using zl::data::Variant;

// Five records built so the cases tell matches apart: records 1 and 2 differ only in case, record
// 3 is "ABC" alone, and records 4 and 5 share NUM 12, told apart only by CB.
class WorkAreasSearchTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteTable("items.dbf", ItemFields(),
               {{"abcdef", "1", "111"},
                {"ABCdef", "2", "222"},
                {"ABC", "3", "333"},
                {"xABCD", "12", "444"},
                {"zzz", "12", "555"}});
  }
  void Use(const std::string& command) { ASSERT_TRUE(USE(command)) << LastErrorText(); }
};

TEST_F(WorkAreasSearchTest, LocateCases) {
  struct Case {
    const char* command;
    const char* text;
    int32_t found;  // 0: not found
  };
  // Worked case: "NAME"/"ABC" skips record 1 ("abc" differs in case) and stops at record 2, whose
  // "ABCdef" cut to three bytes is "ABC"; with EXACT only record 3, padded with blanks to the
  // field length, matches.
  const Case cases[] = {
      {"NAME", "ABC", 2},               // the field is cut to the search length
      {"name nocase", "ABC", 1},        // upper-cased on both sides
      {"NAME EXACT", "ABC", 3},         // the whole field, blanks to its length
      {"NAME EXACT NOCASE", "abc", 3},  //
      {"NAME CONTAINED", "BCD", 4},     // anywhere in the field
      {"NAME CONTAINED NOCASE", "cde", 1},
      {"NAME", "ABC   ", 2},  // trailing blanks do not count
      {"NAME", "nothing", 0},
      {"NUM", "   12", 4},
      {"CB", "555", 5},
  };
  Use("items");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " / " + c.text);
    Engine().LastError = 0;
    LOCATE(c.command, c.text);
    EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
    if (c.found != 0) {
      EXPECT_EQ(RecNo(), c.found);
      EXPECT_FALSE(dEOF());
    } else {
      EXPECT_TRUE(dEOF());
      EXPECT_EQ(RecNo(), 6);
      EXPECT_EQ(WorkAreaState().SearchField, 0);
    }
  }
  // Bad field names fail with 220, and the context names the call in which they were given.
  LOCATE("NOSUCH", "x");
  EXPECT_EQ(Engine().LastError, 220);
  EXPECT_EQ(Engine().ErrorContext, "Unrecognized field name [Locate/Count/Sum(NOSUCH)]");
  LOCATE("  ", "x");
  EXPECT_EQ(Engine().ErrorContext, "No field name specified [Locate/Count/Sum]");
}

// Each Continue resumes after the current record with the field and text of the LOCATE; once a
// search has run off the end, a further Continue fails with 220 as if no LOCATE came before.
TEST_F(WorkAreasSearchTest, ContinueFollowsALocate) {
  Use("items");
  LOCATE("NAME NOCASE", "abc");
  EXPECT_EQ(RecNo(), 1);
  Continue();
  EXPECT_EQ(RecNo(), 2);
  Continue();
  EXPECT_EQ(RecNo(), 3);
  Continue();
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(Engine().LastError, 0);
  Continue();
  EXPECT_EQ(Engine().LastError, 220);
  EXPECT_EQ(Engine().ErrorContext, "Call to CONTINUE not preceeded by call to LOCATE. [Continue]");
}

TEST_F(WorkAreasSearchTest, NoMatchAmongHiddenRecordsIsNotFoundWithoutError) {
  // Both records are written deleted; with them hidden, a miss is plain end of file, not an error.
  WriteTable("gone.dbf", ItemFields(), {{"a"}, {"b"}}, {1, 2});
  Use("gone");
  SetIgnoreDel(true);
  LOCATE("NAME", "zz");
  EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
  EXPECT_TRUE(dEOF());
  // LocateValue finds the stored record but none is visible.
  EXPECT_FALSE(LocateValue("NAME", Variant("a"), false, 1, false));
  EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
}

TEST_F(WorkAreasSearchTest, LocateValueBuildsTheStoredTextOfEachType) {
  WriteTable(
      "typed.dbf",
      {{"NAME", 'C', 10}, {"PRICE", 'N', 8, 2}, {"QTY", 'N', 4}, {"BORN", 'D', 8}, {"OK", 'L', 1}},
      {{"ab", "1.50", "7", "20240131", "F"},
       {"abc", "2.25", "12", "20240229", "T"},
       {"abc", "3.00", "12", "20231231", "T"}},
      {2});
  Use("typed");
  // Record 2 is deleted but still visible here. A number, a date given as "12/31/23" and a logical
  // are each turned into the field's stored text (e.g. 20231231) before comparing.
  EXPECT_TRUE(LocateValue("PRICE", Variant(2.25), false, 1, false));
  EXPECT_EQ(RecNo(), 2);
  EXPECT_TRUE(LocateValue("QTY", Variant(12), false, 1, false));
  EXPECT_EQ(RecNo(), 2);
  EXPECT_TRUE(LocateValue("BORN", Variant("12/31/23"), false, 1, false));
  EXPECT_EQ(RecNo(), 3);
  EXPECT_TRUE(LocateValue("OK", Variant(true), false, 1, false));
  EXPECT_EQ(RecNo(), 2);
  EXPECT_TRUE(LocateValue("NAME", Variant("ab"), false, 1, true));
  EXPECT_EQ(RecNo(), 1);
  EXPECT_TRUE(LocateValue("NAME", Variant("ABC"), true, 2, true));
  EXPECT_EQ(RecNo(), 2);
  // With deleted records hidden the second match is the third record.
  SetIgnoreDel(true);
  EXPECT_TRUE(LocateValue("QTY", Variant(12), false, 1, false));
  EXPECT_EQ(RecNo(), 3);
  // Text that is no number cannot be put into the numeric field: the call fails with 220.
  EXPECT_FALSE(LocateValue("QTY", Variant("twelve"), false, 1, false));
  EXPECT_EQ(Engine().LastError, 220);
}

TEST_F(WorkAreasSearchTest, LocateFieldsNeedsEveryFieldOnOneRecord) {
  // Both fields must match on the same record: from record 2, NUM 12 first matches record 4, where
  // CB is 444, so the search goes on to record 5.
  Use("items");
  GO(2);
  // NUM 12 matches record 4 first, where CB is 444.
  EXPECT_TRUE(LocateFields("NUM;CB", {Variant(12), Variant("555")}, false, true, false));
  EXPECT_EQ(RecNo(), 5);
  GO(2);
  // With the fourth argument false the match is still reported, but the area stays on record 2.
  EXPECT_TRUE(LocateFields("NUM;CB", {Variant(12), Variant("555")}, false, false, false));
  EXPECT_EQ(RecNo(), 2);
  EXPECT_FALSE(LocateFields("NUM;CB", {Variant(12), Variant("111")}, false, true, false));
  EXPECT_EQ(RecNo(), 2);
  // This search finds record 1 from record 2, so it starts from the first record rather than from
  // the current one.
  EXPECT_TRUE(LocateFields("NAME", {Variant("abc")}, true, true, false));
  EXPECT_EQ(RecNo(), 1);
}

TEST_F(WorkAreasSearchTest, LocateComparesAnOemTableInAnsi) {
  // "é" is 0x82 in the OEM code page and 0xE9 in ANSI.
  WriteTable("oem.dbf", ItemFields(), {{"caf"}, {"caf\x82"}});
  Use("oem");
  LOCATE("NAME", "caf\xE9");
  EXPECT_EQ(RecNo(), 2);
  EXPECT_EQ(Peek(1, 2), "caf\x82      ");  // Peek stays raw
}

TEST_F(WorkAreasSearchTest, PeekAndPoke) {
  // Peek takes a field number (0 for the delete flag) and a record number; a record past the end
  // gives an empty string.
  WriteTable("pp.dbf", {{"NAME", 'C', 20}, {"TAIL", 'C', 5}}, {{"old", "keep"}, {"x", "y"}}, {2});
  Use("pp EXCLUSIVE");
  EXPECT_EQ(Peek(0, 2), "*");
  EXPECT_EQ(Peek(0, 1), " ");
  EXPECT_EQ(Peek(2, 1), "keep ");
  EXPECT_EQ(Peek(1, 3), "");
  GO(1);
  // Thirty bytes into a 20-byte field: only 20 are written and TAIL is left alone.
  Poke(std::string(30, 'N'), 1, 1);
  EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
  EXPECT_EQ(Peek(1, 1), std::string(20, 'N'));
  EXPECT_EQ(Peek(2, 1), "keep ");
  EXPECT_EQ(GetText(1), "old                 ");  // the record buffer is unchanged
  GO(1);  // read again: the poked bytes, not a copy kept from before
  EXPECT_EQ(GetText(1), std::string(20, 'N'));
  Poke("*", 0, 1);
  EXPECT_EQ(Peek(0, 1), "*");
  Close();
  Use("pp");
  // On a shared table Poke needs a record lock; without one it fails with 1200 and writes nothing.
  Poke("new", 1, 1);
  EXPECT_EQ(Engine().LastError, 1200);
  EXPECT_EQ(Engine().ErrorContext, "Record not locked [Poke(new,1,1)]");
  GO(1);
  ASSERT_TRUE(RLock());
  Engine().LastError = 0;
  Poke("new", 1, 1);
  EXPECT_EQ(Engine().LastError, 0);
  EXPECT_EQ(Peek(1, 1), "new" + std::string(17, 'N'));
}

}  // namespace
}  // namespace zl::storage
