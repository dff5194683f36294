// Creating tags over tables: the bytes of a small index, trees of character,
// numeric and date keys in both directions, unique and with FOR conditions,
// the same tree with little memory, the errors of AddIndexTag, OEM keys,
// opening tags and listing them, and the indexes of another program.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "storage/bytes.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/index.h"
#include "storage/mdx_format.h"
#include "storage/work_areas.h"
#include "storage/xexpr.h"
#include "storage_test_support.h"

namespace zl::storage {
namespace {

using test::EngineTest;
using test::RawField;
using test::TableBytes;
namespace fs = std::filesystem;

// Each test starts from reset work areas, parser and index units, with the parser initialised
// after its reset, so no table, expression or index from an earlier test is seen.
class MdxTagTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ResetWorkAreas();
    ResetParserUnit();
    InitParserUnit();
    ResetIndexUnit();
  }
  void TearDown() override {
    // The index is closed first, while its area still exists, so the header of an index a test
    // left open is written before tables close and the index unit is reset.
    CloseIndex();
    CloseAll();
    ResetIndexUnit();
    ResetParserUnit();
    ResetParserDriver();
    EngineTest::TearDown();
  }

  // Writes a table and opens it in area 1.
  void Open(const TableBytes& table, const std::string& name = "t.dbf") {
    zl::test::WriteFile(path(name), table.Build());
    Select(1);
    ASSERT_TRUE(USE(path(name) + " EXCLUSIVE")) << Engine().ErrorContext;
  }

  // Creates a fresh index file for the current table.
  void NewIndex(const std::string& name) {
    // The current index is closed, and its header written, before the file is erased, so a name
    // that is reused while it is still open is closed before it is deleted.
    CloseIndex();
    EraseFile(path(name));
    ASSERT_TRUE(CreateMdxHeader(path(name), "MakeIndex"));
  }

  // Writes the header and closes the index file.
  void CloseIndex() {
    TIndexArea* area = CurrentIndexArea();
    // Returns quietly when there is no area or no open file, so TearDown and NewIndex may call it
    // at any time.
    if (area == nullptr || !area->Index.File.IsOpen()) return;
    WriteMdxHeader(area->Index);
    area->Index.File.Close();
    // The area's header is dropped so that it no longer describes a file that is closed.
    area->Index.Header.clear();
  }

  // Checks tag `tag` of the open index file.
  TTreeCheck Check(int tag) {
    TIndexArea* area = CurrentIndexArea();
    std::array<uint8_t, mdx::kTagHeaderKept> header{};
    EXPECT_TRUE(ReadTagHeader(area->Index, tag, header.data()));
    // The comparator comes from the key type byte and descending flag stored in the file, so the
    // check follows what was written and not what the test asked for.
    const bool descending = (header[mdx::kTagOptions] & mdx::kOptionDescending) != 0;
    return CheckTagTree(area->Index.File, header.data(),
                        ComparatorFor(static_cast<char>(header[mdx::kTagKeyType]), descending),
                        RecCount());
  }
};

// ---- Table of the tree tests ----

// NAME C12, NUM N8.2, DAY D; values repeat so that keys are equal.
struct Row {
  // Rows are never read back from the table: RowOf rebuilds the same row for a record number, so
  // Model can predict every tag from the record count alone.
  std::string name;
  double num;
  int day;  // yyyymmdd, 0 for a blank date
};

Row RowOf(int32_t r) {
  Row row;
  // The name modulus r/3+2 grows with r, so keys repeat often. For example, r=1 gives h%2=1 and
  // the name "K1".
  const uint32_t h = static_cast<uint32_t>(r) * 2654435761u;
  row.name = "K" + std::to_string(h % (r / 3 + 2));
  // Values run from -250.00 to 250.00 in steps of 0.25. For r=1, h%2001 is 1207, so NUM is
  // (1207-1000)/4 = 51.75.
  row.num = static_cast<double>(static_cast<int>(h % 2001) - 1000) / 4.0;
  // Every 17th record has a blank date. The others take a year from 1990 to 2019, a month from 1
  // to 12 and a day from 1 to 28, so each date is valid. For r=1 the date is 19910206.
  row.day = r % 17 == 0 ? 0 : (1990 + h % 30) * 10000 + (1 + h % 12) * 100 + 1 + h % 28;
  return row;
}

