// Several processes appending to one shared table with its production
// index and navigating it at the same time: each process its own handles
// (a child of fork works in a work area of its own); at the end the tree
// is valid, every record has exactly one key in every tag and every key is
// found.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "index_test_support.h"
#include "process_test_support.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/index.h"
#include "storage/index_driver.h"
#include "storage/index_nav.h"
#include "storage/work_areas.h"
#include "storage/xexpr.h"
#include "work_areas_test_support.h"

namespace zl::storage {
namespace {

using test::LastErrorText;
using test::StartChild;
using test::Wait;

class IndexUpdateProcessTest : public test::IndexTest {
 protected:
  // The bar code of process p's i-th record.
  static std::string Code(int p, int i) {
    char text[16];
    std::snprintf(text, sizeof text, "P%d-%06d", p, i);
    return text;
  }

  // A child's work: `count` appends under the append lock, every 10 a
  // replace of one of its own earlier records, and every 50 a Find of one
  // of its own earlier keys and a walk over part of the table in tag order. 0 when all went well;
  // the failure is printed.
  static int Appender(int p, int count) {
    auto fail = [&](int code, const char* what) {
      std::fprintf(stderr, "process %d: %s: %s\n", p, what, LastErrorText().c_str());
      return code;
    };
    if (!USE("t ALIAS P" + std::to_string(p)) || !SetIndexTo()) return fail(1, "open");
    for (int i = 0; i < count; ++i) {
      const auto start = std::chrono::steady_clock::now();
      while (!ALock()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30))
          return fail(2, "append lock");
        usleep(200);
      }
      ClearRecord();
      test::SetText(1, "P" + std::to_string(p));
      test::SetInt(2, i);
      test::SetText(3, Code(p, i));
      Append();
      Unlock();
      if (Engine().LastError != 0) return fail(3, "append");
      if (i % 10 == 9) {
        // A replace of an earlier record of its own moves its NUM key.
        if (!Find(Code(p, i - 5)) || !RLock()) return fail(8, "find for replace");
        test::SetInt(2, (i * 7 + p) % 90000);
        Replace();
        Unlock();
        if (Engine().LastError != 0) return fail(9, "replace");
      }
      if (i % 50 != 49) continue;
      if (!Find(Code(p, i - 25)) || test::GetText(3) != Code(p, i - 25) + "    ")
        return fail(4, "find");
      GoTop();
      std::string previous;
      for (int step = 0; step < 40 && !dEOF(); ++step) {
        const std::string code = test::GetText(3);
        if (code < previous) return fail(5, "order");
        previous = code;
        SKIP(1);
      }
      if (Engine().LastError != 0) return fail(6, "walk");
    }
    Close();
    return Engine().LastError == 0 ? 0 : fail(7, "close");
  }

  // Runs `processes` appenders at once and checks the result.
  void RunAppenders(int processes, int count) {
    test::WriteTable("t.dbf", test::ItemFields(), {});
    ASSERT_TRUE(USE("t EXCLUSIVE"));
    TTagDescriptor cb;
    cb.Name = "CB";
    cb.KeyExpression = "CB";
    TTagDescriptor num;
    num.Name = "NUM";
    num.KeyExpression = "NUM";
    ASSERT_TRUE(MakeIndex({cb, num})) << LastErrorText();
    Close();

    // The children start together once all of them are there.
    test::Channel start;
    std::vector<pid_t> children;
    for (int p = 1; p <= processes; ++p)
      children.push_back(StartChild(
          [p, count, &start] { return start.Receive() == 'G' ? Appender(p, count) : 9; }));
    for (int p = 1; p <= processes; ++p) start.Send('G');
    for (pid_t child : children) EXPECT_EQ(Wait(child), 0);
    EXPECT_FALSE(FileExists("t.@S@"));  // every process logged out

    ASSERT_TRUE(USE("t EXCLUSIVE"));
    ASSERT_TRUE(SetIndexTo()) << LastErrorText();
    const int total = processes * count;
    ASSERT_EQ(RecCount(), total);
    TIndexArea& index = *CurrentIndexArea();
    for (int s = 1; s <= 2; ++s) {
      TIndexTag& tag = *index.Tags[static_cast<size_t>(s)];
      const TTreeCheck check =
          CheckTagTree(index.Index.File, tag.Header.data(), tag.Compare, RecCount(), false);
      ASSERT_TRUE(check.ok()) << check.Error;
      EXPECT_EQ(check.Keys, total);  // records are distinct, so no key is lost or twice
    }
    // Every record stands in the NUM tag under its current key.
    SetOrderToTag("NUM");
    for (int32_t r = 1; r <= total; ++r) {
      GO(r);
      ASSERT_EQ(Engine().LastError, 0) << r << ": " << LastErrorText();
    }
    SetOrderToTag("CB");
    for (int32_t r = 1; r <= total; ++r) {
      GO(r);
      const std::string code = test::GetText(3);
      ASSERT_TRUE(Find(code)) << code;
      ASSERT_EQ(RecNo(), r) << code;
    }
  }
};

