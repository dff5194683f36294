// Bulk build of a tag's tree from keys given in record order: tree shape for
// many counts, unique tags, left-out records, runs spilled to a temporary
// file, progress calls and failures.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/os/hooks.h"
#include "platform/os/testing.h"
#include "storage/bytes.h"
#include "storage/engine_errors.h"
#include "storage/index.h"
#include "storage/mdx_format.h"
#include "storage_test_support.h"

namespace zl::storage {
namespace {

using test::EngineTest;

// Ascending byte order; BytesDown swaps its arguments for descending order, and Build marks a tag
// descending only when given exactly BytesDown.
int Bytes(const uint8_t* a, const uint8_t* b, int n) { return std::memcmp(a, b, n); }
int BytesDown(const uint8_t* a, const uint8_t* b, int n) { return std::memcmp(b, a, n); }

// Keys computed by a function of the record number; a record whose key
// function returns false is left out.
class FunctionSource : public TKeySource {
 public:
  FunctionSource(int32_t count, std::function<bool(int32_t, uint8_t*)> key)
      : count_(count), key_(std::move(key)) {}
  int32_t RecordCount() const override { return count_; }
  // Returns 1 when the key function filled `key`, 0 when the record is left out of the tree.
  int Produce(int32_t record, uint8_t* key) override { return key_(record, key) ? 1 : 0; }

 private:
  int32_t count_;
  std::function<bool(int32_t, uint8_t*)> key_;
};

// A character key of `length` bytes: a pseudo-random number of `distinct`
// values written in decimal, blank-padded.
std::function<bool(int32_t, uint8_t*)> CharKey(int length, uint32_t distinct) {
  return [=](int32_t r, uint8_t* key) {
    // Multiplying by a fixed odd constant spreads record numbers before the modulo, so equal keys
    // are scattered through record order; for example r = 1 with distinct = 100 gives 2654435761 %
    // 100 = 61, stored as "61" followed by blanks.
    const uint32_t v = (static_cast<uint32_t>(r) * 2654435761u) % distinct;
    std::memset(key, ' ', length);
    const std::string text = std::to_string(v);
    // Texts longer than the key are cut to `length` bytes, so the key never overruns its buffer.
    std::memcpy(key, text.data(), std::min<size_t>(text.size(), length));
    return true;
  };
}

class MdxBuildTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ResetIndexUnit();
  }
  void TearDown() override {
    ResetIndexUnit();
    EngineTest::TearDown();
  }

  // Builds into a fresh file with a 2048-byte header; returns the root page.
  int32_t Build(const std::string& name, int keyLength, TKeySource& source, bool unique = false,
                TKeyCompare compare = Bytes) {
    // The item length and the keys per node follow from the key length through the format's own
    // helpers, so the layout always matches what CheckTagTree expects for a 'C' tag of that
    // length.
    layout_.KeyLength = keyLength;
    layout_.ItemLength = mdx::ItemLength(keyLength);
    layout_.MaxKeys = mdx::MaxKeys(layout_.ItemLength);
    layout_.Compare = compare;
    layout_.Unique = unique;
    std::fill(tag_.begin(), tag_.end(), 0);
    SetKeyLayout(tag_.data(), 'C', keyLength);
    // The engine's CompareBytes is not flagged descending; only BytesDown sets that bit.
    tag_[mdx::kTagOptions] = mdx::kOptionAlways | (unique ? mdx::kOptionUnique : 0) |
                             (compare == BytesDown ? mdx::kOptionDescending : 0);
    tag_[mdx::kTagUnique] = unique ? 1 : 0;
    // A fresh File replaces the one from a previous Build in the same test, so each build writes
    // to its own new file.
    file_ = zl::os::File();
    EXPECT_EQ(file_.Create(path(name)), 0);
    // The zeroed header takes the first 2048 bytes, so with 512-byte pages the tree's first node
    // lands on page 4.
    EXPECT_EQ(file_.WriteAt(0, std::string(mdx::kHeaderSize, '\0').data(), mdx::kHeaderSize), 0);
    const int32_t root = BuildTree(layout_, source, file_);
    // The root is stored in the kept tag header because Check reads the tree starting from this
    // copy.
    PutLE32(tag_.data() + mdx::kTagRoot, static_cast<uint32_t>(root));
    return root;
  }

  TTreeCheck Check(int32_t count) {
    return CheckTagTree(file_, tag_.data(), layout_.Compare, count);
  }

  TBuildLayout layout_;
  std::array<uint8_t, mdx::kTagHeaderKept> tag_{};
  zl::os::File file_;
};