TableBytes Table(int32_t count) {
  TableBytes t;
  t.fields = {RawField{"NAME", 'C', 12}, RawField{"NUM", 'N', 8, 2}, RawField{"DAY", 'D', 8}};
  t.records.reserve(count);
  char buf[64];
  for (int32_t r = 1; r <= count; ++r) {
    const Row row = RowOf(r);
    std::string rec = row.name;
    // The name is padded with spaces to the 12-byte width of the field.
    rec.resize(12, ' ');
    // A width of 8 matches N8.2, and every value fits right-aligned, the widest being -250.00.
    std::snprintf(buf, sizeof buf, "%8.2f", row.num);
    rec += buf;
    // A blank date is stored as eight spaces, and any other date as its yyyymmdd digits.
    rec += row.day == 0 ? std::string(8, ' ') : std::to_string(row.day);
    t.records.push_back(rec);
  }
  return t;
}

// The records a tag must hold, in order: `less` orders two rows' keys,
// `cond` selects the rows.
std::vector<int32_t> Model(int32_t count, const std::function<int(const Row&, const Row&)>& cmp,
                           const std::function<bool(const Row&)>& cond, bool descending,
                           bool unique) {
  // Only rows the condition selects take part. Each is kept with its record number, which breaks
  // ties and is what the tag must return.
  std::vector<std::pair<Row, int32_t>> rows;
  for (int32_t r = 1; r <= count; ++r) {
    Row row = RowOf(r);
    if (cond(row)) rows.emplace_back(row, r);
  }
  auto order = [&](const auto& a, const auto& b) {
    const int c = descending ? cmp(b.first, a.first) : cmp(a.first, b.first);
    // Equal keys are ordered by ascending record number in both directions, so a descending tag
    // must still list records with equal keys from low to high.
    return c != 0 ? c < 0 : a.second < b.second;
  };
  std::sort(rows.begin(), rows.end(), order);
  std::vector<int32_t> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    // A unique tag keeps the first row of each run of equal keys, which after the sort is the
    // lowest record number.
    if (unique && i > 0 && cmp(rows[i].first, rows[i - 1].first) == 0) continue;
    out.push_back(rows[i].second);
  }
  return out;
}

template <typename T>
int Cmp(T a, T b) {
  // This returns -1, 0 or 1, so the descending order can swap the arguments instead of negating.
  return a < b ? -1 : (a > b ? 1 : 0);
}

struct KeyKind {
  const char* expression;
  std::function<int(const Row&, const Row&)> cmp;
};

const KeyKind kKinds[] = {
    {"NAME", [](const Row& a, const Row& b) { return Cmp(a.name, b.name); }},
    {"NUM", [](const Row& a, const Row& b) { return Cmp(a.num, b.num); }},
    {"DAY",
     [](const Row& a, const Row& b) {
       // A blank date is given the value 99999999, so in ascending order it comes after every real
       // date.
       return Cmp(a.day == 0 ? 99999999 : a.day, b.day == 0 ? 99999999 : b.day);
     }},
};

struct Condition {
  const char* text;
  std::function<bool(const Row&)> test;
};

// The empty text means no FOR condition. "NUM > 5000" selects no row, because NUM never exceeds
// 250, so it checks a FOR tag that holds nothing.
const Condition kConditions[] = {
    {"", [](const Row&) { return true; }},
    {"NUM > 0", [](const Row& r) { return r.num > 0; }},
    {"NUM > 5000", [](const Row&) { return false; }},
};

