// DBF table files: create, open checks, records, header rewrite, conversions.
#include "storage/dbf_file.h"

#include <cstring>
#include <filesystem>

#include "platform/os/testing.h"
#include "storage/bytes.h"
#include "storage/dates.h"
#include "storage/engine_errors.h"
#include "storage_test_support.h"

namespace zl::storage {
namespace {

using test::RawField;
using test::TableBytes;
using zl::test::ReadFile;
using zl::test::WriteFile;

// The fixture owns one TDbfFile. Its helpers build native records at the offsets from
// NativeFieldOffsets. A C field is a length byte followed by text, an integer is little-endian
// 32-bit and a double is little-endian 8 bytes.
class DbfTest : public test::EngineTest {
 protected:
  // Opens a table file into block_; expects success.
  void Open(const std::string& name, uint8_t mode = 18) {
    // OpenDbf reads the open mode from engine state, so it is set before each open. The
    // shared-table tests pass 66.
    Engine().OpenMode = mode;
    block_.Name = name;
    ASSERT_TRUE(OpenDbf(block_)) << GetErrorText();
  }
  // A native record of the open table.
  std::vector<uint8_t> Native() { return std::vector<uint8_t>(NativeRecordSize(block_), 0); }
  // Sets a C field of a native record.
  void SetText(std::vector<uint8_t>& n, size_t field, const std::string& text) {
    // The length byte comes first, so text longer than 255 bytes cannot be described. Nothing here
    // checks the text against the field width, and TextLogicalAndMemoToRaw relies on that to hand
    // over over-long text.
    size_t at = NativeFieldOffsets(block_)[field];
    n[at] = static_cast<uint8_t>(text.size());
    std::memcpy(&n[at + 1], text.data(), text.size());
  }
  std::string GetText(const std::vector<uint8_t>& n, size_t field) {
    size_t at = NativeFieldOffsets(block_)[field];
    // The result is taken as exactly n[at] bytes after the length byte. No trimming is done, so
    // padding in the native text shows.
    return std::string(reinterpret_cast<const char*>(&n[at + 1]), n[at]);
  }
  void SetInt(std::vector<uint8_t>& n, size_t field, int32_t v) {
    PutLE32(&n[NativeFieldOffsets(block_)[field]], static_cast<uint32_t>(v));
  }
  int32_t GetInt(const std::vector<uint8_t>& n, size_t field) {
    return static_cast<int32_t>(GetLE32(&n[NativeFieldOffsets(block_)[field]]));
  }
  void SetDouble(std::vector<uint8_t>& n, size_t field, double v) {
    PutLEDouble(&n[NativeFieldOffsets(block_)[field]], v);
  }
  std::string RawText(size_t field) {
    const TFieldDescriptor& f = block_.Fields[field];
    // The result is the field's bytes in the raw record as they go to the file, including padding.
    // Offset 0 of Raw is the deletion flag, so field offsets start at 1.
    return std::string(reinterpret_cast<const char*>(&block_.Raw[f.Offset]), f.Length);
  }
  // Appends a record whose fields are given as native-record edits.
  void AppendText(const std::string& text) {
    // Only field 0 is set. Every other field stays zero in the native record, so NativeToRaw
    // formats it from zero.
    auto n = Native();
    SetText(n, 0, text);
    NativeToRaw(block_, n.data());
    // A record number one past the count appends. A successful PutDbfRecord raises both
    // RecordCount and RecordNumber.
    ASSERT_TRUE(PutDbfRecord(block_, block_.RecordCount + 1)) << GetErrorText();
  }

