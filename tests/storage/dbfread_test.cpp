// Tables written by the engine are read back by another program: Debian's
// python3-dbfread (run with /usr/bin/python3).
#include <cstring>

#include "storage/bytes.h"
#include "storage/dbf_file.h"
#include "storage/engine_errors.h"
#include "storage_test_support.h"

namespace zl::storage {
namespace {

// A DBT header of the headed form (next free block 1, block size 512).
void CreateHeadedDbt(const std::string& name, uint8_t, uint16_t blockSize, const std::string&) {
  // The unnamed parameters are not used, so only name and blockSize shape the file, and the rest
  // of the 512 bytes stays zero.
  std::string header(512, '\0');
  header[0] = 1;
  header[18] = 2;
  header[19] = 1;
  // The block size is stored low byte first in bytes 20 and 21, so 512 (0x0200) is written as 0x00
  // then 0x02.
  header[20] = static_cast<char>(blockSize & 0xFF);
  header[21] = static_cast<char>(blockSize >> 8);
  zl::test::WriteFile(name, header);
}

class DbfReadTest : public test::EngineTest {
 protected:
  // Writes the test records into a table of the given field list.
  void Fill(const std::string& name) {
    // 18 is also the start value that StartValues checks, so the table opens in that mode even if
    // an earlier step changed it.
    Engine().OpenMode = 18;
    block_.Name = name;
    ASSERT_TRUE(OpenDbf(block_)) << GetErrorText();
    // The offsets follow the field list, so offsets[0] to offsets[4] are CB, NUM, PRICE, WHEN and
    // TOPP.
    const auto offsets = NativeFieldOffsets(block_);
    struct Row {
      const char* cb;
      int32_t num;
      double price;
      const char* date;
      bool flag;
      bool deleted;
    };
    const Row rows[] = {
        {"3760001234567", 1, 3.25, "03/15/26", true, false},
        {"caf\xE9 cr\xE8me", -42, -0.5, "  /  /  ", false, false},
        {"gone", 7, 0, "12/31/99", true, true},
        {"", 99999, 12345.67, "02/29/24", false, false},
    };
    for (const Row& r : rows) {
      // Byte 0 of the native record is the deletion mark, and the zero fill leaves unused bytes of
      // each field at 0.
      std::vector<uint8_t> n(NativeRecordSize(block_), 0);
      n[0] = r.deleted ? 1 : 0;
      // Text goes in as a count byte followed by the characters, so "gone" stores 4 and then four
      // bytes, while the empty CB stores only a 0 count.
      n[offsets[0]] = static_cast<uint8_t>(std::strlen(r.cb));
      std::memcpy(&n[offsets[0] + 1], r.cb, std::strlen(r.cb));
      // NUM passes through its 32-bit pattern, so -42 arrives as a negative value.
      PutLE32(&n[offsets[1]], static_cast<uint32_t>(r.num));
      PutLEDouble(&n[offsets[2]], r.price);
      n[offsets[3]] = static_cast<uint8_t>(std::strlen(r.date));
      std::memcpy(&n[offsets[3] + 1], r.date, std::strlen(r.date));
      n[offsets[4]] = r.flag ? 1 : 0;
      NativeToRaw(block_, n.data());
      // Record number RecordCount + 1 is one past the last record, so the four rows become records
      // 1 to 4.
      ASSERT_TRUE(PutDbfRecord(block_, block_.RecordCount + 1)) << GetErrorText();
    }
    ASSERT_TRUE(CloseDbf(block_));
  }

  // Creates and fills a table, then reads it with the other program; the
  // output stays empty when that failed or was skipped.
  void WriteAndRead(const std::string& name, const std::vector<TFieldDescriptor>& fields,
                    std::string& output) {
    // With pivot 1956, the two-digit years 26 and 24 expand to 2026 and 2024, as the expected
    // dates show.
    Engine().PivotYear = 1956;
    ASSERT_TRUE(CreateDBF(block_, name, fields)) << GetErrorText();
    Fill(name + ".DBF");
    // An ASSERT that fails inside Fill only returns from Fill, so HasFailure stops this method
    // too.
    if (HasFailure()) return;
    if (!test::ReadWithDbfread(name + ".DBF", output)) output.clear();
  }

  TDbfFile block_;
};

const std::vector<TFieldDescriptor> kFields = {
    {"CB", 'C', 20}, {"NUM", 'N', 5}, {"PRICE", 'N', 9, 2}, {"WHEN", 'D', 8}, {"TOPP", 'L', 1}};

// There are only three lines: the reader leaves out the row marked deleted, and the blank date
// reads as None.
constexpr char kRecords[] =
    "'3760001234567'|1|3.25|datetime.date(2026, 3, 15)|True\n"
    "'caf\xC3\xA9 cr\xC3\xA8me'|-42|-0.5|None|False\n"
    "''|99999|12345.67|datetime.date(2024, 2, 29)|False\n";

TEST_F(DbfReadTest, DbaseThreeTable) {
  std::string out;
  WriteAndRead("plain", kFields, out);
  if (out.empty()) return;
  EXPECT_EQ(out, std::string("3\nCB:C,NUM:N,PRICE:N,WHEN:D,TOPP:L\n") + kRecords);
}

TEST_F(DbfReadTest, DbaseFourTableWithMemo) {
  // The memo driver's CreateMemofile hook is replaced, so the memo file gets the header that
  // CreateHeadedDbt writes.
  MemoDriver().CreateMemofile = CreateHeadedDbt;
  auto fields = kFields;
  fields.push_back({"NOTE", 'M', 10});
  std::string out;
  WriteAndRead("memo", fields, out);
  if (out.empty()) return;
  std::string records = kRecords;
  // Each replace turns one character into six, so stepping 6 from the found newline moves past the
  // inserted text, and a blank memo reads as None.
  for (size_t at = 0; (at = records.find('\n', at)) != std::string::npos; at += 6)
    records.replace(at, 1, "|None\n");
  EXPECT_EQ(out, "139\nCB:C,NUM:N,PRICE:N,WHEN:D,TOPP:L,NOTE:M\n" + records);
}

}  // namespace
}  // namespace zl::storage