TEST_F(MdxTagTest, TreesOfEveryKind) {
  // Each count opens a fresh table and a fresh index, and adds every tag below to that same index.
  for (int32_t count : {0, 1, 31, 32, 33, 91, 1000, 4033}) {
    Open(Table(count));
    NewIndex("t.mdx");
    int tag = 0;
    for (const KeyKind& kind : kKinds) {
      for (const Condition& cond : kConditions) {
        for (int variant = 0; variant < 4; ++variant) {
          const bool descending = (variant & 1) != 0;
          const bool unique = (variant & 2) != 0;
          // Tags with a FOR condition run only the plain variant, except at 1000 records, where
          // all four variants run. Tags without a condition always run all four.
          if (*cond.text != '\0' && variant != 0 && count != 1000) continue;
          const std::string label = std::string(kind.expression) + " " + cond.text +
                                    (descending ? " desc" : "") + (unique ? " unique" : "");
          SCOPED_TRACE(std::to_string(count) + " records, " + label);
          TTagDescriptor d{"T" + std::to_string(++tag), kind.expression, cond.text, descending,
                           unique};
          if (tag > mdx::kMaxTags) {
            NewIndex("t.mdx");
            tag = 1;
            d.Name = "T1";
          }
          ASSERT_TRUE(AddIndexTag(d, false)) << Engine().LastError << Engine().ErrorContext;
          const TTreeCheck check = Check(tag);
          ASSERT_TRUE(check.ok()) << check.Error;
          const std::vector<int32_t> model = Model(count, kind.cmp, cond.test, descending, unique);
          // The tree must match the model exactly: its key order, the tie order by record number,
          // its uniqueness and its FOR filtering.
          EXPECT_EQ(check.Records, model);
          std::array<uint8_t, mdx::kTagHeaderKept> header{};
          ASSERT_TRUE(ReadTagHeader(CurrentIndexArea()->Index, tag, header.data()));
          EXPECT_EQ(header[mdx::kTagHasFor], *cond.text != '\0' ? 1 : 0);
          // The satisfied flag is set only when some record passed the condition. "NUM > 5000"
          // gives has-FOR 1 and satisfied 0, and on an empty table every condition gives satisfied
          // 0.
          EXPECT_EQ(header[mdx::kTagForSatisfied], *cond.text != '\0' && !model.empty() ? 1 : 0);
        }
      }
    }
    // Closing writes the index header; the table is then closed so that the next count can write
    // and open a new one.
    CloseIndex();
    Close();
  }
}

TEST_F(MdxTagTest, LargeTable) {
  Open(Table(100000));
  NewIndex("t.mdx");
  ASSERT_TRUE(AddIndexTag({"NAME", "NAME", "", false, false}, false));
  // The second tag combines descending order, uniqueness and a FOR condition over the same 100000
  // rows.
  ASSERT_TRUE(AddIndexTag({"NUM", "NUM", "NUM > 0", true, true}, false));
  TTreeCheck check = Check(1);
  ASSERT_TRUE(check.ok()) << check.Error;
  EXPECT_EQ(check.Records, Model(100000, kKinds[0].cmp, kConditions[0].test, false, false));
  check = Check(2);
  ASSERT_TRUE(check.ok()) << check.Error;
  EXPECT_EQ(check.Records, Model(100000, kKinds[1].cmp, kConditions[1].test, true, true));
}

TEST_F(MdxTagTest, LittleMemoryGivesTheSameFile) {
  Open(Table(5000));
  NewIndex("a.mdx");
  ASSERT_TRUE(AddIndexTag({"NAME", "NAME", "", false, false}, false));
  CloseIndex();
  // The second build runs with FreeMemory lowered to 40000. Its tag pages must still match the
  // first build byte for byte, so little memory may change neither key order nor page layout.
  Engine().FreeMemory = 40000;
  NewIndex("b.mdx");
  ASSERT_TRUE(AddIndexTag({"NAME", "NAME", "", false, false}, false)) << Engine().ErrorContext;
  CloseIndex();
  const std::string a = zl::test::ReadFile(path("a.mdx"));
  const std::string b = zl::test::ReadFile(path("b.mdx"));
  ASSERT_EQ(a.size(), b.size());
  // Only bytes after the header are compared, and the sizes are checked to be equal.
  EXPECT_EQ(a.substr(mdx::kHeaderSize), b.substr(mdx::kHeaderSize));
}

