// Processes killed while they hold a shared index: a writer in its hold, a
// reader inside, and writers killed at each write of the index file during
// an append and a replace (between a record's write and its keys, between
// taking a key out and putting its new one in, inside a node's split). The
// copy that goes on finds the index free within a second, the index holds
// every record under its current key in every tag, and the next free
// number is never one the table holds already. A holder that is alive is
// waited for as before. Each process has its own handles; the killed ones
// are forked children ended by SIGKILL.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "index_test_support.h"
#include "platform/os/testing.h"
#include "process_test_support.h"
#include "storage/bytes.h"
#include "storage/engine_errors.h"
#include "storage/index.h"
#include "storage/index_driver.h"
#include "storage/index_nav.h"
#include "storage/index_semaphore.h"
#include "storage/mdx_file.h"
#include "storage/work_areas.h"
#include "work_areas_test_support.h"

namespace zl::storage {
namespace {

using test::Channel;
using test::LastErrorText;
using Clock = std::chrono::steady_clock;

// Records from this number on have a key in the HIGH tag.
constexpr int kHighFrom = 30;

std::string Code(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "C%05d", n);
  return text;
}

// How a child ended: 0 and up its exit status, -1 killed by SIGKILL, -2
// anything else.
int Ended(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -2;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? -1 : -2;
}

// Opens the table and its index in the child's own work area.
bool OpenInChild() { return USE("t ALIAS CHILD") && SetIndexTo(); }

// The next free number as the program asks for it: the highest NUM in the
// NUM order, plus one.
int32_t NextNumber() {
  SetOrderToTag("NUM");
  GoBottom();
  const int32_t next = dEOF() ? 1 : test::GetInt(2) + 1;
  SetOrderToTag("CB");
  return next;
}

class IndexTakeoverTest : public test::IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    // Long enough that a copy waiting for a holder that is gone fails
    // plainly instead of passing late.
    IndexSemaphores().LockTimeoutMs = 5000;
    IndexSemaphores().WriterTimeoutSeconds = 20;
  }

  // Writes the table of `records` records (NUM = record number, CB its
  // code) with a fresh index, and opens it shared in area 1 as the copy
  // that goes on. A CB leaf holds 50 keys and the bulk build fills them:
  // with 50 records the root is a full leaf, with 120 the first leaf is
  // full.
  static void Build(int records) {
    CloseAll();
    std::vector<std::vector<std::string>> rows;
    for (int n = 1; n <= records; ++n)
      rows.push_back({"N" + std::to_string(n), std::to_string(n), Code(n)});
    test::WriteTable("t.dbf", test::ItemFields(), rows);
    ASSERT_TRUE(USE("t EXCLUSIVE"));
    ASSERT_TRUE(MakeIndex({test::MakeTag("CB", "CB"), test::MakeTag("NUM", "NUM"),
                           test::MakeTag("HIGH", "CB", "NUM>=" + std::to_string(kHighFrom))}))
        << LastErrorText();
    Close();
    // What a killed child left of the semaphore file goes with its table.
    zl::os::DeleteFile("t.@S@");
    ASSERT_TRUE(USE("t ALIAS PARENT")) << LastErrorText();
    ASSERT_TRUE(SetIndexTo()) << LastErrorText();
  }

  // Appends a record of this process under the append lock.
  static void AppendRecord(int32_t number, const std::string& code) {
    ASSERT_TRUE(ALock()) << LastErrorText();
    ClearRecord();
    test::SetText(1, "parent");
    test::SetInt(2, number);
    test::SetText(3, code);
    Append();
    Unlock();
    ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
  }

  // Every tag holds each record its FOR condition admits exactly once, in
  // the order of its key; every record's key finds it; no NUM is there
  // twice.
  static void ExpectIndexMatchesTable() {
    Set_Order_To(0);
    std::map<int32_t, std::pair<int32_t, std::string>> table;  // record -> NUM, CB
    std::set<int32_t> numbers;
    for (GoTop(); !dEOF(); SKIP(1)) {
      table[RecNo()] = {test::GetInt(2), test::GetText(3)};
      EXPECT_TRUE(numbers.insert(test::GetInt(2)).second)
          << "number given twice: " << test::GetInt(2);
    }
    ASSERT_EQ(static_cast<int32_t>(table.size()), RecCount());
    struct TagWalk {
      const char* name;
      bool byNumber;
      bool high;
    };
    for (const TagWalk& w :
         {TagWalk{"CB", false, false}, TagWalk{"NUM", true, false}, TagWalk{"HIGH", false, true}}) {
      SCOPED_TRACE(w.name);
      SetOrderToTag(w.name);
      std::vector<int32_t> seen;
      std::pair<int32_t, std::string> previous{-1, ""};
      for (GoTop(); !dEOF() && seen.size() <= table.size(); SKIP(1)) {
        const auto& values = table[RecNo()];
        if (w.byNumber)
          EXPECT_LE(previous.first, values.first) << RecNo();
        else
          EXPECT_LE(previous.second, values.second) << RecNo();
        previous = values;
        seen.push_back(RecNo());
      }
      ASSERT_EQ(Engine().LastError, 0) << LastErrorText();
      std::vector<int32_t> expected;
      for (const auto& [record, values] : table)
        if (!w.high || values.first >= kHighFrom) expected.push_back(record);
      std::sort(seen.begin(), seen.end());
      EXPECT_EQ(seen, expected);
    }
    SetOrderToTag("CB");
    for (const auto& [record, values] : table) {
      ASSERT_TRUE(Find(values.second)) << values.second;
      EXPECT_EQ(test::GetText(3), values.second);
    }
  }

  // What the copy that goes on does after a holder stopped: takes the next
  // number and appends (a reader enters first), or appends at once (the
  // writer comes first); either within a second.
  void GoOn(bool readerFirst, const std::string& code) {
    const auto start = Clock::now();
    int32_t number = 0;
    if (readerFirst) {
      number = NextNumber();
    } else {
      // A number no one else gives.
      number = 90000 + static_cast<int32_t>(RecCount());
    }
    AppendRecord(number, code);
    const auto took = Clock::now() - start;
    // The bound a user is promised, not a measure of speed.
    EXPECT_LT(took, std::chrono::seconds(1));
    ASSERT_EQ(test::GetText(3), code + std::string(13 - code.size(), ' '));
    ASSERT_EQ(test::GetInt(2), number);
  }
};