  TDbfFile block_;
};

// The record count is the little-endian 32-bit value at byte 4 of the header.
uint32_t Count(const std::string& bytes) {
  return GetLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4);
}

// The expected layout is a 32-byte prolog, one 32-byte descriptor and a 0x0D terminator, which
// gives a header length of 65 stored at byte 8. The record length is 1 flag byte plus 20, giving
// 21 at byte 10, and a final 0x1A makes 66 bytes.
TEST_F(DbfTest, CreateWritesExactBytes) {
  // The padded name " simple " is trimmed to simple.DBF, "name" and 'c' are upper-cased, and the 3
  // decimals of a C field are not written (byte 49 stays 0).
  ASSERT_TRUE(CreateDBF(block_, " simple ", {{"name", 'c', 20, 3}}));
  std::string bytes = ReadFile(path("simple.DBF"));
  ASSERT_EQ(bytes.size(), 66u);
  std::string expected(66, '\0');
  expected[0] = 0x03;
  TTodayDate today = GetTodayDate();
  expected[1] = static_cast<char>(today.year - 1900);
  expected[2] = static_cast<char>(today.month);
  expected[3] = static_cast<char>(today.day);
  expected[8] = 65;
  expected[10] = 21;
  std::memcpy(&expected[32], "NAME", 4);
  expected[43] = 'C';
  expected[48] = 20;
  expected[64] = 0x0D;
  expected[65] = 0x1A;
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(block_.HeaderState, hsClosed);

  // Open without an extension finds simple.DBF.
  Open("simple");
  EXPECT_EQ(block_.RecordCount, 0);
  EXPECT_TRUE(block_.AtEnd && block_.AtBeginning);
  AppendText("first");
  AppendText("second");
  EXPECT_EQ(block_.RecordCount, 2);
  EXPECT_EQ(block_.RecordNumber, 2);
  // hsAppended means the on-disk record count is still stale until CloseDbf rewrites the header.
  EXPECT_EQ(block_.HeaderState, hsAppended);
  ASSERT_TRUE(CloseDbf(block_));
  bytes = ReadFile(path("simple.DBF"));
  // The expected size is 65 bytes of header, two 21-byte records and one end byte, 108 in all, so
  // the 0x1A sits at index 107.
  ASSERT_EQ(bytes.size(), 65u + 2 * 21 + 1);
  EXPECT_EQ(Count(bytes), 2u);
  EXPECT_EQ(bytes.substr(65, 21), " first               ");
  EXPECT_EQ(bytes.substr(86, 21), " second              ");
  EXPECT_EQ(bytes[107], '\x1A');
}

TEST_F(DbfTest, CreateRefusesBadFieldsAndLeavesNoFile) {
  // Each list breaks one rule: no fields, an empty name, an eleven-character name, zero width for
  // C and for N, the unknown type X, and B under version 0x83.
  const std::vector<std::vector<TFieldDescriptor>> bad = {
      {},
      {{"", 'C', 5}},
      {{"ELEVENCHARS", 'C', 5}},
      {{"A", 'C', 0}},
      {{"A", 'N', 0}},
      {{"A", 'X', 5}},
      {{"A", 'B', 10}},  // B only with the 0x8B and 0x8C versions
  };
  Engine().DbfVersionDefault = 0x83;
  for (const auto& fields : bad) {
    Engine().LastError = 0;
    EXPECT_FALSE(CreateDBF(block_, "bad", fields));
    EXPECT_EQ(Engine().LastError, 211);
    EXPECT_EQ(Engine().ErrorContext, "Invalid dBASE field definition [CreateDBF]");
    // A refused definition leaves no table file behind.
    EXPECT_FALSE(std::filesystem::exists(path("bad.DBF")));
  }
}

// D is forced to width 8 with no decimals, L to 1 and M to 10, and F becomes N under 0x83 while
// keeping its decimals. The record length is 1+8+1+6+10 = 26, and M starts at 1+8+1+6 = 16.
TEST_F(DbfTest, CreateFieldRules) {
  Engine().DbfVersionDefault = 0x83;
  ASSERT_TRUE(
      CreateDBF(block_, "t", {{"D", 'D', 3, 2}, {"L", 'L', 9}, {"F", 'F', 6, 2}, {"M", 'M', 1}}));
  Open("t.dbf");
  EXPECT_EQ(block_.Version, 0x83);
  EXPECT_TRUE(block_.HasMemo);
  ASSERT_EQ(block_.Fields.size(), 4u);
  EXPECT_EQ(block_.Fields[0].Length, 8);
  EXPECT_EQ(block_.Fields[0].Decimals, 0);
  EXPECT_EQ(block_.Fields[1].Length, 1);
  EXPECT_EQ(block_.Fields[2].Type, 'N');  // F becomes N for 0x83
  EXPECT_EQ(block_.Fields[2].Decimals, 2);
  EXPECT_EQ(block_.Fields[3].Length, 10);
  EXPECT_EQ(block_.RecordLength, 1 + 8 + 1 + 6 + 10);
  EXPECT_EQ(block_.Fields[3].Offset, 16);
}

// Filled by the stand-in memo unit below.
struct MemoCall {
  // The fields keep the arguments of the last call, and calls counts how many calls were made.
  int calls = 0;
  std::string name;
  uint8_t type = 0;
  uint16_t blockSize = 0;
} memoCall;

// The signature matches CreateMemofile. The fourth argument is ignored.
void RecordingCreateMemofile(const std::string& name, uint8_t type, uint16_t blockSize,
                             const std::string&) {
  ++memoCall.calls;
  memoCall.name = name;
  memoCall.type = type;
  memoCall.blockSize = blockSize;
  // A headed DBT file header: next free block 1, block size at 20.
  std::string header(512, '\0');
  header[0] = 1;
  header[18] = 2;
  header[19] = 1;
  header[20] = 0;
  // Bytes 20 and 21 hold 0x0200 little-endian, which is 512.
  header[21] = 2;
  WriteFile(name, header);
}

TEST_F(DbfTest, CreateWithMemoCallsTheMemoDriver) {
  // Without a memo unit the table is made all the same.
  ASSERT_TRUE(CreateDBF(block_, "nomemo", {{"NOTE", 'M', 10}}));
  EXPECT_EQ(static_cast<uint8_t>(ReadFile(path("nomemo.DBF"))[0]), 0x8B);
  EXPECT_FALSE(std::filesystem::exists(path("nomemo.DBT")));

  memoCall = {};
  MemoDriver().CreateMemofile = RecordingCreateMemofile;
  // LastError is already nonzero, yet CreateDBF still calls the memo hook, so that step does not
  // depend on LastError being zero.
  Engine().LastError = 2;  // an earlier failure does not stop the memo step
  ASSERT_TRUE(CreateDBF(block_, "memo", {{"TITLE", 'C', 10}, {"NOTE", 'G', 4}}));
  EXPECT_EQ(memoCall.calls, 1);
  // The memo file takes the table name with .DBT, the table's version byte and a 512-byte block
  // size.
  EXPECT_EQ(memoCall.name, "memo.DBT");
  EXPECT_EQ(memoCall.type, 0x8B);
  EXPECT_EQ(memoCall.blockSize, 512);
  std::string bytes = ReadFile(path("memo.DBF"));
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x8B);
  // Byte 75 is the type byte (offset 11) of the second descriptor, which starts at 32+32. A G
  // field keeps its letter in the file.
  EXPECT_EQ(bytes[32 + 32 + 11], 'G');

  memoCall = {};
  ASSERT_TRUE(CreateDBF(block_, "plain", {{"TITLE", 'C', 10}}));
  // A table with no memo field never calls the hook.
  EXPECT_EQ(memoCall.calls, 0);
}

// With default 0x8C the file starts with 0x04, has a 68-byte prolog and 48-byte descriptors, so
// the size is 68+48+1+1 = 118. The name sits at the start of a descriptor, type at +32, width at
// +33 and decimals at +34.
TEST_F(DbfTest, Level7Create) {
  Engine().DbfVersionDefault = 0x8C;
  ASSERT_TRUE(CreateDBF(block_, "l7", {{"LONGNAME", 'N', 7, 2}}));
  std::string bytes = ReadFile(path("l7.DBF"));
  ASSERT_EQ(bytes.size(), 68u + 48 + 1 + 1);
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes.substr(32, 8), "DBWINWE0");
  EXPECT_EQ(bytes.substr(68, 8), "LONGNAME");
  EXPECT_EQ(bytes[68 + 32], 'N');
  EXPECT_EQ(bytes[68 + 33], 7);
  EXPECT_EQ(bytes[68 + 34], 2);
  Open("l7");
  EXPECT_TRUE(block_.Level7);
  EXPECT_EQ(block_.Fields[0].Name, "LONGNAME");
}