// ---- Bytes of a small index ----

TEST_F(MdxTagTest, BytesOfOneTagOverThreeRecords) {
  TableBytes t;
  t.fields = {RawField{"NAME", 'C', 10}};
  t.records = {"CHARLIE", "ALPHA", "BRAVO"};
  Open(t);
  NewIndex("t.mdx");
  ASSERT_TRUE(AddIndexTag({"name", "NAME", "", false, false}, false));
  CloseIndex();
  const std::string file = zl::test::ReadFile(path("t.mdx"));
  // Pages are 512 bytes. The 2048-byte header takes pages 0 to 3, the single leaf is at page 4
  // (offset 2048), and the tag header is at page 6 (offset 3072), so the file is 4096 bytes.
  ASSERT_EQ(file.size(), 4096u);

  std::vector<uint8_t> header(mdx::kHeaderSize);
  // The expected header starts from FillMdxHeader, and only the bytes that adding the tag changes
  // are then set.
  FillMdxHeader(header.data(), "t");
  header[28] = 1;        // one tag
  header[32] = 6;        // root page 4 + 2
  header[512 + 17] = 1;  // entry 0: root of the name tree
  header[544] = 6;       // tag header at page 6
  std::memcpy(&header[548], "NAME", 4);
  header[544 + 19] = 2;
  header[544 + 20] = 'C';
  EXPECT_EQ(file.substr(0, 2048), std::string(header.begin(), header.end()));

  std::string leaf(1024, '\0');
  // The first byte holds the number of keys in the leaf. Items start at byte 8 and take 16 bytes
  // each: a 4-byte record number, then the 10-byte key padded.
  leaf[0] = 3;
  auto entry = [&](int i, int record, const char* key) {
    // Only the low byte of the little-endian record number is set, since records 1 to 3 fit in one
    // byte.
    leaf[8 + 16 * i] = static_cast<char>(record);
    std::string k = key;
    k.resize(10, ' ');
    leaf.replace(12 + 16 * i, 10, k);
  };
  // Keys are in sorted order, each with its own record: ALPHA is record 2, BRAVO is 3 and CHARLIE
  // is 1.
  entry(0, 2, "ALPHA");
  entry(1, 3, "BRAVO");
  entry(2, 1, "CHARLIE");
  EXPECT_EQ(file.substr(2048, 1024), leaf);

  std::string tag(1024, '\0');
  tag[0] = 4;  // root page
  tag[8] = 0x10;
  tag[9] = 'C';
  tag[12] = 10;  // key length
  tag[14] = 63;  // 1012 div 16
  tag[18] = 16;  // item length
  tag.replace(24, 4, "NAME");
  EXPECT_EQ(file.substr(3072, 1024), tag);
}

TEST_F(MdxTagTest, OemTableKeepsOemKeys) {
  TableBytes t;
  t.fields = {RawField{"NAME", 'C', 4}};
  t.records = {"\x82t\xE9", "abc"};  // OEM e-acute, then a byte that is not one
  Open(t);
  ASSERT_TRUE(CurrentArea()->Dbf.Oem);
  NewIndex("t.mdx");
  ASSERT_TRUE(AddIndexTag({"NAME", "NAME", "", false, false}, false));
  CloseIndex();
  const std::string file = zl::test::ReadFile(path("t.mdx"));
  // The stored bytes come back as keys: "abc " sorts below 0x82.
  EXPECT_EQ(file.substr(2048 + 12, 4), "abc ");
  // With a 4-byte key an item takes 8 bytes, so the second key is 8 bytes after the first. The OEM
  // bytes are stored as they are, not translated.
  EXPECT_EQ(file.substr(2048 + 12 + 8, 4), std::string("\x82t\xE9 ", 4));
}

