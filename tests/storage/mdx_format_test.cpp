// MDX file format: the fresh header, the tag table with its name tree, the
// listing of tags, expression normalisation and the open-time file checks.
#include "storage/mdx_format.h"

#include <array>
#include <cstring>
#include <ctime>

#include "storage/bytes.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/mdx_file.h"
#include "storage_test_support.h"

namespace zl::storage {
namespace {

using test::EngineTest;

class MdxFormatTest : public EngineTest {};

TEST_F(MdxFormatTest, FreshHeaderBytes) {
  TIndexFile index;
  ASSERT_TRUE(
      CreateMdxHeader(index, path("article.mdx"), zl::os::kModeReadWriteExclusive, "MakeIndex"));
  index.File.Close();
  const std::string bytes = zl::test::ReadFile(path("article.mdx"));
  ASSERT_EQ(bytes.size(), mdx::kHeaderSize);
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  std::string expected(mdx::kHeaderSize, '\0');
  expected[0] = 2;
  expected[1] = static_cast<char>(t.tm_year);
  expected[2] = static_cast<char>(t.tm_mon + 1);
  expected[3] = static_cast<char>(t.tm_mday);
  std::memcpy(&expected[4], "article", 7);
  expected[20] = 2;
  expected[22] = 0x00;
  expected[23] = 0x04;  // 1024
  expected[24] = 1;
  expected[25] = '0';
  expected[26] = 32;
  expected[44] = expected[1];
  expected[45] = expected[2];
  expected[46] = expected[3];
  EXPECT_EQ(bytes, expected);
}

TEST_F(MdxFormatTest, LongFileNameKeepsFifteenCharacters) {
  std::vector<uint8_t> header(mdx::kHeaderSize);
  FillMdxHeader(header.data(), "/x/abcdefghijklmnopqrst.mdx");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&header[4])), "abcdefghijklmno");
  EXPECT_EQ(header[19], 0);
}

TEST_F(MdxFormatTest, ExistingFileHeaderIsRead) {
  std::string bytes(mdx::kHeaderSize, '\0');
  bytes[0] = 2;
  bytes[28] = 5;
  zl::test::WriteFile(path("a.mdx"), bytes);
  TIndexFile index;
  ASSERT_TRUE(CreateMdxHeader(index, path("a.mdx"), zl::os::kModeReadWriteExclusive, "X"));
  EXPECT_EQ(TagCount(index.Header.data()), 5);
}

TEST_F(MdxFormatTest, HeaderNeedsMemory) {
  Engine().FreeMemory = 2047;
  TIndexFile index;
  EXPECT_FALSE(CreateMdxHeader(index, path("a.mdx"), zl::os::kModeReadWriteExclusive, "MakeIndex"));
  EXPECT_EQ(Engine().LastError, 217);
  EXPECT_EQ(Engine().ErrorContext, " to allocate index header buffer [MakeIndex]");
  EXPECT_FALSE(FileExists(path("a.mdx")));
}

// Left, right and back numbers of tag table entry i.
std::array<int, 3> Links(const std::vector<uint8_t>& h, int i) {
  const uint8_t* e = h.data() + TagEntryOffset(i);
  return {e[mdx::kEntryLeft], e[mdx::kEntryRight], e[mdx::kEntryBack]};
}

TEST_F(MdxFormatTest, TagTableAndNameTree) {
  std::vector<uint8_t> h(mdx::kHeaderSize);
  FillMdxHeader(h.data(), "t");
  ASSERT_TRUE(AddTagEntry(h.data(), 4, "MM", 'C'));
  ASSERT_TRUE(AddTagEntry(h.data(), 8, "CC", 'N'));
  ASSERT_TRUE(AddTagEntry(h.data(), 12, "TT", 'D'));
  ASSERT_TRUE(AddTagEntry(h.data(), 16, "MM", 'C'));  // replaces tag 1, TT moves into its place
  EXPECT_EQ(TagCount(h.data()), 3);
  EXPECT_EQ(TagEntryName(h.data(), 1), "TT");
  EXPECT_EQ(TagEntryName(h.data(), 2), "CC");
  EXPECT_EQ(TagEntryName(h.data(), 3), "MM");
  EXPECT_EQ(TagHeaderPage(h.data(), 3), 16);
  const uint8_t* e3 = h.data() + TagEntryOffset(3);
  EXPECT_EQ(e3[mdx::kEntryMarker], 2);
  EXPECT_EQ(e3[mdx::kEntryKeyType], 'C');
  // TT is the root; CC below it, MM right of CC.
  EXPECT_EQ(Links(h, 0), (std::array<int, 3>{0, 1, 0}));
  EXPECT_EQ(Links(h, 1), (std::array<int, 3>{2, 0, 0}));
  EXPECT_EQ(Links(h, 2), (std::array<int, 3>{0, 3, 1}));
  EXPECT_EQ(Links(h, 3), (std::array<int, 3>{0, 0, 2}));
  // A name equal in its 11 bytes goes right.
  RebuildNameTree(h.data());
  std::memcpy(h.data() + TagEntryOffset(2) + mdx::kEntryName, "TT\0\0\0\0\0\0\0\0", 11);
  RebuildNameTree(h.data());
  EXPECT_EQ(Links(h, 1)[1], 2);
}