// A writer in its hold, a reader inside the index, and a scan between two
// moves of a batch (the reader entry held across them), each in another
// process: while it lives, an append here waits for it and fails as it
// always did; once it is killed, the append goes through at once.
TEST_F(IndexTakeoverTest, AHolderIsWaitedForWhileItLivesAndNotOnceKilled) {
  Build(120);
  enum Holder { kWriter, kReader, kScan };
  struct Case {
    const char* name;
    Holder holder;
    const char* failure;  // the message of the append while the holder lives
  };
  for (const Case& c : {Case{"writer", kWriter, "Cannot lock index semaphore file"},
                        Case{"reader", kReader, "second timeout, cannot read"},
                        Case{"scan", kScan, "second timeout, cannot read"}}) {
    SCOPED_TRACE(c.name);
    Channel held;
    const pid_t child = test::StartChild([&] {
      if (!OpenInChild()) return 1;
      if (c.holder == kWriter) {
        SetLockSemaphoreProc(true);
      } else if (c.holder == kReader) {
        SetReadSemaphoreProc(true);
      } else {
        BeginScan();
        GoTop();
        for (int i = 0; i < 3; ++i) SKIP(1);
        // A batch that lasted past its time is left at the end of its move,
        // which a loaded machine can make the last one: move on until a
        // batch holds the reader entry.
        for (int i = 0; i < 1000 && WorkAreaState().HeldScanBatches == 0; ++i) {
          SKIP(i % 2 == 0 ? 1 : -1);
        }
        if (Engine().LastError != 0 || dEOF() || WorkAreaState().HeldScanBatches == 0) return 2;
      }
      held.Send('H');
      for (;;) pause();
    });
    ASSERT_EQ(held.Receive(), 'H');
    IndexSemaphores().LockTimeoutMs = 300;
    IndexSemaphores().WriterTimeoutSeconds = 1;
    ASSERT_TRUE(ALock());
    try {
      Append();
      ADD_FAILURE() << "appended beside a live holder";
    } catch (const EStorageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.failure), std::string::npos) << e.what();
    }
    Unlock();
    Engine().LastError = 0;
    IndexSemaphores().LockTimeoutMs = 5000;
    IndexSemaphores().WriterTimeoutSeconds = 20;

    kill(child, SIGKILL);
    ASSERT_EQ(Ended(child), -1);
    GoOn(false, std::string("AFTER-") + c.name);
    ExpectIndexMatchesTable();
  }
}