// A key that is one character field is taken from the field without
// running the expression: it gives the keys that evaluating it gives, on an
// OEM table too, for empty, full and high-byte values.
TEST_F(MdxTagTest, AFieldKeyIsWhatItsEvaluationGives) {
  TableBytes t;
  t.fields = {RawField{"NAME", 'C', 6}};
  t.records = {"\x82t\xE9", "abcdef", "\xE9\x82", "ab", "", "zz\xFF"};
  Open(t);
  ASSERT_TRUE(CurrentArea()->Dbf.Oem);
  NewIndex("t.mdx");
  ASSERT_TRUE(AddIndexTag({"PLAIN", "NAME", "", false, false}, false));
  // LEFT(NAME,6) gives the same six bytes as the field, but through evaluation, so it is the
  // yardstick for the plain field key.
  ASSERT_TRUE(AddIndexTag({"EVALUATED", "LEFT(NAME,6)", "", false, false}, false));
  // The header is copied before CloseIndex, because CloseIndex clears the area's copy.
  const std::vector<uint8_t> header = CurrentIndexArea()->Index.Header;
  CloseIndex();
  const std::string file = zl::test::ReadFile(path("t.mdx"));
  auto root = [&](int tag) {
    // The first 4 bytes of a tag header hold its root page, as the bytes test shows with tag[0]=4.
    const size_t page = static_cast<size_t>(TagHeaderPage(header.data(), tag));
    const size_t rootPage =
        GetLE32(reinterpret_cast<const uint8_t*>(file.data()) + page * mdx::kPageSize);
    return file.substr(rootPage * mdx::kPageSize, mdx::kNodeSize);
  };
  EXPECT_EQ(NodeKeyCount(reinterpret_cast<const uint8_t*>(root(1).data())), 6);
  // Both roots hold all six keys, and they are byte-identical, so the field shortcut gives the
  // same keys and the same order as evaluation.
  EXPECT_EQ(root(1), root(2));
}

TEST_F(MdxTagTest, SharedTableIsReopenedAndPositionKept) {
  zl::test::WriteFile(path("t.dbf"), Table(50).Build());
  Select(1);
  // Without EXCLUSIVE the table opens shared.
  ASSERT_TRUE(USE(path("t.dbf")));
  ASSERT_FALSE(CurrentArea()->Exclusive);
  GO(7);
  // The record buffer is copied so the test can show that building the tag leaves it unchanged.
  const std::vector<uint8_t> native(CurrentArea()->Native,
                                    CurrentArea()->Native + CurrentArea()->NativeSize);
  NewIndex("t.mdx");
  // With true, the tag is built on a shared table; afterwards the table is still shared, at record
  // 7, with the same buffer.
  ASSERT_TRUE(AddIndexTag({"NAME", "NAME", "", false, false}, true)) << Engine().ErrorContext;
  EXPECT_FALSE(CurrentArea()->Exclusive);
  EXPECT_EQ(RecNo(), 7);
  EXPECT_EQ(std::vector<uint8_t>(CurrentArea()->Native,
                                 CurrentArea()->Native + CurrentArea()->NativeSize),
            native);
  // Another handle on the table: no exclusive use, no tag.
  zl::os::File other;
  // A second shared handle keeps the table from being used exclusively, so the next tag fails with
  // 225, the context names the table, and the tag count stays 1.
  ASSERT_EQ(other.Open(path("t.dbf"), zl::os::kModeReadShared), 0);
  EXPECT_FALSE(AddIndexTag({"NUM", "NUM", "", false, false}, true));
  EXPECT_EQ(Engine().LastError, 225);
  EXPECT_EQ(Engine().ErrorContext, path("t.dbf") + " [AddIndexTag()]");
  EXPECT_EQ(TagCount(CurrentIndexArea()->Index.Header.data()), 1);
}

