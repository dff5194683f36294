// The scan scope of a work area on a shared table: what it keeps across
// moves stays current where the other users need it. A write of this
// process, through another handle, is read at once; another process's
// rewrite is read at the latest after the scope; an append that another
// process took back still ends the walk; and a writer of another process
// gets in between the batches of a scan that goes on. The other processes
// are forked children with handles of their own; a write "by another
// process" that needs no lock is made through a plain handle on the file.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "index_test_support.h"
#include "platform/os/file.h"
#include "process_test_support.h"
#include "storage/dbf_format.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/index.h"
#include "storage/index_driver.h"
#include "storage/work_areas.h"
#include "work_areas_test_support.h"

namespace zl::storage {
namespace {

using test::LastErrorText;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 600;

// Codes in an order other than the records'.
std::string Code(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "C%05d", (n * 389) % 100003);
  return text;
}

class ScanTest : public test::IndexTest {
 protected:
  // The table of kRecords records (NAME "v1", NUM the record number, CB its
  // code) with its CB tag, open shared in area 1.
  static void Build() {
    std::vector<std::vector<std::string>> rows;
    for (int n = 1; n <= kRecords; ++n) rows.push_back({"v1", std::to_string(n), Code(n)});
    test::WriteTable("t.dbf", test::ItemFields(), rows);
    ASSERT_TRUE(USE("t EXCLUSIVE"));
    ASSERT_TRUE(MakeIndex({test::MakeTag("CB", "CB")})) << LastErrorText();
    Close();
    Select(1);
    ASSERT_TRUE(USE("t ALIAS SCAN")) << LastErrorText();
    ASSERT_TRUE(SetIndexTo()) << LastErrorText();
  }

  // The NAME of record n as the file holds it, written through a handle of
  // its own, as another process writes it.
  static void WriteName(int32_t n, const std::string& name) {
    zl::os::File file;
    ASSERT_EQ(file.Open("t.dbf", zl::os::kModeReadWriteShared), 0);
    const uint64_t at = RecordOffsetOf(n) + 1;
    const std::string text = name + std::string(10 - name.size(), ' ');
    ASSERT_EQ(file.WriteAt(at, text.data(), text.size()), 0);
  }

  static uint64_t RecordOffsetOf(int32_t n) {
    const TWorkArea* a = CurrentArea();
    return a->Dbf.HeaderLength + static_cast<uint64_t>(n - 1) * a->Dbf.RecordLength;
  }
};

// Area 1 walks in record order and in CB order; after its first moves
// (records ahead read in a block), area 2, on its own handle of the same
// file, rewrites a record ahead: area 1 reads the new text when it gets
// there. Another process's write to a record read ahead is read after the
// scope at the latest.
TEST_F(ScanTest, WritesOfThisProcessAreReadAtOnceAndOthersAfterTheScope) {
  Build();
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "CB order" : "record order");
    Select(1);
    Set_Order_To(indexed ? 1 : 0);
    const std::vector<int32_t> walk = test::ForwardRecords();
    ASSERT_EQ(walk.size(), static_cast<size_t>(kRecords));
    const int32_t ours = walk[20];
    const int32_t others = walk[3];
    BeginScan();
    GoTop();
    SKIP(1);
    SKIP(1);
    // The writer's index waits for no reader of this process: the scan's
    // batch leaves first.
    Select(2);
    ASSERT_TRUE(USE("t ALIAS WRITER")) << LastErrorText();
    ASSERT_TRUE(SetIndexTo()) << LastErrorText();
    GO(ours);
    ASSERT_TRUE(RLock());
    test::SetText(1, indexed ? "v3" : "v2");
    Replace();
    Unlock();
    ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
    Close();
    Select(1);
    WriteName(others, indexed ? "v5" : "v4");
    std::string seen_ours, seen_others;
    for (size_t i = 3; i < walk.size() && !dEOF(); ++i) {
      SKIP(1);
      ASSERT_EQ(RecNo(), walk[i]);
      if (RecNo() == ours) seen_ours = test::GetText(1);
      if (RecNo() == others) seen_others = test::GetText(1);
    }
    EXPECT_EQ(seen_ours, std::string(indexed ? "v3" : "v2") + std::string(8, ' '));
    EXPECT_TRUE(seen_others.rfind("v1", 0) == 0 || seen_others.rfind(indexed ? "v5" : "v4", 0) == 0)
        << seen_others;
    EndScan();
    GO(others);
    EXPECT_EQ(test::GetText(1), std::string(indexed ? "v5" : "v4") + std::string(8, ' '));
  }
}