// The records the tree must hold, in key order, for a key function.
std::vector<int32_t> Expected(int32_t count, int keyLength,
                              const std::function<bool(int32_t, uint8_t*)>& key, bool unique,
                              bool descending) {
  // Pairs of key text and record number, in record order, for records the key function does not
  // leave out.
  std::vector<std::pair<std::string, int32_t>> items;
  std::string k(keyLength, ' ');
  for (int32_t r = 1; r <= count; ++r) {
    if (key(r, reinterpret_cast<uint8_t*>(k.data()))) items.emplace_back(k, r);
  }
  // A stable sort keeps equal keys in record order, so records with the same key are expected in
  // ascending record number.
  std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
    return descending ? a.first > b.first : a.first < b.first;
  });
  std::vector<int32_t> records;
  for (size_t i = 0; i < items.size(); ++i) {
    // A unique tag keeps only the first record of each key; keys "5", "3", "5" on records 1 to 3
    // sort to 3(2), 5(1), 5(3) and give {2, 1}.
    if (unique && i > 0 && items[i].first == items[i - 1].first) continue;
    records.push_back(items[i].second);
  }
  return records;
}

TEST_F(MdxBuildTest, TreesOfManyCounts) {
  struct Case {
    int32_t count;
    int keyLength;
  };
  for (const Case& c :
       {Case{0, 10}, Case{1, 10}, Case{31, 100}, Case{32, 100}, Case{33, 100}, Case{91, 100},
        Case{1000, 100}, Case{4033, 8}, Case{4033, 12}, Case{100000, 12}}) {
    for (bool unique : {false, true}) {
      // The engine's own byte order is sorted by its own comparison.
      for (TKeyCompare compare : {Bytes, BytesDown, TKeyCompare{CompareBytes}}) {
        const bool descending = compare == BytesDown;
        SCOPED_TRACE(std::to_string(c.count) + " keys of " + std::to_string(c.keyLength) +
                     (unique ? " unique" : "") + (descending ? " descending" : "") +
                     (compare == CompareBytes ? " (engine order)" : ""));
        // About three records share each key value (1000 records give 333 values); at least two
        // values are used so counts 0 and 1 still work.
        const auto key = CharKey(c.keyLength, std::max(2, c.count / 3));
        FunctionSource source(c.count, key);
        const int32_t root = Build("t.mdx", c.keyLength, source, unique, compare);
        ASSERT_GT(root, 0) << Engine().ErrorContext;
        const TTreeCheck check = Check(c.count);
        ASSERT_TRUE(check.ok()) << check.Error;
        EXPECT_EQ(check.Records, Expected(c.count, c.keyLength, key, unique, descending));
        // An empty source still yields one node, an empty root, so the root page stays valid.
        if (c.count == 0) {
          EXPECT_EQ(check.Nodes, 1);
        }
      }
    }
  }
}

TEST_F(MdxBuildTest, FirstNodeFollowsTheHeader) {
  FunctionSource source(3, CharKey(10, 100));
  // Three short keys fit in one node, which lands at page 4 right after the header, and the file
  // grows by that single node only.
  EXPECT_EQ(Build("t.mdx", 10, source), 4);
  uint64_t size = 0;
  file_.GetSize(&size);
  EXPECT_EQ(size, mdx::kHeaderSize + mdx::kNodeSize);
}

TEST_F(MdxBuildTest, LeftOutRecords) {
  const auto key = CharKey(12, 50);
  // Only even records get a key; odd ones are left out, and the tree must hold just the even ones
  // in key order.
  auto even = [&](int32_t r, uint8_t* k) { return r % 2 == 0 && key(r, k); };
  FunctionSource some(500, even);
  ASSERT_GT(Build("t.mdx", 12, some), 0);
  TTreeCheck check = Check(500);
  ASSERT_TRUE(check.ok()) << check.Error;
  EXPECT_EQ(check.Records, Expected(500, 12, even, false, false));

  // With every record left out the build still succeeds and gives a tree with no keys.
  FunctionSource none(500, [](int32_t, uint8_t*) { return false; });
  ASSERT_GT(Build("u.mdx", 12, none), 0);
  check = Check(500);
  ASSERT_TRUE(check.ok()) << check.Error;
  EXPECT_EQ(check.Keys, 0);
}

// The bytes the build appended after the header.
std::string Nodes(const std::string& name) {
  return zl::test::ReadFile(name).substr(mdx::kHeaderSize);
}