TEST_F(MdxFormatTest, FortySevenTagsAtMost) {
  std::vector<uint8_t> h(mdx::kHeaderSize);
  FillMdxHeader(h.data(), "t");
  for (int i = 1; i <= mdx::kMaxTags; ++i) {
    ASSERT_TRUE(AddTagEntry(h.data(), 4 * i, "T" + std::to_string(i), 'C'));
  }
  const std::vector<uint8_t> full = h;
  EXPECT_FALSE(AddTagEntry(h.data(), 400, "EXTRA", 'C'));
  EXPECT_EQ(h, full);
  // Replacing an existing name still works on a full table.
  EXPECT_TRUE(AddTagEntry(h.data(), 400, "T5", 'C'));
  EXPECT_EQ(TagCount(h.data()), mdx::kMaxTags);
  EXPECT_EQ(FindTagEntry(h.data(), "T5"), mdx::kMaxTags);
}

TEST_F(MdxFormatTest, StoredTagName) {
  EXPECT_EQ(StoredTagName("  cb  "), "CB");
  EXPECT_EQ(StoredTagName("abcdefghijkl"), "ABCDEFGHIJ");
}

TEST_F(MdxFormatTest, NormalizeExpression) {
  EXPECT_EQ(NormalizeExpression("upper( lib1 )\t+ 'a b' + \"c'd\""), "UPPER(LIB1)+\"a b\"+\"c'd\"");
  EXPECT_EQ(NormalizeExpression("dtos(d) = 'x\"y'"), "DTOS(D)=\"x\"y\"");
  // Words stay apart.
  EXPECT_EQ(NormalizeExpression(".not. deleted () .and. a  >  1"), ".NOT. DELETED().AND. A>1");
  EXPECT_EQ(NormalizeExpression("STR (IDbus,11)+STR (AddrTyp,11)"),
            "STR(IDBUS,11)+STR(ADDRTYP,11)");
}

TEST_F(MdxFormatTest, ListingLines) {
  TIndexFile index;
  ASSERT_TRUE(CreateMdxHeader(index, path("l.mdx"), zl::os::kModeReadWriteExclusive, "X"));
  std::vector<uint8_t> tag(mdx::kNodeSize);
  auto add = [&](const char* name, uint8_t options, const char* key, const char* cond) {
    std::fill(tag.begin(), tag.end(), 0);
    tag[mdx::kTagOptions] = options;
    std::strcpy(reinterpret_cast<char*>(&tag[mdx::kTagKeyExpression]), key);
    std::strcpy(reinterpret_cast<char*>(&tag[mdx::kTagForExpression]), cond);
    const int32_t page = AppendPage(index.File);
    ASSERT_EQ(index.File.WriteAt(uint64_t(page) * 512, tag.data(), tag.size()), 0);
    ASSERT_TRUE(AddTagEntry(index.Header.data(), page, name, 'C'));
  };
  add("CB", 0x10, "cb", "");
  add("LIB", 0x10 | 0x08 | 0x40, "UPPER(LIB1)", "TOPP='O'");
  std::vector<std::string> lines;
  ASSERT_TRUE(MdxTagListing(index, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"CB,F,F,cb", "", "LIB,T,T,UPPER(LIB1)", "TOPP='O'"}));
}