// ---- Errors ----

TEST_F(MdxTagTest, Errors) {
  TableBytes t;
  t.fields = {RawField{"NAME", 'C', 10}, RawField{"OK", 'L', 1}};
  t.records = {"", "X"};
  Open(t);
  NewIndex("t.mdx");
  struct Case {
    TTagDescriptor d;
    uint16_t code;
    std::string context;
  };
  // The cases are: a FOR expression that is character, not logical; an expression over 100 bytes;
  // a logical key; a trimmed empty name of length 0; and 11 names of 10 bytes, which make 110.
  const Case cases[] = {
      {{"A", "NAME", "NAME", false, false}, 362, "Invalid FOR expression for A [AddIndexTag()]"},
      {{"A", std::string(221, 'A'), "", false, false},
       300,
       "Expression length exceeds 100 bytes [AddIndexTag()]"},
      {{"A", "OK", "", false, false}, 254, "Wrong parser return type [AddIndexTag()]"},
      {{"A", "TRIM(NAME)", "", false, false},
       266,
       "Incorrect key length: Must be 1 to 100. [AddIndexTag()]"},
      {{"A", "NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME", "", false, false},
       266,
       "Incorrect key length: Must be 1 to 100. [AddIndexTag()]"},
  };
  // Record 1 has an empty NAME, so TRIM(NAME) evaluates to length 0 there and is refused.
  GO(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d.KeyExpression);
    EXPECT_FALSE(AddIndexTag(c.d, false));
    EXPECT_EQ(Engine().LastError, c.code);
    EXPECT_EQ(Engine().ErrorContext, c.context);
  }
  EXPECT_FALSE(AddIndexTag({"A", "NAME +", "", false, false}, false));
  EXPECT_EQ(Engine().LastError, 351);
  EXPECT_EQ(TagCount(CurrentIndexArea()->Index.Header.data()), 0);
  // After all these failures no tag was added and no parsed expression is left in the parser unit.
  EXPECT_TRUE(ParserUnit().Expressions.empty());
}

TEST_F(MdxTagTest, FortySeventhTagIsTheLast) {
  TableBytes t;
  t.fields = {RawField{"NAME", 'C', 10}};
  t.records = {"A"};
  Open(t);
  NewIndex("t.mdx");
  for (int i = 1; i <= mdx::kMaxTags; ++i) {
    ASSERT_TRUE(AddIndexTag({"T" + std::to_string(i), "NAME", "", false, false}, false));
  }
  // The size is taken before the 48th tag so the test can show that a refused tag writes nothing
  // to the file.
  uint64_t size = 0;
  CurrentIndexArea()->Index.File.GetSize(&size);
  EXPECT_FALSE(AddIndexTag({"T48", "NAME", "", false, false}, false));
  EXPECT_EQ(Engine().LastError, 220);
  uint64_t after = 0;
  CurrentIndexArea()->Index.File.GetSize(&after);
  EXPECT_EQ(after, size);
  // An existing name is replaced; its old pages stay unreached.
  ASSERT_TRUE(AddIndexTag({"t5", "UPPER(NAME)", "", true, false}, false));
  const uint8_t* header = CurrentIndexArea()->Index.Header.data();
  EXPECT_EQ(TagCount(header), mdx::kMaxTags);
  // "t5" matches T5 regardless of case. The last entry, T47, moves into slot 5 and the new tag
  // goes to the end, so the count stays at the maximum.
  EXPECT_EQ(TagEntryName(header, 5), "T47");
  EXPECT_EQ(TagEntryName(header, mdx::kMaxTags), "T5");
  EXPECT_TRUE(Check(mdx::kMaxTags).ok());
}