TEST_F(DbfTest, EveryAcceptedVersionOpensAndReads) {
  const std::vector<RawField> fields = {{"CODE", 'C', 4}, {"QTY", 'N', 3}};
  struct Case {
    uint8_t version;
    bool level7;
    bool memo;
  };
  // Only 0x03 and 0x04 report no memo. Record 2 "CD  345" splits into a 4-character C value "CD  "
  // and the 3-character number "345".
  for (Case c : {Case{0x03, false, false}, Case{0x83, false, true}, Case{0x8B, false, true},
                 Case{0xF5, false, true}, Case{0x04, true, false}, Case{0x8C, true, true}}) {
    TableBytes t;
    t.version = c.version;
    t.level7 = c.level7;
    t.fields = fields;
    t.records = {"AB   12", "CD  345"};
    WriteFile(path("v.dbf"), t.Build());
    Open("v.dbf");
    EXPECT_EQ(block_.HasMemo, c.memo) << std::hex << int(c.version);
    // LastUpdate is the header's update date as yyyymmdd text.
    EXPECT_EQ(block_.LastUpdate, "20260315");
    ASSERT_EQ(block_.RecordCount, 2);
    ASSERT_TRUE(GetDbfRecord(block_, 2));
    auto n = Native();
    RawToNative(block_, n.data());
    EXPECT_EQ(GetText(n, 0), "CD  ");
    EXPECT_EQ(GetInt(n, 1), 345) << std::hex << int(c.version);
    ASSERT_TRUE(CloseDbf(block_));
  }

  // dBASE II: 521-byte header, 16-bit count.
  WriteFile(path("d2.dbf"), test::Db2TableBytes(fields, {"AB   12", "CD  345"}));
  // A dBASE II header is 521 bytes. Records here are 8 bytes (flag plus 4+3), so field QTY of
  // record 1 is " 12".
  Open("d2.dbf");
  EXPECT_TRUE(block_.Db2);
  EXPECT_EQ(block_.HeaderLength, 521);
  ASSERT_TRUE(GetDbfRecord(block_, 1));
  EXPECT_EQ(RawText(1), " 12");
  AppendText("EF");
  ASSERT_TRUE(CloseDbf(block_));
  std::string bytes = ReadFile(path("d2.dbf"));
  // On close after an append, the dBASE II header gets a 16-bit count of 3 at bytes 1-2 and
  // year-1900 at byte 5.
  EXPECT_EQ(bytes[1], 3);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(static_cast<uint8_t>(bytes[5]), GetTodayDate().year - 1900);
  EXPECT_EQ(bytes.size(), 521u + 3 * 8 + 1);

  // An extra version byte makes every table a dBASE III table.
  Engine().ExtraVersion1 = 0x30;
  TableBytes t;
  t.version = 0x30;
  t.fields = fields;
  t.records = {"XY    7"};
  WriteFile(path("x.dbf"), t.Build());
  Open("x.dbf");
  EXPECT_FALSE(block_.HasMemo);
  ASSERT_TRUE(GetDbfRecord(block_, 1));
  EXPECT_EQ(RawText(0), "XY  ");
}

TEST_F(DbfTest, RecordOffsetsAndRange) {
  TableBytes t;
  t.fields = {{"A", 'C', 10}};
  t.records = {"one", "two", "three", "four", "five"};
  std::string bytes = t.Build();
  // Each record is 11 bytes, a flag plus 10, so record 3 starts at 65 + 2*11.
  ASSERT_EQ(bytes.substr(65 + 2 * 11, 11), " three     ");
  WriteFile(path("r.dbf"), bytes);
  Open("r.dbf");
  ASSERT_TRUE(GetDbfRecord(block_, 3));
  EXPECT_EQ(RawText(0), "three     ");
  EXPECT_EQ(block_.RecordNumber, 3);
  // Reading record 6 of 5 fails with 212 and leaves RecordNumber at 3.
  EXPECT_FALSE(GetDbfRecord(block_, 6));
  EXPECT_EQ(Engine().LastError, 212);
  EXPECT_EQ(Engine().ErrorContext, "Invalid record number = 6 (r.dbf)  [GetDbfRecord]");
  EXPECT_EQ(block_.RecordNumber, 3);
  // Record 0 is out of range too. PutDeleteFlag checks the range the same way for record 9.
  EXPECT_FALSE(PutDbfRecord(block_, 0));
  EXPECT_FALSE(PutDeleteFlag(block_, 9));
  EXPECT_EQ(Engine().LastError, 212);

  // Append to a table of 5 records: count 6 and 0x1A after record 6 on close.
  AppendText("six");
  EXPECT_EQ(block_.RecordNumber, 6);
  // PutDeleteFlag writes only the buffer's first byte, and it writes it to record 2, not to the
  // current record.
  block_.Raw[0] = '*';
  ASSERT_TRUE(PutDeleteFlag(block_, 2));
  ASSERT_TRUE(CloseDbf(block_));
  bytes = ReadFile(path("r.dbf"));
  EXPECT_EQ(Count(bytes), 6u);
  // The expected size is 65 + 6*11 + 1 = 132, with the 0x1A at the last index.
  EXPECT_EQ(bytes.size(), 65u + 6 * 11 + 1);
  EXPECT_EQ(bytes[65 + 6 * 11], '\x1A');
  EXPECT_EQ(bytes.substr(65 + 11, 11), "*two       ");
}

TEST_F(DbfTest, ShortRecordIsError213) {
  TableBytes t;
  t.fields = {{"A", 'C', 10}};
  t.records = {"one"};
  // The header claims 3 records while the file holds 1, so reading record 2 runs off the end:
  // error 213, AtEnd set, buffer unchanged.
  t.countOverride = 3;
  WriteFile(path("s.dbf"), t.Build());
  Open("s.dbf");
  ASSERT_TRUE(GetDbfRecord(block_, 1));
  EXPECT_FALSE(GetDbfRecord(block_, 2));
  EXPECT_EQ(Engine().LastError, 213);
  EXPECT_EQ(Engine().ErrorContext, "File:  s.dbf  [GetDbfRecord]");
  EXPECT_FALSE(GetDbfRecord(block_, 3));
  EXPECT_TRUE(block_.AtEnd);
  EXPECT_EQ(RawText(0), "one       ");  // the buffer keeps the last good record
}