// A child appends (a key in the middle of CB, which splits its full leaf
// or its full root, then one at the front) or replaces a record's CB and
// NUM, and is killed at the k-th write to the index file, for every k until
// one finishes, each time on a fresh table: the copy that goes on finds the
// index free and whole. Killed inside a split, a whole half of a node may
// be out of reach of the tree.
TEST_F(IndexTakeoverTest, AWriterKilledAtEveryWriteOfTheIndexLeavesNoRecordOutside) {
  // The grace for copies that do not lock the liveness byte, short here
  // only to keep the many takeovers quick.
  IndexSemaphores().StaleCountMs = 20;
  const std::function<int(int)> append = [](int k) {
    const std::string codes[] = {Code(40) + "-" + std::to_string(k), "A-" + std::to_string(k)};
    for (const std::string& code : codes) {
      // The number a copy that goes on must not give again.
      const int32_t number = NextNumber();
      if (!ALock()) return 2;
      ClearRecord();
      test::SetText(1, "child");
      test::SetInt(2, number);
      test::SetText(3, code);
      Append();
      Unlock();
      if (Engine().LastError != 0) return 3;
    }
    return 0;
  };
  const std::function<int(int)> replace = [](int k) {
    // A record below HIGH's bound moves to the front of CB, to the end of
    // NUM and into HIGH.
    GO(5);
    if (Engine().LastError != 0 || !RLock()) return 2;
    test::SetText(3, "B-" + std::to_string(k));
    test::SetInt(2, 60000 + k);
    Replace();
    Unlock();
    return Engine().LastError != 0 ? 3 : 0;
  };
  struct Case {
    const char* name;
    int records;
    const std::function<int(int)>& run;  // in the child, once the crash is armed
  };
  for (const Case& c :
       {Case{"append splitting a leaf", 120, append}, Case{"append splitting the root", 50, append},
        Case{"replace", 120, replace}}) {
    int killed = 0;
    for (int k = 0;; ++k) {
      SCOPED_TRACE(testing::Message() << c.name << ", killed at index write " << k);
      ASSERT_LT(k, 100);
      Build(c.records);
      const pid_t child = test::StartChild([&] {
        if (!OpenInChild()) return 1;
        zl::os::SetWriteCrash(static_cast<uint32_t>(k), ".mdx");
        return c.run(k);
      });
      const int ended = Ended(child);
      if (ended == 0) break;  // no write left to be killed at
      ASSERT_EQ(ended, -1);
      ++killed;
      GoOn(k % 2 == 0, "P-" + std::to_string(k));
      ExpectIndexMatchesTable();
      if (HasFailure()) return;
    }
    EXPECT_GE(killed, 8) << c.name;
  }
}

// A reader that opens the index after a holder stopped inside finds a
// tree that no longer holds together (a record entered twice in a leaf of
// CB, as a torn write leaves it): the tag is built anew from the table
// before anything is read through it.
TEST_F(IndexTakeoverTest, ATreeThatNoLongerHoldsTogetherIsBuiltAnew) {
  Build(120);
  Close();
  {
    TIndexFile index;
    ASSERT_TRUE(OpenMdxFile(index, "t.mdx", zl::os::kModeReadWriteExclusive));
    std::array<uint8_t, mdx::kTagHeaderKept> tag{};
    ASSERT_TRUE(ReadTagHeader(index, 1, tag.data()));
    const int itemLength = GetLE16(&tag[mdx::kTagItemLength]);
    std::array<uint8_t, mdx::kNodeSize> node{};
    int32_t page = static_cast<int32_t>(GetLE32(&tag[mdx::kTagRoot]));
    ASSERT_TRUE(ReadPage(index.File, page, node.data(), node.size()));
    while (!NodeIsLeaf(node.data(), itemLength)) {
      page = NodeNumber(node.data(), 0, itemLength);
      ASSERT_TRUE(ReadPage(index.File, page, node.data(), node.size()));
    }
    ASSERT_GE(NodeKeyCount(node.data()), 2);
    std::memcpy(NodeEntry(node.data(), 1, itemLength), NodeEntry(node.data(), 0, itemLength), 4);
    ASSERT_EQ(
        index.File.WriteAt(static_cast<uint64_t>(page) * mdx::kPageSize, node.data(), node.size()),
        0);
  }
  // One user and one reader, both gone; written today, so in use.
  zl::test::WriteFile("t.@S@", std::string("\x01\x01\x00\x00", 4));
  ASSERT_TRUE(USE("t ALIAS AGAIN")) << LastErrorText();
  ASSERT_TRUE(SetIndexTo()) << LastErrorText();
  ExpectIndexMatchesTable();
  GoOn(true, "AFTER");
  ExpectIndexMatchesTable();
}

}  // namespace
}  // namespace zl::storage