// Another process appends a record and takes it back again (its write
// failed): the scan, which counted it meanwhile, ends where the records end.
TEST_F(ScanTest, AnAppendTakenBackEndsTheWalk) {
  Build();
  Set_Order_To(0);
  BeginScan();
  GoTop();
  SKIP(1);
  const int32_t length = CurrentArea()->Dbf.RecordLength;
  zl::os::File file;
  ASSERT_EQ(file.Open("t.dbf", zl::os::kModeReadWriteShared), 0);
  const uint64_t end = RecordOffsetOf(kRecords + 1);
  std::string record(static_cast<size_t>(length), ' ');
  record += static_cast<char>(dbf::kEndOfFile);
  ASSERT_EQ(file.WriteAt(end, record.data(), record.size()), 0);
  ASSERT_EQ(RecCount(), kRecords + 1);
  ASSERT_EQ(file.Truncate(end), 0);
  const char eof = static_cast<char>(dbf::kEndOfFile);
  ASSERT_EQ(file.WriteAt(end, &eof, 1), 0);
  int32_t last = 0;
  int moves = 2;
  for (; !dEOF() && moves <= kRecords + 2; ++moves) {
    last = RecNo();
    SKIP(1);
  }
  EndScan();
  EXPECT_EQ(last, kRecords);
  EXPECT_EQ(RecCount(), kRecords);
}

// A child waits, as a writer, for the readers of the index while this
// process scans in CB order: its append gets in while the scan goes on,
// and the scan reaches its record, whose key sorts after all others.
TEST_F(ScanTest, AWriterOfAnotherProcessGetsInBetweenTheBatchesOfAScan) {
  Build();
  test::Channel go;
  const pid_t child = test::StartChild([&] {
    if (!USE("t ALIAS CHILD") || !SetIndexTo()) return 1;
    if (go.Receive() != 'g') return 2;
    if (!ALock()) return 3;
    ClearRecord();
    test::SetText(1, "child");
    test::SetInt(2, kRecords + 1);
    test::SetText(3, "ZZZZZ");
    Append();
    Unlock();
    if (Engine().LastError != 0) return 4;
    zl::os::File marker;
    return marker.Create("appended", zl::os::kModeReadWriteExclusive) == 0 ? 0 : 5;
  });
  BeginScan();
  GoTop();
  go.Send('g');
  // The scan walks the table over and over, inside its scope, until the
  // child's record is there.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  bool appended = false;
  while (!appended && Clock::now() < deadline) {
    if (dEOF()) GoTop();
    SKIP(1);
    ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
    appended = FileExists("appended");
  }
  EXPECT_TRUE(appended);
  int32_t last = 0;
  while (!dEOF()) {
    last = RecNo();
    SKIP(1);
  }
  EndScan();
  EXPECT_EQ(last, kRecords + 1);
  EXPECT_EQ(test::Wait(child), 0);
}

// The walk of a scan is made only where a move does no more than the
// walk: a filter, a WHILE scope or a relation hook leave it to GoTop and
// SKIP; so does an area outside a scan scope.
TEST_F(ScanTest, AWalkIsLeftToSkipWhereAMoveDoesMore) {
  Build();
  EXPECT_FALSE(StartScanWalk(false));
  BeginScan();
  ASSERT_TRUE(SetFilterExpression("NUM>3"));
  EXPECT_FALSE(StartScanWalk(false));
  ASSERT_TRUE(SetFilterExpression(""));
  ASSERT_TRUE(SetWhileExpression("NUM<10"));
  EXPECT_FALSE(StartScanWalk(true));
  ASSERT_TRUE(SetWhileExpression(""));
  SetRelationHook([] {});
  EXPECT_FALSE(StartScanWalk(false));
  SetRelationHook(nullptr);
  ASSERT_TRUE(StartScanWalk(false));
  int32_t walked = 0;
  while (ScanWalkNext()) ++walked;
  EndScanWalk();
  EndScan();
  EXPECT_EQ(walked, kRecords);
  EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
}

}  // namespace
}  // namespace zl::storage