// Each case breaks one header check. Every open must fail with 210, leave the handle closed and
// match the context text exactly, including its varying spacing, case and whether the name carries
// ".dbf".
TEST_F(DbfTest, CorruptHeadersAreRefusedWith210) {
  auto base = [] {
    TableBytes t;
    t.fields = {{"A", 'C', 10}, {"B", 'N', 5}};
    t.records = {"x", "y"};
    return t;
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* context;
  };
  std::vector<Case> cases;
  // Twenty bytes is shorter than the 32-byte prolog.
  cases.push_back({"20 bytes", std::string(20, '\x03'),
                   "c.dbf is not a dBASE database. (Prolog is less than 32 bytes) [USE/OpenDBF]"});
  {
    TableBytes t = base();
    t.version = 0x30;
    cases.push_back({"version 0x30", t.Build(),
                     "c.dbf is not a dBASE database.(Invalid version byte)+ [USE/OpenDBF]"});
  }
  {
    TableBytes t = base();
    // A record length of 1 cannot hold the flag plus fields of 10 and 5.
    t.recordLengthOverride = 1;
    cases.push_back({"record length 1", t.Build(),
                     "c is not a dBASE database. (Record length is out of range) [Use/OpenDbf]"});
  }
  {
    TableBytes t = base();
    // A record length of 12 is less than the 1+10+5 = 16 that the fields need.
    t.recordLengthOverride = 12;
    cases.push_back({"fields past record", t.Build(),
                     "c is not a dBASE database. (Field lengths exceed the record length) "
                     "[Use/OpenDbf]"});
  }
  // None of these header lengths leaves room for a descriptor and its terminator after the 32-byte
  // prolog.
  for (int length : {0, 20, 32}) {
    TableBytes t = base();
    t.headerLengthOverride = length;
    cases.push_back({"short header length", t.Build(),
                     "c is not a dBASE database. (Header length is out of range) [Use/OpenDbf]"});
  }
  {
    TableBytes t = base();
    // A header length of 60000 runs past the end of the file.
    t.headerLengthOverride = 60000;
    cases.push_back({"header past end", t.Build(),
                     "c is not a dBASE database. (Header length is out of range) [Use/OpenDbf]"});
  }
  {
    TableBytes t = base();
    // Both counts exceed the largest int32, 2^31-1.
    t.countOverride = 0x80000000LL;
    cases.push_back({"count above 2^31-1", t.Build(),
                     "c is not a dBASE database. (Record count is out of range) [Use/OpenDbf]"});
  }
  {
    TableBytes t = base();
    t.countOverride = 0xFFFFFFFFLL;
    cases.push_back({"count 2^32-1", t.Build(),
                     "c is not a dBASE database. (Record count is out of range) [Use/OpenDbf]"});
  }
  {
    TableBytes t = base();
    // A header length of 50 covers the prolog but not a whole 32-byte descriptor, so zero fields
    // are found.
    t.headerLengthOverride = 50;  // no whole descriptor
    cases.push_back(
        {"no field", t.Build(),
         "c is not a dBASE database. (Number of fields is out of range) [Use/OpenDbf]"});
  }
  {
    std::string bytes = base().Build();
    // A terminator at byte 32 ends the descriptor list before the first field.
    bytes[32] = '\x0D';  // terminator in the first slot
    cases.push_back(
        {"terminator first", bytes,
         "c is not a dBASE database. (Number of fields is out of range) [Use/OpenDbf]"});
  }
  // The file is cut to 400 bytes, less than the 521-byte dBASE II header.
  cases.push_back({"dBASE II short", test::Db2TableBytes({{"A", 'C', 5}}, {}).substr(0, 400),
                   "c is not a dBASE database.(Header is less than 521 bytes) [Use/OpenDBF]"});
  {
    // Thirty-two one-byte fields fill the dBASE II descriptor area with no terminator.
    std::vector<RawField> many(32, RawField{"F", 'C', 1});
    cases.push_back({"dBASE II without terminator", test::Db2TableBytes(many, {}),
                     "c is not a dBASE database.(Number of fields is out of range) [Use/OpenDbf]"});
  }
  for (const Case& c : cases) {
    WriteFile(path("c.dbf"), c.bytes);
    Engine().LastError = 0;
    TDbfFile block;
    block.Name = "c.dbf";
    EXPECT_FALSE(OpenDbf(block)) << c.what;
    EXPECT_EQ(Engine().LastError, 210) << c.what;
    EXPECT_EQ(Engine().ErrorContext, c.context) << c.what;
    EXPECT_FALSE(block.File.IsOpen()) << c.what;
    // The file is not held: it can be replaced at once.
    EXPECT_TRUE(std::filesystem::remove(path("c.dbf")));
  }
}

// Random damage to the header bytes of small tables of every layout: each
// open either fails with an engine error or gives a table whose every record
// reads and converts, with no access outside a buffer (the sanitizers watch).
TEST_F(DbfTest, DamagedHeadersNeverCrash) {
  // The seeds are a dBASE III table with one field of each kind, the same table as Level 7 version
  // 0x8C, and a dBASE II table.
  std::vector<std::string> seeds;
  {
    TableBytes t;
    t.fields = {{"A", 'C', 4}, {"N", 'N', 6, 2}, {"D", 'D', 8}, {"L", 'L', 1}, {"M", 'M', 10}};
    t.records = {"abcd 12.50202603l5T         1", "x"};
    seeds.push_back(t.Build());
    t.level7 = true;
    t.version = 0x8C;
    seeds.push_back(t.Build());
  }
  seeds.push_back(test::Db2TableBytes({{"A", 'C', 3}, {"N", 'N', 4}}, {"abc  12", "def   3"}));
  // A fixed-seed linear congruential generator makes every run apply the same damage. The shift
  // drops its weak low bits.
  uint32_t rng = 12345;
  auto next = [&rng] {
    rng = rng * 1103515245u + 12345u;
    return rng >> 8;
  };
  int opened = 0;
  for (int round = 0; round < 600; ++round) {
    std::string bytes = seeds[round % seeds.size()];
    // Damage is confined to the first 600 bytes of a dBASE II file (first byte 0x02) or the first
    // 200 bytes otherwise, which covers each seed's header.
    const size_t headerSize = std::min<size_t>(bytes.size(), bytes[0] == 0x02 ? 600 : 200);
    // Between one and four random bytes are overwritten.
    for (int k = 1 + next() % 4; k > 0; --k) bytes[next() % headerSize] = static_cast<char>(next());
    // About one round in eight also truncates the file to a random shorter length.
    if (next() % 8 == 0) bytes.resize(next() % bytes.size());
    WriteFile(path("z.dbf"), bytes);
    Engine().LastError = 0;
    TDbfFile block;
    block.Name = "z.dbf";
    if (!OpenDbf(block)) {
      // Every refused open must set an error code.
      EXPECT_NE(Engine().LastError, 0);
      continue;
    }
    ++opened;
    std::vector<uint8_t> native(NativeRecordSize(block));
    // At most 50 records are read, reading stops at the first failure, and each record read is
    // converted both ways.
    const int32_t last = std::min(block.RecordCount, 50);
    for (int32_t n = 1; n <= last; ++n) {
      if (!GetDbfRecord(block, n)) break;
      RawToNative(block, native.data());
      NativeToRaw(block, native.data());
    }
    CloseDbf(block);
  }
  // At least one damaged file has to open, so the read path is exercised too.
  EXPECT_GT(opened, 0);
}