// ---- Listing and opening ----

TEST_F(MdxTagTest, ListingAndOpening) {
  Open(Table(200));
  NewIndex("t.mdx");
  ASSERT_TRUE(AddIndexTag({"NAME", "upper(name)", "", false, false}, false));
  ASSERT_TRUE(AddIndexTag({"NUM", "NUM", "num > 0", true, true}, false));
  CloseIndex();
  zl::data::TStringList list;
  // The result holds two lines per tag: the name, two flags and the key expression as written,
  // then the FOR text, empty when there is none.
  GetMdxTagNames(list, "t");
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[0], "NAME,F,F,upper(name)");
  EXPECT_EQ(list[1], "");
  EXPECT_EQ(list[2], "NUM,T,T,NUM");
  EXPECT_EQ(list[3], "num > 0");
  // A file that does not exist leaves the list empty.
  GetMdxTagNames(list, path("none.mdx"));
  EXPECT_EQ(list.Count(), 0);

  TIndexArea* area = CurrentIndexArea();
  ASSERT_TRUE(OpenMdxFile(area->Index, path("t.mdx"), zl::os::kModeReadWriteExclusive));
  for (int tag = 1; tag <= 2; ++tag) {
    std::unique_ptr<TIndexTag> t = OpenTag(tag);
    ASSERT_NE(t, nullptr) << Engine().ErrorContext;
    EXPECT_EQ(t->TagNumber, tag);
    EXPECT_EQ(t->KeyType(), tag == 1 ? 'C' : 'N');
    EXPECT_EQ(t->Descending, tag == 2);
    EXPECT_EQ(t->ForExpression != nullptr, tag == 2);
  }
}

TEST_F(MdxTagTest, OpeningRefusesBadTags) {
  Open(Table(10));
  NewIndex("t.mdx");
  ASSERT_TRUE(AddIndexTag({"NAME", "NAME", "", false, false}, false));
  CloseIndex();
  std::string bytes = zl::test::ReadFile(path("t.mdx"));
  // This is the tag header offset of a one-tag index whose tree is a single leaf, as in
  // BytesOfOneTagOverThreeRecords.
  const size_t tagHeader = 3072;
  struct Case {
    const char* key;
    int keyLength;
    uint16_t code;
  };
  // The cases are: a key that does not parse, an empty key, and a key that parses to a logical
  // value, all giving 222; then a valid key whose stored length, 11, differs from NAME's 12,
  // giving 266.
  for (const Case& c : {Case{"NAME +", 12, 222}, Case{"", 12, 222}, Case{"NUM > 1", 12, 222},
                        Case{"NAME", 11, 266}}) {
    SCOPED_TRACE(c.key);
    std::string b = bytes;
    // The whole 221-byte key area at offset 24 is overwritten with zeros, so no trace of "NAME" is
    // left.
    std::string key(221, '\0');
    std::memcpy(key.data(), c.key, std::strlen(c.key));
    b.replace(tagHeader + 24, 221, key);
    b[tagHeader + 12] = static_cast<char>(c.keyLength);
    zl::test::WriteFile(path("bad.mdx"), b);
    TIndexArea* area = CurrentIndexArea();
    ASSERT_TRUE(OpenMdxFile(area->Index, path("bad.mdx"), zl::os::kModeReadWriteExclusive));
    // LastError is cleared so the code that is checked can only come from OpenTag.
    Engine().LastError = 0;
    // A bad tag makes OpenTag throw rather than return null.
    EXPECT_THROW(OpenTag(1), EStorageError);
    EXPECT_EQ(Engine().LastError, c.code);
    // The file is closed and the header cleared so the next case can open bad.mdx again.
    area->Index.File.Close();
    area->Index.Header.clear();
  }
}

// ---- Files of another program ----