TEST_F(IndexUpdateProcessTest, TwoProcessesAppendAndNavigateOneIndexedTable) {
  RunAppenders(2, 400);
}

TEST_F(IndexUpdateProcessTest, FourProcessesAppendAThousandRecordsEach) { RunAppenders(4, 1000); }

// A walk of a shared table in either order, begun before another process
// appended a record and rewrote one: the walk reaches the appended record
// (in its place in the CB order, or at the end of the natural order) and
// reads the rewritten one as it is now.
TEST_F(IndexUpdateProcessTest, AWalkSeesWhatAnotherProcessWroteAfterItBegan) {
  for (const bool natural : {false, true}) {
    SCOPED_TRACE(natural ? "natural order" : "CB order");
    test::WriteTable("w.dbf", test::ItemFields(),
                     {{"one", "1", "A1"}, {"two", "2", "A2"}, {"three", "3", "A3"}});
    ASSERT_TRUE(USE("w EXCLUSIVE"));
    TTagDescriptor cb;
    cb.Name = "CB";
    cb.KeyExpression = "CB";
    ASSERT_TRUE(MakeIndex({cb})) << LastErrorText();
    Close();

    ASSERT_TRUE(USE("w")) << LastErrorText();
    ASSERT_TRUE(SetIndexTo()) << LastErrorText();
    if (natural) Set_Order_To(0);
    GoTop();
    ASSERT_EQ(RecNo(), 1);
    pid_t child = StartChild([] {
      if (!USE("w ALIAS CHILD") || !SetIndexTo() || !ALock()) return 1;
      ClearRecord();
      test::SetText(1, "four");
      test::SetInt(2, 4);
      test::SetText(3, "A25");
      Append();
      Unlock();
      GO(2);
      if (Engine().LastError != 0 || !RLock()) return 2;
      test::SetText(1, "TWO");
      Replace();
      Unlock();
      return Engine().LastError == 0 ? 0 : 3;
    });
    ASSERT_EQ(Wait(child), 0);

    std::vector<std::pair<int32_t, std::string>> walked;
    for (int step = 0; step < 10 && !dEOF(); ++step) {
      walked.emplace_back(RecNo(), test::GetText(1));
      SKIP(1);
    }
    EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
    const std::vector<std::pair<int32_t, std::string>> expected =
        natural ? std::vector<std::pair<int32_t, std::string>>{{1, "one       "},
                                                               {2, "TWO       "},
                                                               {3, "three     "},
                                                               {4, "four      "}}
                : std::vector<std::pair<int32_t, std::string>>{
                      {1, "one       "}, {2, "TWO       "}, {4, "four      "}, {3, "three     "}};
    EXPECT_EQ(walked, expected);
    Close();
  }
}

// Another process's append that failed takes its record back off the file
// after this walk had counted it: reading it fails once, and the next walk
// ends where the records end instead of failing there again.
TEST_F(IndexUpdateProcessTest, ARecordTakenBackByAFailedAppendEndsTheNextWalk) {
  test::WriteTable("w.dbf", test::ItemFields(),
                   {{"one", "1", "A1"}, {"two", "2", "A2"}, {"three", "3", "A3"}});
  const auto three_records = std::filesystem::file_size("w.dbf");
  ASSERT_TRUE(USE("w")) << LastErrorText();
  pid_t child = StartChild([] {
    if (!USE("w ALIAS CHILD") || !ALock()) return 1;
    ClearRecord();
    test::SetText(1, "four");
    Append();
    Unlock();
    return Engine().LastError == 0 ? 0 : 2;
  });
  ASSERT_EQ(Wait(child), 0);
  GO(4);
  ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
  // What the failed append leaves: the file as it was before it.
  std::filesystem::resize_file("w.dbf", three_records);
  GO(4);
  EXPECT_NE(Engine().LastError, 0);
  Engine().LastError = 0;
  std::vector<int32_t> walked;
  for (GO(1); !dEOF() && walked.size() < 10; SKIP(1)) walked.push_back(RecNo());
  EXPECT_EQ(Engine().LastError, 0) << LastErrorText();
  EXPECT_EQ(walked, (std::vector<int32_t>{1, 2, 3}));
  Close();
}

}  // namespace
}  // namespace zl::storage