// With FlushAfterWrite, the append rewrites the count at once and leaves the state clean. The file
// is 65 + 5 + 1 = 71 bytes.
TEST_F(DbfTest, FlushAfterWriteUpdatesTheHeaderAtOnce) {
  ASSERT_TRUE(CreateDBF(block_, "fl", {{"A", 'C', 4}}));
  Engine().FlushAfterWrite = true;
  Open("fl");
  AppendText("one");
  EXPECT_EQ(block_.HeaderState, hsClean);
  std::string bytes = ReadFile(path("fl.DBF"));
  EXPECT_EQ(Count(bytes), 1u);
  EXPECT_EQ(bytes.size(), 65u + 5 + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
}

TEST_F(DbfTest, AnAppendedRecordEndsTheFileAtOnce) {
  ASSERT_TRUE(CreateDBF(block_, "ap", {{"A", 'C', 4}}));
  Open("ap");
  AppendText("one");
  AppendText("two");
  // The header waits for the flush; the end-of-file byte follows the last
  // record already.
  EXPECT_EQ(block_.HeaderState, hsAppended);
  std::string bytes = ReadFile(path("ap.DBF"));
  // The count on disk is still 0 although two records and the 0x1A are already written. Close sets
  // it to 2 without changing the size.
  EXPECT_EQ(Count(bytes), 0u);
  EXPECT_EQ(bytes.size(), 65u + 2 * 5 + 1);
  EXPECT_EQ(bytes.substr(65 + 5, 5), " two ");
  EXPECT_EQ(bytes.back(), '\x1A');
  ASSERT_TRUE(CloseDbf(block_));
  bytes = ReadFile(path("ap.DBF"));
  EXPECT_EQ(Count(bytes), 2u);
  EXPECT_EQ(bytes.size(), 65u + 2 * 5 + 1);
}

// Records read in order are read ahead on a table no other handle may
// write; what this handle writes is read back as written, and a table that
// others may write is read from the file every time.
TEST_F(DbfTest, RecordsReadAgainAreCurrent) {
  TableBytes t;
  t.fields = {{"A", 'C', 10}};
  t.records = {"1", "2", "3", "4"};
  WriteFile(path("rd.dbf"), t.Build());
  // Mode 18 is the unshared case whose records are read ahead, and 66 is the shared case.
  for (const uint8_t mode : {uint8_t{18}, uint8_t{66}}) {
    Open("rd.dbf", mode);
    ASSERT_TRUE(GetDbfRecord(block_, 1));
    ASSERT_TRUE(GetDbfRecord(block_, 2));
    // Raw holds record 2. Changing its first text byte and writing the buffer as record 3 must not
    // alter record 2.
    block_.Raw[1] = 'x';
    ASSERT_TRUE(PutDbfRecord(block_, 3));
    block_.Raw[0] = '*';
    ASSERT_TRUE(PutDeleteFlag(block_, 4));
    // Reading records 3, 4 and 2 after the writes checks that any read-ahead copy reflects this
    // handle's own writes.
    for (int32_t n : {3, 4, 2}) ASSERT_TRUE(GetDbfRecord(block_, n));
    EXPECT_EQ(RawText(0), "2         ") << int{mode};
    ASSERT_TRUE(GetDbfRecord(block_, 3));
    EXPECT_EQ(RawText(0), "x         ") << int{mode};
    ASSERT_TRUE(GetDbfRecord(block_, 4));
    EXPECT_EQ(block_.Raw[0], '*') << int{mode};
    if (mode == 66) {
      // Another handle changes record 1: a shared table sees it.
      zl::os::File other;
      // A second handle writes 'o' at byte 66, the first text byte of record 1. The shared handle
      // must read it from the file.
      ASSERT_EQ(other.Open(path("rd.dbf"), 66), 0);
      ASSERT_EQ(other.WriteAt(65 + 1, "o", 1), 0);
      ASSERT_TRUE(GetDbfRecord(block_, 1));
      EXPECT_EQ(RawText(0), "o         ");
    }
    ASSERT_TRUE(CloseDbf(block_));
  }
}

TEST_F(DbfTest, FieldTypeAndNameChecks) {
  TableBytes t;
  t.fields = {{"ABCDEFGHIJK", 'C', 3}, {"pic", 'b', 10}, {"odd", 'I', 4}};
  WriteFile(path("f.dbf"), t.Build());
  block_.Name = "f";
  EXPECT_FALSE(OpenDbf(block_));
  EXPECT_EQ(Engine().LastError, 211);
  EXPECT_EQ(Engine().ErrorContext, "Field: ODD [I] in f.DBF is not a valid field type");

  t.fields.pop_back();
  WriteFile(path("f.dbf"), t.Build());
  Engine().LastError = 0;
  Open("f");
  // Only the first 10 characters of an 11-byte name are kept.
  EXPECT_EQ(block_.Fields[0].Name, "ABCDEFGHIJ");  // a name filling all 11 bytes
  EXPECT_EQ(block_.Fields[1].Name, "PIC");
  // The lower-case b type is read as M.
  EXPECT_EQ(block_.Fields[1].Type, 'M');
  EXPECT_EQ(Engine().LastError, 0);
}

TEST_F(DbfTest, OpenFailureGivesPlatformCode) {
  block_.Name = "missing";
  EXPECT_FALSE(OpenDbf(block_));
  // The platform's open failure code 2 is passed through as LastError.
  EXPECT_EQ(Engine().LastError, 2);
  EXPECT_EQ(Engine().ErrorContext, "Failure to open missing.DBF [USE/OpenDbf]");
}

TEST_F(DbfTest, RecountFromFileSize) {
  TableBytes t;
  t.fields = {{"A", 'C', 3}};
  t.records = {"a", "b", "c"};
  // With the header claiming 1 record, the count is taken from the file size instead: (65 + 3*4 +
  // 1 - 65) / 4 = 13/4 = 3.
  t.countOverride = 1;
  WriteFile(path("n.dbf"), t.Build());
  Engine().RecountFromFileSize = true;
  Open("n.dbf");
  EXPECT_EQ(block_.RecordCount, 3);
}

TEST_F(DbfTest, FailedAppendLeavesTheTableAsItWas) {
  ASSERT_TRUE(CreateDBF(block_, "w", {{"A", 'C', 10}}));
  Open("w");
  AppendText("one");
  ASSERT_TRUE(FlushDbfHeader(block_));
  const std::string before = ReadFile(path("w.DBF"));
  // A full disk (112) is reported as the engine's disk write error 101.
  for (auto [code, reported] : {std::pair{112, 101}, std::pair{29, 29}}) {
    zl::os::SetWriteFault(code, 0, true);
    auto n = Native();
    SetText(n, 0, "two");
    NativeToRaw(block_, n.data());
    EXPECT_FALSE(PutDbfRecord(block_, block_.RecordCount + 1));
    EXPECT_EQ(Engine().LastError, reported);
    EXPECT_EQ(Engine().ErrorContext, "File:  w.DBF [Replace/Append/PutDbfRecord]");
    EXPECT_EQ(block_.RecordCount, 1);
    EXPECT_EQ(block_.RecordNumber, 1);
    EXPECT_EQ(block_.HeaderState, hsClean);
    zl::os::ClearWriteFault();
    EXPECT_EQ(ReadFile(path("w.DBF")), before);
  }
  // A failed rewrite of an existing record does not change the state either.
  zl::os::SetWriteFault(112, 0, true);
  // A failed rewrite of record 1 also leaves the header state clean.
  EXPECT_FALSE(PutDbfRecord(block_, 1));
  EXPECT_EQ(block_.HeaderState, hsClean);
  zl::os::ClearWriteFault();
  ASSERT_TRUE(CloseDbf(block_));
  // The record count on disk stays at the one flushed record.
  EXPECT_EQ(Count(ReadFile(path("w.DBF"))), 1u);
}

TEST_F(DbfTest, FailedHeaderRewriteIsReported) {
  ASSERT_TRUE(CreateDBF(block_, "h", {{"A", 'C', 10}}));
  Open("h");
  AppendText("one");
  zl::os::SetWriteFault(112, 0, true);
  // A close whose header rewrite fails returns false with 101, but the handle is closed anyway.
  EXPECT_FALSE(CloseDbf(block_));
  EXPECT_EQ(Engine().LastError, 101);
  EXPECT_FALSE(block_.File.IsOpen());
  zl::os::ClearWriteFault();
}

TEST_F(DbfTest, FailedCloseRaisesOnceAndStillCloses) {
  ASSERT_TRUE(CreateDBF(block_, "r", {{"A", 'C', 10}}));
  Open("r");
  AppendText("one");
  Engine().ErrorsOn = true;
  Engine().RaiseErrors = true;
  zl::os::SetWriteFault(112, 0, true);
  // With ErrorsOn and RaiseErrors set, the failure throws EStorageError. The file still ends
  // closed, and the write fault fires only once.
  EXPECT_THROW(CloseDbf(block_), EStorageError);
  zl::os::ClearWriteFault();
  EXPECT_FALSE(block_.File.IsOpen());
  EXPECT_EQ(block_.HeaderState, hsClosed);
  EXPECT_EQ(zl::os::WriteFaultsFired(), 1u);
}

TEST_F(DbfTest, CreateOnAFullDiskLeavesNoFile) {
  zl::os::SetWriteFault(112, 0, true);
  // A write failure during create reports 101 and removes the partly written file.
  EXPECT_FALSE(CreateDBF(block_, "full", {{"A", 'C', 10}}));
  EXPECT_EQ(Engine().LastError, 101);  // the disk write error
  EXPECT_EQ(Engine().ErrorContext, "Error writing full.DBF. [CreateDbf]");
  zl::os::ClearWriteFault();
  EXPECT_FALSE(std::filesystem::exists(path("full.DBF")));
}

TEST_F(DbfTest, DbaseTwoCountStopsAt65535) {
  // The dBASE II count is 16-bit, so 65535 two-byte records is the most it holds. Appending record
  // 65536 fails with 212 and leaves the file size unchanged.
  std::string bytes = test::Db2TableBytes({{"A", 'C', 1}}, {}, 65535);
  bytes += std::string(65535 * 2, ' ');
  WriteFile(path("big.dbf"), bytes);
  Open("big.dbf");
  EXPECT_EQ(block_.RecordCount, 65535);
  EXPECT_FALSE(PutDbfRecord(block_, 65536));
  EXPECT_EQ(Engine().LastError, 212);
  EXPECT_EQ(block_.RecordCount, 65535);
  ASSERT_TRUE(CloseDbf(block_));
  EXPECT_EQ(ReadFile(path("big.dbf")).size(), bytes.size());
}

TEST_F(DbfTest, SharedHeaderRewriteKeepsOthersWork) {
  TableBytes t;
  t.fields = {{"A", 'C', 10}};
  t.records = {"1", "2", "3", "4", "5"};
  WriteFile(path("sh.dbf"), t.Build());
  const uint8_t shared = 66;
  Open("sh.dbf", shared);
  TDbfFile other;
  other.Name = "sh.dbf";
  // A second handle opens the same table, and both handles share the one file.
  ASSERT_TRUE(OpenDbf(other));

  // The other process appends record 6 and closes; it also writes its
  // multi-user bytes.
  auto n = std::vector<uint8_t>(NativeRecordSize(other), 0);
  // The C field in the native record gets length 1 and the text "6".
  n[NativeFieldOffsets(other)[0]] = 1;
  n[NativeFieldOffsets(other)[0] + 1] = '6';
  NativeToRaw(other, n.data());
  ASSERT_TRUE(PutDbfRecord(other, 6));
  ASSERT_TRUE(CloseDbf(other));
  {
    zl::os::File f;
    ASSERT_EQ(f.Open("sh.dbf", 66), 0);
    const uint8_t mu[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Bytes 16 to 27 are written directly, so the check can see whether they survive.
    ASSERT_EQ(f.WriteAt(16, mu, 12), 0);
  }

  // This one still believes in 5 records and rewrites record 2.
  ASSERT_TRUE(GetDbfRecord(block_, 2));
  // This handle's header rewrite must keep the other handle's count of 6 rather than its own stale
  // 5, and must keep bytes 16 to 27.
  ASSERT_TRUE(PutDbfRecord(block_, 2));
  ASSERT_TRUE(CloseDbf(block_));
  std::string bytes = ReadFile(path("sh.dbf"));
  EXPECT_EQ(Count(bytes), 6u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(bytes[16 + i], i + 1);
  // The expected record 6 starts at 65 + 5*11.
  EXPECT_EQ(bytes.substr(65 + 5 * 11, 2), " 6");
}

TEST_F(DbfTest, SharedEndOfFileByteOnlyAtTheRealEnd) {
  TableBytes t;
  t.fields = {{"A", 'C', 10}};
  t.records = {"1", "2"};
  WriteFile(path("eof.dbf"), t.Build());
  Open("eof.dbf", 66);
  AppendText("3");
  // Meanwhile another process has appended record 4 behind it.
  {
    zl::os::File f;
    ASSERT_EQ(f.Open("eof.dbf", 66), 0);
    // Record 4 is written directly behind record 3 with its own end byte.
    const std::string rec = " 4         \x1A";
    ASSERT_EQ(f.WriteAt(65 + 3 * 11, rec.data(), rec.size()), 0);
  }
  ASSERT_TRUE(CloseDbf(block_));
  std::string bytes = ReadFile(path("eof.dbf"));
  // Close must not place a 0x1A right after record 3, which would cut off record 4. The file ends
  // at 65 + 4*11 + 1 = 110 bytes.
  EXPECT_EQ(Count(bytes), 4u);
  EXPECT_EQ(bytes.substr(65 + 2 * 11, 2), " 3");
  EXPECT_EQ(bytes.substr(65 + 3 * 11, 2), " 4");
  EXPECT_EQ(bytes.back(), '\x1A');
  EXPECT_EQ(bytes.size(), 65u + 4 * 11 + 1);
}

TEST_F(DbfTest, OemTablesAreTranslated) {
  ASSERT_TRUE(CreateDBF(block_, "oem", {{"A", 'C', 6}}));
  Open("oem");
  // With Oem set, the file stores a translated byte, while the buffer keeps the caller's text both
  // after the write and after the read.
  block_.Oem = true;
  AppendText("caf\xE9");
  EXPECT_EQ(RawText(0), "caf\xE9  ");  // the buffer keeps the caller's form
  ASSERT_TRUE(GetDbfRecord(block_, 1));
  EXPECT_EQ(RawText(0), "caf\xE9  ");
  ASSERT_TRUE(CloseDbf(block_));
  // Offset 66 is the first text byte, right after the deletion flag at 65.
  EXPECT_EQ(ReadFile(path("oem.DBF")).substr(66, 6), "caf\x82  ");
}

TEST_F(DbfTest, RecordHooksRunAroundTheOemStep) {
  ASSERT_TRUE(CreateDBF(block_, "hk", {{"A", 'C', 4}}));
  Open("hk");
  // XOR with 0x20 flips the case of an ASCII letter, for example 'a' 0x61 to 'A' 0x41, so applying
  // it twice gives back the original text.
  block_.WriteHook = [](uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] ^= 0x20;
  };
  block_.ReadHook = block_.WriteHook;
  AppendText("abcd");
  ASSERT_TRUE(GetDbfRecord(block_, 1));
  EXPECT_EQ(RawText(0), "abcd");
  ASSERT_TRUE(CloseDbf(block_));
  // The file holds the hooked form, and a read undoes it.
  EXPECT_EQ(ReadFile(path("hk.DBF")).substr(66, 4), "ABCD");
}

// A table with one field of every kind for the conversion tests.
class ConversionTest : public DbfTest {
 protected:
  void SetUp() override {
    DbfTest::SetUp();
    // Field indices 0 to 6 are C5, N5, N6.2, D8, L1, M10 and N11, and the tests below refer to
    // them by these numbers.
    ASSERT_TRUE(CreateDBF(block_, "conv",
                          {{"C", 'C', 5},
                           {"N", 'N', 5},
                           {"P", 'N', 6, 2},
                           {"D", 'D', 8},
                           {"L", 'L', 1},
                           {"M", 'M', 10},
                           {"BIG", 'N', 11}}));
    Open("conv");
  }
  // Puts raw text into a field of the raw buffer.
  void SetRaw(size_t field, const std::string& text) {
    const TFieldDescriptor& f = block_.Fields[field];
    std::string t = text;
    // The text is padded with spaces or cut to the field width.
    t.resize(f.Length, ' ');
    std::memcpy(&block_.Raw[f.Offset], t.data(), f.Length);
  }
};

TEST_F(ConversionTest, NumbersTooWideGiveStars) {
  auto n = Native();
  SetInt(n, 1, 123456);
  SetDouble(n, 2, 1234.5);
  NativeToRaw(block_, n.data());
  // 123456 needs 6 characters in a 5-wide field, and 1234.5 with two decimals is "1234.50", 7
  // characters in 6. Too-wide numbers fill the field with stars.
  EXPECT_EQ(RawText(1), "*****");
  EXPECT_EQ(RawText(2), "******");
  SetInt(n, 1, -1234);
  SetDouble(n, 2, -12.345);
  NativeToRaw(block_, n.data());
  EXPECT_EQ(RawText(1), "-1234");
  // -12.345 is written with two decimals as "-12.35".
  EXPECT_EQ(RawText(2), "-12.35");
  SetDouble(n, 2, std::numeric_limits<double>::infinity());
  NativeToRaw(block_, n.data());
  // Infinity also fills the field with stars.
  EXPECT_EQ(RawText(2), "******");
}

TEST_F(ConversionTest, RawToNativeFields) {
  SetRaw(0, "ab");
  SetRaw(1, "  42");
  SetRaw(2, " 3.25");
  SetRaw(5, "        17");
  auto n = Native();
  // T, t, Y and y read as 1, and every other letter or a blank reads as 0.
  for (const char* yes : {"T", "t", "Y", "y"}) {
    SetRaw(4, yes);
    RawToNative(block_, n.data());
    EXPECT_EQ(n[NativeFieldOffsets(block_)[4]], 1) << yes;
  }
  for (const char* no : {"F", "N", "?", " "}) {
    SetRaw(4, no);
    RawToNative(block_, n.data());
    EXPECT_EQ(n[NativeFieldOffsets(block_)[4]], 0) << no;
  }
  // The C value keeps its trailing spaces, and its length is the full field width of 5.
  EXPECT_EQ(GetText(n, 0), "ab   ");
  EXPECT_EQ(GetInt(n, 1), 42);
  EXPECT_DOUBLE_EQ(GetLEDouble(&n[NativeFieldOffsets(block_)[2]]), 3.25);
  // The memo field's block number is read from right-aligned digits as a 32-bit value.
  EXPECT_EQ(GetLE32(&n[NativeFieldOffsets(block_)[5]]), 17u);
  // An integer field takes whole numbers as they are and rounds others
  // half away from zero; anything else is 0.
  for (auto [text, value] : {std::pair{"+7", 7},
                             {"-0", 0},
                             {" 12.5", 13},
                             {"-2.5", -3},
                             {"0.49", 0},
                             {"4x", 0},
                             {"1 2", 0},
                             {"-", 0},
                             {".", 0}}) {
    SetRaw(1, text);
    RawToNative(block_, n.data());
    EXPECT_EQ(GetInt(n, 1), value) << text;
  }
  // n[0] is the native deletion flag: 0 while the raw flag is blank and 1 for '*'.
  EXPECT_EQ(n[0], 0);
  block_.Raw[0] = '*';
  RawToNative(block_, n.data());
  EXPECT_EQ(n[0], 1);
}

// A memo field's block number reads the same in the native record as in the
// memo unit (which reads, packs and rewrites memos by it): a whole number,
// a negative one naming its absolute value, anything else no memo.
TEST_F(ConversionTest, MemoBlockNumbersReadAsTheMemoUnitReadsThem) {
  auto n = Native();
  // "-2" names block 2, NUL bytes after the digits are ignored, a fraction or an exponent gives 0,
  // and 4294967295 fits in 32 bits while 4294967296 overflows to 0.
  for (auto [text, block] : {std::pair<std::string, uint32_t>{"        17", 17},
                             {"        -2", 2},
                             {"+3", 3},
                             {std::string("12\0\0\0", 5), 12},
                             {"1.25", 0},
                             {"1e3", 0},
                             {"-", 0},
                             {"abc", 0},
                             {"", 0},
                             {"4294967295", 4294967295u},
                             {"4294967296", 0}}) {
    SetRaw(5, text);
    RawToNative(block_, n.data());
    EXPECT_EQ(GetLE32(&n[NativeFieldOffsets(block_)[5]]), block) << text;
    EXPECT_EQ(StoredMemoBlock(text), block) << text;
  }
}

TEST_F(ConversionTest, WideIntegersSaturateAndUnchangedFieldsKeepTheirText) {
  SetRaw(1, "   12");
  SetRaw(6, "99999999999");
  auto n = Native();
  RawToNative(block_, n.data());
  // 99999999999 is past the int32 range and saturates to the maximum, and -9999999999 saturates to
  // the minimum.
  EXPECT_EQ(GetInt(n, 6), std::numeric_limits<int32_t>::max());
  SetRaw(6, "-9999999999");
  RawToNative(block_, n.data());
  EXPECT_EQ(GetInt(n, 6), std::numeric_limits<int32_t>::min());

  // Written back unchanged, even when the raw buffer moved on meanwhile.
  SetRaw(6, "1");
  // An unchanged native value is written back with the text it was read from, not the raw buffer's
  // current "1".
  NativeToRaw(block_, n.data());
  EXPECT_EQ(RawText(6), "-9999999999");
  EXPECT_EQ(RawText(1), "   12");

  // A changed value is formatted.
  SetInt(n, 6, 5);
  NativeToRaw(block_, n.data());
  // A changed value is right-aligned in the 11-wide field.
  EXPECT_EQ(RawText(6), "          5");

  // A native record made from scratch is formatted too.
  auto fresh = Native();
  SetInt(fresh, 6, std::numeric_limits<int32_t>::max());
  NativeToRaw(block_, fresh.data());
  // The int32 maximum takes 10 digits plus a leading space, and the minimum fills all 11. The
  // untouched field 1 is formatted as "    0".
  EXPECT_EQ(RawText(6), " 2147483647");
  SetInt(fresh, 6, std::numeric_limits<int32_t>::min());
  NativeToRaw(block_, fresh.data());
  EXPECT_EQ(RawText(6), "-2147483648");
  EXPECT_EQ(RawText(1), "    0");
}

TEST_F(ConversionTest, DatesInEveryFormat) {
  Engine().PivotYear = 1956;
  const struct {
    uint8_t format;
    const char* shortText;
    const char* longText;
  } cases[] = {
      {0, "03/15/26", "03/15/2026"}, {1, "26.03.15", "2026.03.15"}, {2, "15/03/26", "15/03/2026"},
      {3, "15-03-26", "15-03-2026"}, {4, "15.03.26", "15.03.2026"}, {5, "15.03.26", "15.03.2026"},
      {6, "15.03.26", "15.03.2026"}, {7, "15.03.26", "15.03.2026"}, {8, "15.03.26", "15.03.2026"},
  };
  auto n = Native();
  const size_t at = NativeFieldOffsets(block_)[3];
  // Every format 0 to 8, with Century on and off, shows "20260315" in its own layout. Formats 4 to
  // 8 share dd.mm.yy.
  for (const auto& c : cases) {
    for (bool century : {false, true}) {
      Engine().Century = century;
      SetDateFormat(c.format);
      SetRaw(3, "20260315");
      RawToNative(block_, n.data());
      const std::string expect = century ? c.longText : c.shortText;
      EXPECT_EQ(GetText(n, 3), expect) << int(c.format);
      // The raw field is cleared first, so the stored "20260315" must come from converting the
      // native text.
      SetRaw(3, "");
      NativeToRaw(block_, n.data());
      EXPECT_EQ(RawText(3), "20260315") << int(c.format) << century;
    }
  }
  // Blank, impossible and foreign texts.
  SetDateFormat(0);
  Engine().Century = false;
  // Blank, impossible or badly shaped dates, including a three-digit year, all write eight spaces
  // over the earlier "19991231".
  for (const char* text :
       {"", "  /  /  ", "        ", "13/45/26", "02/30/26", "ab/cd/ef", "12/25/262"}) {
    n[at] = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(&n[at + 1], text, std::strlen(text));
    SetRaw(3, "19991231");
    NativeToRaw(block_, n.data());
    EXPECT_EQ(RawText(3), "        ") << '"' << text << '"';
  }
  SetRaw(3, "");
  RawToNative(block_, n.data());
  // A blank stored date reads as a blank display date.
  EXPECT_EQ(GetText(n, 3), "  /  /  ");
  // A 4-digit year is kept even with Century off; a 2-digit year takes the
  // window's century.
  for (auto [text, stored] :
       {std::pair{"12/25/1901", "19011225"}, {"12/25/55", "20551225"}, {"1/5/60", "19600105"}}) {
    n[at] = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(&n[at + 1], text, std::strlen(text));
    NativeToRaw(block_, n.data());
    EXPECT_EQ(RawText(3), stored) << text;
  }
}

TEST_F(ConversionTest, TextLogicalAndMemoToRaw) {
  auto n = Native();
  SetText(n, 0, "abcdefgh");               // longer than the field
  n[NativeFieldOffsets(block_)[0]] = 200;  // and a length beyond it
  n[NativeFieldOffsets(block_)[4]] = 7;
  PutLE32(&n[NativeFieldOffsets(block_)[5]], 123);
  n[0] = 1;
  // The length byte 200 is past the field, so the text is cut to the width: "abcde". Any nonzero
  // logical writes 'T', block 123 is right-aligned in 10, and native flag 1 writes '*'.
  NativeToRaw(block_, n.data());
  EXPECT_EQ(RawText(0), "abcde");
  EXPECT_EQ(RawText(4), "T");
  EXPECT_EQ(RawText(5), "       123");
  EXPECT_EQ(block_.Raw[0], '*');
  SetText(n, 0, "ab");
  NativeToRaw(block_, n.data());
  // A shorter text is padded with spaces.
  EXPECT_EQ(RawText(0), "ab   ");
}

TEST_F(DbfTest, MemoExtensionAndVersions) {
  EXPECT_EQ(MemoExtension(0xF5), "FPT");
  EXPECT_EQ(MemoExtension(0x8B), "DBT");
  EXPECT_EQ(MemoExtension(0x83), "DBT");
  EXPECT_EQ(MemoExtension(0x30), "DBT");
  Engine().DbfVersionDefault = 0xF5;
  // A 0xF5 default makes even a version byte other than 0xF5 take FPT.
  EXPECT_EQ(MemoExtension(0x30), "FPT");
  // 0x30 is accepted only after ExtraVersion2 names it.
  EXPECT_FALSE(ValidVersionByte(0x30));
  Engine().ExtraVersion2 = 0x30;
  EXPECT_TRUE(ValidVersionByte(0x30));
}

}  // namespace
}  // namespace zl::storage