// Index files written by another program: each opens, lists its tags, and
// every tag passes the tree checker, covers exactly the records its FOR
// condition selects, and holds the keys this engine computes for them.
TEST_F(MdxTagTest, RealDbaseIndexes) {
  const fs::path source = fs::path(ZL_FIXTURES_DIR) / "real-dbase";
  fs::copy(source, dir() / "copy", fs::copy_options::recursive);
  // The copies get owner read and write, and directories also get execute, because the indexes are
  // opened read-write exclusive.
  for (const auto& entry : fs::recursive_directory_iterator(dir() / "copy"))
    fs::permissions(entry.path(),
                    fs::perms::owner_read | fs::perms::owner_write |
                        (entry.is_directory() ? fs::perms::owner_exec : fs::perms::none));
  int tags = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir() / "copy")) {
    // The match is case-sensitive, so only files whose extension is exactly ".MDX" are taken.
    if (entry.path().extension() != ".MDX") continue;
    const std::string mdx = entry.path().string();
    SCOPED_TRACE(mdx);
    Select(1);
    // A table that USE refuses is skipped, not counted as a failure.
    if (!USE(ForceExtension(mdx, "DBF") + " EXCLUSIVE")) continue;  // refused table
    zl::data::TStringList list;
    GetMdxTagNames(list, mdx);
    TIndexArea* area = CurrentIndexArea();
    ASSERT_TRUE(OpenMdxFile(area->Index, mdx, zl::os::kModeReadWriteExclusive));
    const int count = TagCount(area->Index.Header.data());
    ASSERT_GT(count, 0);
    // The listing gives two lines for each tag, so its size must be twice the tag count.
    ASSERT_EQ(list.Count(), 2 * count);
    for (int t = 1; t <= count; ++t) {
      SCOPED_TRACE(list[2 * (t - 1)]);
      std::unique_ptr<TIndexTag> tag = OpenTag(t);
      ASSERT_NE(tag, nullptr) << Engine().ErrorContext;
      const TTreeCheck check =
          CheckTagTree(area->Index.File, tag->Header.data(), tag->Compare, RecCount(), false);
      ASSERT_TRUE(check.ok()) << check.Error;
      // Covered: exactly the records the FOR condition selects, each with
      // a key equal to the one this engine computes.
      std::vector<int32_t> expected;
      std::vector<uint8_t> key(tag->KeyLength());
      for (int32_t r = 1; r <= RecCount(); ++r) {
        GO(r);
        // The FOR result is read as an int32, where zero means the record is not selected.
        if (tag->ForExpression != nullptr &&
            *static_cast<const int32_t*>(ParserDriver().Evaluate(tag->ForExpression)) == 0)
          continue;
        expected.push_back(r);
        const auto at = std::find(check.Records.begin(), check.Records.end(), r);
        ASSERT_NE(at, check.Records.end()) << "record " << r;
        ASSERT_TRUE(EvaluateKey(*tag, key.data()));
        // KeyBytes holds the keys in the same order as Records, each key.size() bytes long, so
        // position i finds the stored key of record r.
        const size_t i = static_cast<size_t>(at - check.Records.begin());
        // Equal by the comparator (numeric keys may differ in their
        // digit-count bits).
        const auto* stored =
            reinterpret_cast<const uint8_t*>(check.KeyBytes.data()) + i * key.size();
        EXPECT_EQ(tag->Compare(stored, key.data(), tag->KeyLength()), 0) << "record " << r;
      }
      // Records come in key order. Sorting them makes the comparison about which records are
      // covered, so extra or duplicate entries also fail it.
      std::vector<int32_t> covered = check.Records;
      std::sort(covered.begin(), covered.end());
      EXPECT_EQ(covered, expected);
      ++tags;
    }
    area->Index.File.Close();
    area->Index.Header.clear();
    Close();
  }
  // More than ten tags must have been checked in all, so a fixture directory that is empty or
  // mostly refused fails the test.
  EXPECT_GT(tags, 10);
}

}  // namespace
}  // namespace zl::storage
