// Work areas and table commands: USE and its options, Select, field
// queries, navigation with hidden records and the phantom record, changes,
// filters, relations, the driver tables and the halt path.
#include "storage/work_areas.h"

#include <cstring>
#include <vector>

#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "work_areas_test_support.h"

namespace zl::storage {
namespace {

using test::GetInt;
using test::GetText;
using test::ItemFields;
using test::LastErrorText;
using test::SetInt;
using test::SetText;
using test::WriteTable;

// Record number and flags in one value for compact expectations.
struct Pos {
  // Record number as RecNo reports it; on the phantom record it is one past the count, so 7 for a
  // six-record table.
  int32_t recno;
  bool eof;
  bool bof;
  // The defaulted comparison lets EXPECT_EQ check number and both flags at once, and operator<<
  // below prints a failing Pos.
  bool operator==(const Pos&) const = default;
};

class WorkAreasTest : public test::EngineTest {
 protected:
  // Writes items.dbf with the given names (NUM = position) and deleted records.
  void Items(const std::vector<std::string>& names, const std::set<int>& deleted = {}) {
    // Each row pairs a name with its 1-based position, so NUM equals the record number; the filter
    // and while tests rely on that.
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < names.size(); ++i) rows.push_back({names[i], std::to_string(i + 1)});
    WriteTable("items.dbf", ItemFields(), rows, deleted);
  }
  // ASSERT_TRUE inside a helper returns only from the helper, so a failed USE is reported with its
  // error text but the calling test carries on.
  void Use(const std::string& command) { ASSERT_TRUE(USE(command)) << LastErrorText(); }
  // Snapshot of the current area's position, taken after the navigation command under test.
  Pos Here() { return {RecNo(), dEOF(), dBOF()}; }
};

std::ostream& operator<<(std::ostream& os, const Pos& p) {
  return os << "{rec " << p.recno << (p.eof ? " EOF" : "") << (p.bof ? " BOF" : "") << "}";
}

TEST_F(WorkAreasTest, SelectPicksFreeAreasAndRejectsBadNumbers) {
  Items({"a"});
  Select(0);
  EXPECT_EQ(CurrentWorkArea(), 1);
  // Every area from 1 to kMaxWorkAreas gets a table with its own alias, so afterwards no area is
  // free.
  for (int n = 1; n <= kMaxWorkAreas; ++n) {
    Select(n);
    Use("items ALIAS A" + std::to_string(n));
  }
  // Closing area 5 leaves a single gap, and Select(0) must find that gap rather than area 1.
  Select(5);
  Close();
  Select(0);
  EXPECT_EQ(CurrentWorkArea(), 5);
  Use("items ALIAS A5");
  // With every area taken again, Select(0) fails with code 220 and says so in the context.
  Select(0);
  EXPECT_EQ(Engine().LastError, 220);
  EXPECT_EQ(Engine().ErrorContext, "No free workarea available [Select(0)]");
  // An area number above the range is refused with its own message, distinct from the no-free-area
  // one.
  Select(34);
  EXPECT_EQ(Engine().ErrorContext, "Invalid workarea selected = [Select(34)]");
  // The lookup matches "a7" against the alias A7 given at USE, so case does not matter.
  EXPECT_EQ(FindAlias("a7"), 7);
  CloseAll();
  // CloseAll empties every area and makes area 1 current again.
  EXPECT_EQ(CurrentWorkArea(), 1);
  EXPECT_EQ(WorkArea(7), nullptr);
}

TEST_F(WorkAreasTest, UseParsesExclusiveAndAliasAndKeepsAliasesUnique) {
  Items({"a", "b"});
  // A byte copy of items.dbf under another name gives a second table with the same layout.
  zl::test::WriteFile("article.dbf", zl::test::ReadFile("items.dbf"));
  Use("article EXCLUSIVE ALIAS ART");
  EXPECT_EQ(Alias(), "ART");
  EXPECT_TRUE(CurrentArea()->Exclusive);
  // Dbf.Name keeps more than the bare name, so FSplit is used to compare only its name part.
  EXPECT_EQ(FSplit(CurrentArea()->Dbf.Name).name, "article");
  Select(2);
  EXPECT_FALSE(USE("items ALIAS ART"));
  EXPECT_EQ(Engine().LastError, 220);
  EXPECT_EQ(Engine().ErrorContext, "Alias name \"ART\" already in use. [USE]");
  EXPECT_EQ(CurrentArea(), nullptr);
  // The exclusive area keeps others out; without ALIAS the file name is the alias.
  EXPECT_FALSE(USE("article"));
  // Code 32 comes from trying to open the file area 1 holds exclusively.
  EXPECT_EQ(Engine().LastError, 32);
  Use("items");
  // Without ALIAS the upper-cased file name becomes the alias.
  EXPECT_EQ(Alias(), "ITEMS");
  EXPECT_FALSE(CurrentArea()->Exclusive);
  // A word that only begins with EXCLUSIVE is not the option.
  Select(3);
  // USE refuses the command instead of reading EXCLUSIVE_X as the EXCLUSIVE option.
  EXPECT_FALSE(USE("items EXCLUSIVE_X"));
}

TEST_F(WorkAreasTest, UseChecksTheCallerBuffer) {
  Items({"a"});
  // NAME C10 -> 11, NUM N5 -> 4 + 6 remembered, CB C13 -> 14, deleted byte.
  const size_t size = 1 + 11 + 4 + 6 + 14;
  // The buffer has exactly the native record size of 36; one byte less is refused with code 266,
  // and the message carries both sizes.
  std::vector<uint8_t> buffer(size);
  EXPECT_FALSE(USE("items", buffer.data(), size - 1));
  EXPECT_EQ(Engine().LastError, 266);
  EXPECT_EQ(Engine().ErrorContext,
            "Database record/buffer size mismatch: items [USE()]\n\rRecord Size=" +
                std::to_string(size) + ", Buffer Size=" + std::to_string(size - 1));
  EXPECT_EQ(CurrentArea(), nullptr);
  // A null buffer is refused before any size check and has its own message.
  EXPECT_FALSE(USE("items", nullptr, size));
  EXPECT_EQ(Engine().ErrorContext, "Buffer is NIL or size is zero, attempting to open items [USE]");
  // Trailing words that USE does not know give code 1101.
  EXPECT_FALSE(USE("items TO HEAP LINKED LIST"));
  EXPECT_EQ(Engine().LastError, 1101);
  ASSERT_TRUE(USE("items", buffer.data(), size)) << LastErrorText();
  // With a caller buffer the native record lives in it; FieldAddress(0) is the delete byte at its
  // start.
  EXPECT_EQ(FieldAddress(0), buffer.data());
  // GetText reads the length byte, and the stored value keeps the field's padding, so "a" comes
  // back with nine blanks.
  EXPECT_EQ(GetText(1), "a         ");
  // Without a caller buffer the engine's own is used, whatever its size.
  Select(2);
  Use("items ALIAS OWN");
  // The engine-owned buffer has the same native size the caller-buffer check demanded.
  EXPECT_EQ(CurrentArea()->NativeSize, size);
}

// The walk of the navigation commands over hidden records: 1, 2 and 6 are
// deleted, so 3..5 are visible.
TEST_F(WorkAreasTest, NavigationOverHiddenRecordsAndThePhantomRecord) {
  Items({"r1", "r2", "r3", "r4", "r5", "r6"}, {1, 2, 6});
  Use("items");
  SetIgnoreDel(true);
  GoTop();
  EXPECT_EQ(Here(), (Pos{3, false, false}));
  // From 3 the two steps go through 4 to 5; all three are visible.
  SKIP(2);
  EXPECT_EQ(Here(), (Pos{5, false, false}));
  EXPECT_EQ(GetText(1), "r5        ");
  // Past the last visible record: the phantom record, end flag only.
  SKIP(1);
  EXPECT_EQ(Engine().LastError, 0);
  // The phantom record is RecCount()+1 = 7, and its native record is blank: empty text and zero
  // number.
  EXPECT_EQ(Here(), (Pos{7, true, false}));
  EXPECT_EQ(GetText(1), "");
  EXPECT_EQ(GetInt(2), 0);
  // A second step forward from the phantom is an error, and the message names the table.
  SKIP(1);
  EXPECT_EQ(Engine().LastError, 212);
  EXPECT_EQ(Engine().ErrorContext,
            "Database \"" + CurrentArea()->Dbf.Name + "\" is past EOF. [SKIP]");
  // The error is cleared by hand, so the GO(0) check sees only its own code.
  Engine().LastError = 0;
  GoTop();
  // The invalid GO leaves the area on the phantom record 7 with a blank record, not on record 3
  // where GoTop put it.
  GO(0);
  EXPECT_EQ(Engine().LastError, 212);
  EXPECT_EQ(Engine().ErrorContext,
            "Invalid record number = 0 \nDatabase \"" + CurrentArea()->Dbf.Name + "\" [GO]");
  EXPECT_EQ(Here(), (Pos{7, true, false}));
  EXPECT_EQ(GetText(1), "");
  // GoBottom skips the hidden record 6 and stops on 5, the last visible one.
  GoBottom();
  EXPECT_EQ(Here(), (Pos{5, false, false}));
  SKIP(-1);
  EXPECT_EQ(Here(), (Pos{4, false, false}));
  // Back past the first visible record: stays on it with the beginning flag.
  SKIP(-5);
  EXPECT_EQ(Here(), (Pos{3, false, true}));
  // At the beginning flag a further step back neither moves the area nor clears the flag.
  SKIP(-1);
  EXPECT_EQ(Here(), (Pos{3, false, true}));
  // From the phantom record SKIP(-1) comes back to the last visible record.
  GO(6);
  EXPECT_EQ(Here(), (Pos{6, false, false}));  // GO shows hidden records
  // Record 6 is the last one, so this step lands on the phantom; the step back then passes over
  // hidden 6 to 5.
  SKIP(1);
  SKIP(-1);
  EXPECT_EQ(Here(), (Pos{5, false, false}));
  // SKIP(0) stays put and rereads the record, so the native text is r5 again.
  SKIP(0);
  EXPECT_EQ(GetText(1), "r5        ");
  // RecCount counts hidden records as well: six, not three.
  EXPECT_EQ(RecCount(), 6);
}

TEST_F(WorkAreasTest, BothFlagsOnlyWhenNoRecordIsVisible) {
  Items({"r1", "r2"}, {1, 2});
  Use("items");
  SetIgnoreDel(true);
  GoTop();
  // With both records hidden, GoTop lands on the phantom 3 with both flags set; GoBottom gives the
  // same result.
  EXPECT_EQ(Here(), (Pos{3, true, true}));
  GoBottom();
  EXPECT_EQ(Here(), (Pos{3, true, true}));
  SetIgnoreDel(false);
  // Once hidden records are shown again, GoTop stops on record 1 with no flags.
  GoTop();
  EXPECT_EQ(Here(), (Pos{1, false, false}));
  // The index unit's positioning shows hidden records and knows no relation.
  Dbf4RawGo(2);
  EXPECT_EQ(Here(), (Pos{2, false, false}));
  // Raw positioning one past the count sets only the end flag, as SKIP does.
  Dbf4RawGo(3);
  EXPECT_EQ(Here(), (Pos{3, true, false}));
  Dbf4RawGo(0);
  EXPECT_EQ(Engine().LastError, 212);
  EXPECT_EQ(Engine().ErrorContext, "Invalid record number = 0 [Dbf4RawGo]");
  // items.dbf is rewritten with no records and opened in area 2, where both flags are set at once.
  Items({});
  Select(2);
  Use("items ALIAS EMPTY");
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(dBOF());
  // SKIP on an empty table reports the table as empty rather than past EOF.
  SKIP(1);
  EXPECT_EQ(Engine().ErrorContext, "Database \"" + CurrentArea()->Dbf.Name + "\" is empty. [SKIP]");
  // GO(1) on an empty table fails with 212 and keeps both flags.
  GO(1);
  EXPECT_EQ(Engine().LastError, 212);
  EXPECT_TRUE(dEOF() && dBOF());
}

TEST_F(WorkAreasTest, FieldQueries) {
  WriteTable("t.dbf", {{"NAME", 'C', 10}, {"PRICE", 'N', 8, 2}, {"BORN", 'D', 8}, {"OK", 'L', 1}},
             {{"x", "1.50", "20240131", "T"}});
  // With no table open, FieldCount sets 215 and names work area 1 in the context.
  FieldCount();
  EXPECT_EQ(Engine().LastError, 215);
  EXPECT_EQ(Engine().ErrorContext, "No database in use [FieldCount()]  WorkArea = 1");
  Use("t");
  EXPECT_EQ(FieldCount(), 4);
  EXPECT_EQ(FieldType(2), 'N');
  EXPECT_EQ(FieldLen(2), 8);
  EXPECT_EQ(FieldDec(2), 2);
  EXPECT_EQ(Field(3), "BORN");
  EXPECT_EQ(FieldLen(3), 8);
  // With Century on, the date field reports 10 characters instead of its stored 8.
  Engine().Century = true;
  EXPECT_EQ(FieldLen(3), 10);
  // FieldNo matches without regard to case or trailing blanks, so "price   " finds field 2.
  EXPECT_EQ(FieldNo("price   "), 2);
  // A longer name finds no field: the result is 0 and no error is set.
  EXPECT_EQ(FieldNo("PRICEXXXXXXX"), 0);
  EXPECT_EQ(Engine().LastError, 0);
  // An out-of-range field number gives a blank type and records the number in the context.
  EXPECT_EQ(FieldType(5), ' ');
  EXPECT_EQ(Engine().ErrorContext, "Invalid field number. [FieldType(5)]");
  EXPECT_EQ(FieldAddress(0), CurrentArea()->Native);
  // Native NAME takes 11 bytes, a length byte plus 10 characters, so PRICE starts 11 bytes later.
  EXPECT_EQ(FieldAddress(2) - FieldAddress(1), 11);
  // The raw record is 1 + 10 + 8 + 8 + 1 = 28 bytes: the delete byte and the four stored widths.
  EXPECT_EQ(RecSize(), 1 + 10 + 8 + 8 + 1);
  ClearRecord();
  // ClearRecord blanks the whole raw record, delete byte included, and empties the native text.
  EXPECT_EQ(CurrentArea()->Dbf.Raw, std::vector<uint8_t>(RecSize(), ' '));
  EXPECT_EQ(GetText(1), "");
  // The production-index flag is kept in the header.
  EXPECT_FALSE(GetMdxFlag());
  // The flag lives in the header: after Close there is no table to report it, and it comes back
  // true after reopening.
  SetMdxFlag(true);
  Close();
  EXPECT_FALSE(GetMdxFlag());
  Use("t");
  EXPECT_TRUE(GetMdxFlag());
}

TEST_F(WorkAreasTest, AppendReplaceDeleteRecallInAnExclusiveArea) {
  Items({"a", "b"});
  Use("items EXCLUSIVE");
  // Clearing first makes every field that is not set blank in the appended record.
  ClearRecord();
  SetText(1, "new");
  SetInt(2, 42);
  // Append writes the native record as a new record 3 and moves the area onto it.
  Append();
  ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
  EXPECT_EQ(Here(), (Pos{3, false, false}));
  EXPECT_EQ(RecCount(), 3);
  GO(1);
  SetText(1, "changed");
  Replace();
  ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
  // DeleteRec sets the raw delete byte, which Peek(0, 1) shows as '*'.
  DeleteRec();
  EXPECT_EQ(Peek(0, 1), "*");
  GO(2);
  // Moving away and back rereads record 1 from the file, so the replaced text and the delete flag
  // (native byte 1) were written.
  GO(1);
  EXPECT_EQ(GetText(1), "changed   ");
  EXPECT_EQ(FieldAddress(0)[0], 1);
  // RecallRec clears both the raw '*' and the native delete byte.
  RecallRec();
  EXPECT_EQ(Peek(0, 1), " ");
  EXPECT_EQ(FieldAddress(0)[0], 0);
  GoBottom();
  // On the phantom record RecallRec fails with 1103, and Replace is refused as at EOF.
  SKIP(1);
  RecallRec();
  EXPECT_EQ(Engine().LastError, 1103);
  Replace();
  EXPECT_EQ(Engine().ErrorContext,
            "Database \"" + CurrentArea()->Dbf.Name + "\" is at EOF. [REPLACE]");
  Close();
  // The header written at close holds the new count.
  Use("items");
  EXPECT_EQ(RecCount(), 3);
  GO(3);
  EXPECT_EQ(GetText(1), "new       ");
  EXPECT_EQ(GetInt(2), 42);
}

TEST_F(WorkAreasTest, LockRulesOfTheChangingCommandsInASharedArea) {
  Items({"a", "b"});
  Use("items");
  const std::string name = CurrentArea()->Dbf.Name;
  // In a shared area Append needs the file lock, and DeleteRec, Replace and RecallRec each need
  // the record lock; each failure has its own message.
  Append();
  EXPECT_EQ(Engine().LastError, 5);
  EXPECT_EQ(Engine().ErrorContext, "File must be locked to append: " + name + " [APPEND]");
  GO(1);
  DeleteRec();
  EXPECT_EQ(Engine().LastError, 1200);
  EXPECT_EQ(Engine().ErrorContext, name + " Record not locked [DeleteRec]");
  Replace();
  EXPECT_EQ(Engine().ErrorContext, "Record #1 in " + name + " [REPLACE]");
  RecallRec();
  EXPECT_EQ(Engine().ErrorContext, "Record not locked [RecallRec]");
  // The append lock is not a record lock.
  ASSERT_TRUE(ALock());
  DeleteRec();
  EXPECT_EQ(Engine().LastError, 1200);
  Engine().LastError = 0;
  // Under ALock the append succeeds and the count grows to 3.
  Append();
  EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
  EXPECT_EQ(RecCount(), 3);
  Unlock();
  GO(1);
  // A record lock on record 1 lets DeleteRec and Replace write, as the raw peeks below show.
  ASSERT_TRUE(RLock());
  Engine().LastError = 0;
  DeleteRec();
  SetText(1, "locked");
  Replace();
  EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
  EXPECT_EQ(Peek(1, 1), "locked    ");
  EXPECT_EQ(Peek(0, 1), "*");
}

TEST_F(WorkAreasTest, FilterAndWhileScopes) {
  Items({"r1", "r2", "r3", "r4", "r5", "r6"});
  Use("items");
  // NUM equals the record number here, so the filter shows records 2, 4 and 6.
  SetFilterProc([] { return GetInt(2) % 2 == 0; });
  GoTop();
  EXPECT_EQ(RecNo(), 2);
  SKIP(1);
  EXPECT_EQ(RecNo(), 4);
  GoBottom();
  EXPECT_EQ(RecNo(), 6);
  // Clearing the filter does not start a while scope; IsWhileOn stays false until a while
  // procedure is set.
  SetFilterProc(nullptr);
  EXPECT_FALSE(IsWhileOn());
  SetWhileProc([] { return GetInt(2) >= 2 && GetInt(2) <= 4; });
  EXPECT_TRUE(IsWhileOn());
  GO(3);
  // GoFirst and GoLast go to the ends of the while scope (2 and 4), not of the table.
  GoFirst();
  EXPECT_EQ(RecNo(), 2);
  GoLast();
  EXPECT_EQ(RecNo(), 4);
  // A record outside the scope is left for the next one that passes.
  SetWhileProc([] { return GetInt(2) != 3; });
  GO(3);
  // SkipIfHidden returns true when it moved off record 3 to 4, and false when the current record
  // already passes.
  EXPECT_TRUE(SkipIfHidden());
  EXPECT_EQ(RecNo(), 4);
  EXPECT_FALSE(SkipIfHidden());
}

// Global counter, because the hook takes no arguments and has no other place to record its calls.
int g_hookCalls = 0;
void CountingHook() { ++g_hookCalls; }
// A hook that moves its own area, which the engine must refuse.
void MovingHook() { GO(1); }

TEST_F(WorkAreasTest, RelationHookRunsAfterMovesAndMayNotMoveTheArea) {
  Items({"a", "b", "c"});
  Use("items");
  g_hookCalls = 0;
  // SetRelationHook returns the previous hook and calls the new one at once, so the count is
  // already 1.
  EXPECT_EQ(SetRelationHook(CountingHook), nullptr);
  EXPECT_EQ(g_hookCalls, 1);
  GoTop();
  SKIP(1);
  GO(3);
  // GoTop, SKIP and GO each run the hook once: 1 + 3 = 4.
  EXPECT_EQ(g_hookCalls, 4);
  EXPECT_EQ(SetRelationHook(MovingHook), CountingHook);
  GO(2);
  // A hook that moves the area makes the move end with error 224.
  EXPECT_EQ(Engine().LastError, 224);
}

TEST_F(WorkAreasTest, ShutdownRoutineIsRegisteredAgainAfterAnEngineReset) {
  Items({"a"});
  ResetEngine(0x0409);
  Engine().ErrorsOn = false;
  // ResetEngine drops the registration; the first USE registers ShutdownWorkAreas again.
  EXPECT_EQ(Engine().ShutdownProc, nullptr);
  Use("items EXCLUSIVE");
  EXPECT_EQ(Engine().ShutdownProc, &ShutdownWorkAreas);
  ClearRecord();
  SetText(1, "last");
  Append();
  // The halt path closes the tables, writing the header with the new count.
  int status = -1;
  // The halt lambda captures nothing, so it reaches the local status through this static pointer.
  static int* statusOut = nullptr;
  statusOut = &status;
  Engine().HaltProc = [](int s) { *statusOut = s; };
  Engine().ErrorsOn = true;
  // With errors on, this error takes the halt path: HaltProc receives status 212, and the tables
  // are closed, leaving area 1 empty.
  SetError(kErrOutOfRange, "test");
  EXPECT_EQ(status, 212);
  EXPECT_EQ(WorkArea(1), nullptr);
  Engine().HaltGuard = false;
  Engine().ErrorsOn = false;
  Use("items");
  // Two records on reopening show that the header written on the halt path counted the appended
  // one.
  EXPECT_EQ(RecCount(), 2);
  ResetWorkAreas();
  // ResetWorkAreas leaves the shutdown routine registered.
  EXPECT_EQ(Engine().ShutdownProc, &ShutdownWorkAreas);
}

// An index driver over the records in reverse order, to see that the
// commands navigate through the table and keep the semaphore balanced.
struct ReverseIndex {
  // Counters and flags are static because the driver entries are lambdas without captures.
  static inline int readDepth = 0;
  static inline int writeDepth = 0;
  static inline int appended = 0;
  static inline int edits = 0;
  static inline bool eof = false;
  static inline bool bof = false;
  static int32_t Count() { return CurrentArea()->Dbf.RecordCount; }
  static void Install() {
    // The statics outlive each test, so every Install starts the counters from zero.
    readDepth = writeDepth = appended = edits = 0;
    TIndexDriver& d = IndexDriver();
    d.IndexOpen = [] { return true; };
    d.SyncIndex = [] { eof = RecNo() > Count(); };
    // First returns the highest record number, since this index runs in reverse.
    d.First = [] {
      bof = eof = false;
      return Count();
    };
    d.Last = [] {
      bof = eof = false;
      return int32_t{1};
    };
    // Next steps to the lower record number; below 1 it sets eof and returns Count()+1, the
    // phantom record.
    d.Next = [] {
      int32_t n = RecNo() - 1;
      eof = n < 1;
      return eof ? Count() + 1 : n;
    };
    // Prior steps to the higher record number; past the count it sets bof and returns 0.
    d.Prior = [] {
      int32_t n = RecNo() + 1;
      bof = n > Count();
      return bof ? 0 : n;
    };
    d.Eof = [] { return eof; };
    d.Bof = [] { return bof; };
    d.SetBof = [](bool on) { bof = on; };
    d.SetEof = [](bool on) { eof = on; };
    d.AppendNewKey = [] { ++appended; };
    d.BeforeEdit = [] { ++edits; };
    d.AfterEdit = [] { ++edits; };
    // Each enter adds 1 and each leave subtracts 1, so a depth of 0 after the commands means they
    // were balanced.
    d.SetReadSemaphore = [](bool enter) { readDepth += enter ? 1 : -1; };
    d.SetLockSemaphore = [](bool enter) { writeDepth += enter ? 1 : -1; };
  }
};

TEST_F(WorkAreasTest, NavigationGoesThroughTheIndexDriver) {
  Items({"a", "b", "c", "d"}, {3});
  Use("items EXCLUSIVE");
  ReverseIndex::Install();
  SetIgnoreDel(true);
  GoTop();
  EXPECT_EQ(RecNo(), 4);
  SKIP(1);
  // From 4, Next yields 3, which is hidden, so SKIP asks again and lands on 2.
  EXPECT_EQ(RecNo(), 2);  // 3 is hidden
  // 2 gives 1 and then below 1, so the area reaches the end.
  SKIP(2);
  EXPECT_TRUE(dEOF());
  GoBottom();
  EXPECT_EQ(RecNo(), 1);
  SKIP(-1);
  EXPECT_EQ(RecNo(), 2);
  SetText(1, "edited");
  Replace();
  ClearRecord();
  Append();
  EXPECT_EQ(ReverseIndex::appended, 1);
  // Replace and Append together raise the edit counter twice and the append counter once.
  EXPECT_EQ(ReverseIndex::edits, 2);
  EXPECT_EQ(ReverseIndex::readDepth, 0);
  EXPECT_EQ(ReverseIndex::writeDepth, 0);
}

// A parser driver whose only expression is "even record".
struct EvenRecordParser {
  static inline int compiled = 0;
  static inline int freed = 0;
  static inline int32_t result = 0;
  static void Install() {
    compiled = freed = 0;
    TParserDriver& p = ParserDriver();
    // Compile accepts one text only and returns the address of a static int as an opaque handle;
    // any other text gives nullptr.
    p.Compile = [](const std::string& text) -> TCompiledExpression* {
      if (text != "MOD(RECNO(),2)=0") return nullptr;
      ++compiled;
      static int token;
      return reinterpret_cast<TCompiledExpression*>(&token);
    };
    // Free counts only non-null handles and always nulls the caller's pointer.
    p.Free = [](TCompiledExpression*& e) {
      if (e != nullptr) ++freed;
      e = nullptr;
    };
    p.Evaluate = [](TCompiledExpression*&) -> const void* {
      // The result is 1 for an even record number, read by the filter as true.
      result = RecNo() % 2 == 0 ? 1 : 0;
      return &result;
    };
    p.Linked = true;
  }
};

TEST_F(WorkAreasTest, FilterExpressionIsEvaluatedThroughTheParserDriver) {
  Items({"a", "b", "c", "d"});
  Use("items");
  // Before Install the filter expression is refused with 220.
  EXPECT_FALSE(SetFilterExpression("MOD(RECNO(),2)=0"));
  EXPECT_EQ(Engine().LastError, 220);
  EvenRecordParser::Install();
  ASSERT_TRUE(SetFilterExpression("MOD(RECNO(),2)=0"));
  GoTop();
  EXPECT_EQ(RecNo(), 2);
  GoBottom();
  EXPECT_EQ(RecNo(), 4);
  // A text that does not compile still frees the filter in place, so freed becomes 1.
  EXPECT_FALSE(SetFilterExpression("bad"));
  EXPECT_EQ(EvenRecordParser::freed, 1);
  ASSERT_TRUE(SetFilterExpression("MOD(RECNO(),2)=0"));
  // Close frees the filter set at 491, bringing the count to 2.
  Close();
  EXPECT_EQ(EvenRecordParser::freed, 2);
}

TEST_F(WorkAreasTest, MemoFileIsOpenedAndClosedThroughTheMemoDriver) {
  WriteTable("m.dbf", {{"NAME", 'C', 10}}, {{"a"}});
  std::string bytes = zl::test::ReadFile("m.dbf");
  bytes[0] = static_cast<char>(0x8B);
  zl::test::WriteFile("m.dbf", bytes);
  static std::string opened;
  static bool closed = false;
  opened.clear();
  MemoDriver().OpenMemofile = [](const std::string& name) { opened = name; };
  MemoDriver().CloseMemofile = [] { closed = true; };
  Use("m");
  // The memo driver receives the table name without its extension.
  EXPECT_EQ(opened, StripExtension(CurrentArea()->Dbf.Name));
  Close();
  EXPECT_TRUE(closed);
  // An open entry that sets LastError makes USE fail with the memo message and leaves the area
  // empty.
  MemoDriver().OpenMemofile = [](const std::string&) { Engine().LastError = 2; };
  EXPECT_FALSE(USE("m"));
  EXPECT_EQ(Engine().LastError, 2);
  EXPECT_EQ(Engine().ErrorContext, "Problem opening memo file [USE(m,<@Buffer>,0)]");
  EXPECT_EQ(CurrentArea(), nullptr);
}

}  // namespace
}  // namespace zl::storage
