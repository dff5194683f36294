// Tables written by another program: every one opens, every record reads,
// and every field converts to the value python3-dbfread reads from the same
// file; a damaged copy is refused with its one error code.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/os/file.h"
#include "storage/bytes.h"
#include "storage/dates.h"
#include "storage/dbf_file.h"
#include "storage/dbf_format.h"
#include "storage/engine_errors.h"
#include "storage/memo_file.h"
#include "storage_test_support.h"

namespace zl::storage {
namespace {

namespace fs = std::filesystem;

using RealDbaseTest = test::EngineTest;

// Tables in the fixtures (a missing file fails the tests).
constexpr size_t kRealTables = 22;

// The bytes as lower-case hex.
std::string Hex(std::string_view bytes) {
  std::string out;
  char pair[3];
  for (const char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
    out += pair;
  }
  return out;
}

bool Blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// A headed memo as python3-dbfread returns it: it takes the stored length,
// which counts the 8-byte block header, as the length of the text, and so
// reads 8 bytes past the memo's end; and it cuts the text at its first 0x1F
// byte. The engine's memo `text` at `block` in that form.
std::string AsDbfreadReadsIt(TMemoFile& memo, uint32_t block, std::string text) {
  char after[8];
  size_t done = 0;
  const uint64_t end = uint64_t{block} * memo.BlockSize + 8 + text.size();
  EXPECT_EQ(memo.File.ReadAt(end, after, sizeof after, &done), 0);
  text.append(after, done);
  return text.substr(0, text.find('\x1f'));
}

// One field of the current record as the engine converts it, written as
// ReadValuesWithDbfread writes the other program's value. The engine has no
// null value: a blank number or logical reads as 0 or false, and is written
// "~" as the other program reads it.
std::string EngineToken(const TDbfFile& table, TMemoFile& memo, const TFieldDescriptor& f,
                        const uint8_t* native) {
  const std::string_view raw(reinterpret_cast<const char*>(table.Raw.data()) + f.Offset, f.Length);
  switch (f.Type) {
    case 'C': {
      std::string_view text(reinterpret_cast<const char*>(native) + 1, native[0]);
      const size_t end = text.find_last_not_of(std::string_view(" \0", 2));
      return Hex(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
    }
    case 'N':
    case 'F': {
      const double value =
          f.Decimals > 0 ? GetLEDouble(native) : static_cast<int32_t>(GetLE32(native));
      if (Blank(raw)) return value == 0 ? "~" : "blank read as " + std::to_string(value);
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", value);
      return text;
    }
    case 'L':
      if (Blank(raw) || raw[0] == '?') return native[0] == 0 ? "~" : "blank read as true";
      return native[0] != 0 ? "T" : "F";
    case 'D': {
      const std::string text(reinterpret_cast<const char*>(native) + 1, native[0]);
      return IsBlankDateText(text) ? "~" : DateToStored(text);
    }
    default: {  // memo: its block number in the native record
      const uint32_t block = GetLE32(native);
      if (block == 0) return "~";
      std::string text;
      if (ReadMemoText(memo, block, text) != 0) return "unreadable memo";
      if (IsHeadedDbt(memo.Type)) text = AsDbfreadReadsIt(memo, block, text);
      return Hex(text);
    }
  }
}

// The engine's reading of a table in the form of ReadValuesWithDbfread.
std::string EngineValues(const std::string& name) {
  TDbfFile table;
  table.Name = name;
  if (!OpenDbf(table)) {
    ADD_FAILURE() << name << " refused: " << GetErrorText();
    return {};
  }
  std::string out = "== " + name + "\n";
  for (size_t i = 0; i < table.Fields.size(); ++i) {
    const TFieldDescriptor& f = table.Fields[i];
    out += (i > 0 ? "," : "") + f.Name + ":" + f.Type + ":" + std::to_string(f.Length) + ":" +
           std::to_string(f.Decimals);
  }
  out += "\n";
  TMemoFile memo;
  if (table.HasMemo) {
    const uint8_t type = MemoTypeOfVersion(table.Version);
    EXPECT_EQ(
        OpenMemoFile(memo, MemoFileName(name, table.Version), type, zl::os::kModeReadExclusive), 0);
  }
  std::vector<uint8_t> native(NativeRecordSize(table));
  const std::vector<size_t> offsets = NativeFieldOffsets(table);
  std::string live, deleted;
  for (int32_t n = 1; n <= table.RecordCount; ++n) {
    if (!GetDbfRecord(table, n)) {
      ADD_FAILURE() << name << " record " << n << ": " << GetErrorText();
      break;
    }
    RawToNative(table, native.data());
    std::string line = native[0] != 0 ? "*" : " ";
    for (size_t i = 0; i < table.Fields.size(); ++i)
      line += (i > 0 ? "|" : "") +
              EngineToken(table, memo, table.Fields[i], native.data() + offsets[i]);
    (native[0] != 0 ? deleted : live) += line + "\n";
  }
  memo.File.Close();
  EXPECT_TRUE(CloseDbf(table)) << GetErrorText();
  return out + live + deleted;
}

TEST_F(RealDbaseTest, EveryTableOpensAndEveryRecordReads) {
  const std::vector<std::string> tables = test::CopyRealDbaseTables(dir());
  EXPECT_EQ(tables.size(), kRealTables);
  for (const std::string& name : tables) {
    SCOPED_TRACE(name);
    TDbfFile block;
    block.Name = name;
    ASSERT_TRUE(OpenDbf(block)) << GetErrorText();
    std::vector<uint8_t> native(NativeRecordSize(block));
    for (int32_t n = 1; n <= block.RecordCount; ++n) {
      ASSERT_TRUE(GetDbfRecord(block, n)) << "record " << n << ": " << GetErrorText();
      RawToNative(block, native.data());
    }
    EXPECT_TRUE(CloseDbf(block)) << GetErrorText();
  }
}

// Every field of every record, deleted records included, equals the other
// program's reading: field names, types and sizes, texts byte for byte
// (trailing blanks aside), numbers exactly, memos byte for byte.
TEST_F(RealDbaseTest, EveryFieldEqualsTheReadingOfDbfread) {
  Engine().Century = true;  // dates compared with their full year
  const std::vector<std::string> tables = test::CopyRealDbaseTables(dir());
  ASSERT_EQ(tables.size(), kRealTables);
  std::string expected;
  if (!test::ReadValuesWithDbfread(tables, expected)) return;
  std::string actual;
  for (const std::string& name : tables) actual += EngineValues(name);
  EXPECT_EQ(actual, expected);
}

// A real table damaged in one way is refused with that damage's code and no
// other, and leaves nothing open: an unknown field type is 211, a version
// byte the engine does not read is 210.
TEST_F(RealDbaseTest, DamagedCopiesAreRefusedWithTheirCodeOnly) {
  struct Damage {
    const char* what;
    size_t at;
    char byte;
    uint16_t code;
  };
  const Damage damages[] = {
      {"unknown field type", dbf::kDescriptorStart + dbf::kDescType, 'X', 211},
      {"unknown version byte", dbf::kVersion, '\x07', 210},
  };
  const std::vector<std::string> tables = test::CopyRealDbaseTables(dir());
  EXPECT_EQ(tables.size(), kRealTables);
  for (const std::string& name : tables) {
    const std::string original = zl::test::ReadFile(name);
    for (const Damage& d : damages) {
      SCOPED_TRACE(name + ": " + d.what);
      std::string bytes = original;
      bytes[d.at] = d.byte;
      zl::test::WriteFile(name, bytes);
      Engine().LastError = 0;
      TDbfFile block;
      block.Name = name;
      EXPECT_FALSE(OpenDbf(block));
      EXPECT_EQ(Engine().LastError, d.code) << GetErrorText();
      EXPECT_FALSE(block.File.IsOpen());
    }
    zl::test::WriteFile(name, original);
  }
}

}  // namespace
}  // namespace zl::storage