TEST_F(MdxBuildTest, RunsGiveTheSameTree) {
  // Run files go to the test's directory, where their removal shows.
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  setenv("TMPDIR", dir().c_str(), 1);
  for (int32_t count : {1000, 20000}) {
    SCOPED_TRACE(count);
    const auto key = CharKey(20, 300);
    FunctionSource a(count, key);
    ASSERT_GT(Build("mem.mdx", 20, a, false), 0);
    file_.Close();
    // Little memory: small slots, many runs, small merge buffers; in the
    // engine's own byte order, sorted and merged by its own comparison.
    Engine().FreeMemory = 30000;
    FunctionSource b(count, key);
    ASSERT_GT(Build("runs.mdx", 20, b, false, CompareBytes), 0) << Engine().ErrorContext;
    file_.Close();
    // Memory is restored before the next build in the loop, which must again keep everything in
    // memory.
    Engine().FreeMemory = 2147483647;
    // The built nodes must match byte for byte whether the keys were sorted in memory or through
    // runs.
    EXPECT_EQ(Nodes(path("mem.mdx")), Nodes(path("runs.mdx")));
  }
  if (old != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  // Only the two .mdx files may remain, which shows every run file was removed.
  for (const auto& entry : std::filesystem::directory_iterator(dir())) {
    EXPECT_EQ(entry.path().extension(), ".mdx") << entry.path();
  }
}

TEST_F(MdxBuildTest, TemporaryFileOnlyWhenKeysDoNotFit) {
  // Writes to the run file fail; only the build that needs one notices.
  zl::os::SetWriteFault(112, 0, true, ".TMP");
  FunctionSource a(1000, CharKey(20, 300));
  EXPECT_GT(Build("a.mdx", 20, a), 0);
  Engine().FreeMemory = 30000;
  FunctionSource b(1000, CharKey(20, 300));
  EXPECT_EQ(Build("b.mdx", 20, b), -1);
  EXPECT_EQ(Engine().LastError, 101);
  EXPECT_EQ(Engine().ErrorContext, " [MakeIndex]");
}

// A global counter, because the progress callback is a plain function with no state of its own.
int g_calls = 0;
void CountCall() { ++g_calls; }

TEST_F(MdxBuildTest, ProgressCallsAsAsked) {
  struct Case {
    int32_t count;
    int32_t calls;
    bool leaveOut;
  };
  for (const Case& c : {Case{1000, 100, false}, Case{1000, 100, true}, Case{10, 100, false},
                        Case{1000, 3, false}, Case{0, 5, false}}) {
    SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.calls));
    g_calls = 0;
    // The number of calls must equal the number asked for, even with more calls than records, with
    // left-out records, or with no records at all.
    SetIndexProgressProc(CountCall, c.calls);
    const auto key = CharKey(10, 1000);
    FunctionSource source(
        c.count, [&](int32_t r, uint8_t* k) { return (!c.leaveOut || r % 3 == 0) && key(r, k); });
    ASSERT_GT(Build("t.mdx", 10, source), 0);
    EXPECT_EQ(g_calls, c.calls);
  }
  // A null callback turns progress off, so a later build makes no calls.
  SetIndexProgressProc(nullptr, 0);
  g_calls = 0;
  FunctionSource source(100, CharKey(10, 10));
  ASSERT_GT(Build("t.mdx", 10, source), 0);
  EXPECT_EQ(g_calls, 0);
}

TEST_F(MdxBuildTest, ProgressReachesTheHost) {
  SetIndexProgressProc(IndexProgressToHost, 10);
  FunctionSource source(100, CharKey(10, 10));
  ASSERT_GT(Build("t.mdx", 10, source), 0);
  EXPECT_EQ(zl::os::DefaultSilentHost().progress_steps, 10u);
}

TEST_F(MdxBuildTest, MemoryFailures) {
  struct Case {
    int64_t free;
    const char* context;
  };
  // Too little memory fails either at the reindex stack or later with the shortfall named, each
  // with error 217 and its own message.
  for (const Case& c : {Case{2000, " for allocating reindex stack [MakeIndex]"},
                        Case{5000, "Additional 1656 bytes of memory are needed. [MakeIndex]"}}) {
    Engine().FreeMemory = c.free;
    // Zero records still fail, so the memory checks come before any key is produced.
    FunctionSource source(0, CharKey(10, 10));
    EXPECT_EQ(Build("t.mdx", 10, source), -1);
    EXPECT_EQ(Engine().LastError, 217);
    EXPECT_EQ(Engine().ErrorContext, c.context);
  }
}

TEST_F(MdxBuildTest, DiskSpaceIsChecked) {
  // The reported free disk space is forced to 10 KB, which is too small for 1000 keys.
  zl::os::SetDiskFreeOverride(10 * 1024);
  FunctionSource source(1000, CharKey(10, 10));
  EXPECT_EQ(Build("t.mdx", 10, source), -1);
  EXPECT_EQ(Engine().LastError, 227);
  EXPECT_EQ(Engine().ErrorContext, "Available disk space: 10 KBytes;needed: 31 KBytes [MakeIndex]");
}

TEST_F(MdxBuildTest, WriteFailureEndsTheBuild) {
  zl::os::SetWriteFault(112, 0, true, ".mdx");
  FunctionSource source(1000, CharKey(10, 10));
  zl::os::File f;
  ASSERT_EQ(f.Create(path("t.mdx")), 0);
  TBuildLayout layout{10, mdx::MaxKeys(16), 16, Bytes, false};
  // BuildTree is called directly on a bare file, and the first failed node write stops it with -1
  // and error 101.
  EXPECT_EQ(BuildTree(layout, source, f), -1);
  EXPECT_EQ(Engine().LastError, 101);
  EXPECT_EQ(Engine().ErrorContext, " [MakeIndex]");
}

}  // namespace
}  // namespace zl::storage