TEST_F(MdxFormatTest, OpenChecks) {
  struct Case {
    const char* name;
    size_t size;
    uint16_t code;
  };
  for (const Case& c : {Case{"bare.mdx", 2048, 222}, Case{"short.mdx", 3071, 222},
                        Case{"missing.mdx", 0, 2}, Case{"ok.mdx", 3072, 0}}) {
    SCOPED_TRACE(c.name);
    if (c.size > 0) zl::test::WriteFile(path(c.name), std::string(c.size, '\0'));
    Engine().LastError = 0;
    Engine().ErrorsOn = true;
    Engine().RaiseErrors = true;
    TIndexFile index;
    const std::string name = path(c.name);
    if (c.code == 0) {
      EXPECT_TRUE(OpenMdxFile(index, name, zl::os::kModeReadShared));
      EXPECT_EQ(index.Header.size(), mdx::kHeaderSize);
      continue;
    }
    EXPECT_THROW(OpenMdxFile(index, name, zl::os::kModeReadShared), EStorageError);
    EXPECT_EQ(Engine().LastError, c.code);
    EXPECT_FALSE(index.File.IsOpen());
    // With errors off the failure is raised all the same.
    Engine().ErrorsOn = false;
    Engine().RaiseErrors = false;
    try {
      OpenMdxFile(index, name, zl::os::kModeReadShared);
      ADD_FAILURE() << "no exception";
    } catch (const EStorageError& e) {
      EXPECT_NE(
          std::string(e.what()).find("Unable to open index: " + name + " [OpenIndex/Set_Index_To]"),
          std::string::npos);
    }
  }
}

// A node found among the copies is the one kept last for its page, through
// overlapping writes, drops and more pages than there are slots; nothing is
// kept while the copies are not enabled.
TEST(NodeCacheTest, AFoundNodeIsTheOneKeptLastForItsPage) {
  using Node = std::array<uint8_t, mdx::kNodeSize>;
  auto node = [](int32_t page, uint8_t version) {
    Node n{};
    PutLE32(n.data(), static_cast<uint32_t>(page));
    n[4] = version;
    return n;
  };
  TNodeCache cache;
  // The node at `page` as kept in `version`.
  auto holds = [&](int32_t page, uint8_t version) {
    const uint8_t* n = cache.Find(page);
    return n != nullptr && GetLE32(n) == static_cast<uint32_t>(page) && n[4] == version;
  };
  cache.Keep(4, node(4, 1).data());
  EXPECT_EQ(cache.Find(4), nullptr);
  cache.SetEnabled(true);
  for (int32_t page = 4; page < 20; page += 2) cache.Keep(page, node(page, 1).data());
  cache.Keep(8, node(8, 2).data());
  EXPECT_TRUE(holds(8, 2));
  // A tag header written at page 10 overlaps the node there, not its
  // neighbours.
  cache.Forget(10 * mdx::kPageSize, mdx::kTagHeaderKept);
  EXPECT_EQ(cache.Find(10), nullptr);
  EXPECT_TRUE(holds(8, 2));
  EXPECT_TRUE(holds(12, 1));
  // A node at an odd page (a damaged file) overlaps the nodes beside it.
  cache.Keep(13, node(13, 1).data());
  EXPECT_EQ(cache.Find(12), nullptr);
  EXPECT_EQ(cache.Find(14), nullptr);
  // Twice as many pages as slots: every page found holds its own node, the
  // newest among them.
  constexpr int32_t kMany = 2 * static_cast<int32_t>(TNodeCache::kNodeCacheNodes);
  for (int32_t i = 0; i < kMany; ++i) cache.Keep(100 + 2 * i, node(100 + 2 * i, 3).data());
  size_t found = 0;
  for (int32_t page = 4; page < 100 + 2 * kMany; ++page) {
    if (const uint8_t* n = cache.Find(page)) {
      ++found;
      EXPECT_EQ(GetLE32(n), static_cast<uint32_t>(page));
    }
  }
  EXPECT_LE(found, TNodeCache::kNodeCacheNodes);
  EXPECT_TRUE(holds(100 + 2 * (kMany - 1), 3));
  // A write over the whole file leaves nothing.
  cache.Forget(0, uint64_t{1} << 32);
  for (int32_t page = 4; page < 100 + 2 * kMany; ++page) ASSERT_EQ(cache.Find(page), nullptr);
}

}  // namespace
}  // namespace zl::storage
