#include "memo_test_support.h"

#include <memory>

#include "storage/bytes.h"
#include "storage/tzcommon.h"

namespace zl::storage::test {

void MemoTest::SetUp() {
  EngineTest::SetUp();
  ResetMemoState();
  MemoInit();
}

void MemoTest::TearDown() {
  CloseAreas();
  EngineTest::TearDown();
}

void MemoTest::CloseAreas() {
  ResetMemoState();
  for (auto& area : Dbf4().Areas) {
    if (area) CloseDbf(area->Dbf);
    area.reset();
  }
  MemoInit();
}

std::string MemoTest::StartTable(const std::string& prefix, uint8_t version) {
  CloseAreas();
  const std::string name = prefix + std::to_string(version);
  MakeTable(name, version);
  OpenArea(1, name);
  return name;
}

void MemoTest::MakeTable(const std::string& name, uint8_t version,
                         const std::vector<TFieldDescriptor>& extra) {
  std::vector<TFieldDescriptor> fields = {{"NAME", 'C', 10}, {"NOTE", 'M', 10}};
  fields.insert(fields.end(), extra.begin(), extra.end());
  Engine().DbfVersionDefault = version;
  TDbfFile block;
  ASSERT_TRUE(CreateDBF(block, name, fields)) << GetErrorText();
  Engine().DbfVersionDefault = 0x8B;
}

void MemoTest::OpenArea(int n, const std::string& name) {
  auto area = std::make_unique<TWorkArea>();
  area->Dbf.Name = name;
  ASSERT_TRUE(OpenDbf(area->Dbf)) << GetErrorText();
  area->NativeSize = NativeRecordSize(area->Dbf);
  area->OwnedNative = std::make_unique<uint8_t[]>(area->NativeSize);
  area->Native = area->OwnedNative.get();
  area->NativeOffsets = NativeFieldOffsets(area->Dbf);
  area->Alias = name;
  Dbf4().Areas[n] = std::move(area);
  Engine().CurrentArea = static_cast<uint8_t>(n);
  Engine().LastError = 0;
  MemoDriver().OpenMemofile(name);
  ASSERT_EQ(Engine().LastError, 0) << GetErrorText();
}

TWorkArea& MemoTest::Area() { return *Dbf4().Areas[Engine().CurrentArea]; }

void MemoTest::AppendRecord(const std::string& name, uint32_t memoBlock) {
  TWorkArea& a = Area();
  std::vector<uint8_t> native(a.NativeSize, 0);
  native[a.NativeOffsets[0]] = static_cast<uint8_t>(name.size());
  std::copy(name.begin(), name.end(), native.begin() + a.NativeOffsets[0] + 1);
  PutLE32(&native[a.NativeOffsets[1]], memoBlock);
  NativeToRaw(a.Dbf, native.data());
  ASSERT_TRUE(PutDbfRecord(a.Dbf, a.Dbf.RecordCount + 1)) << GetErrorText();
  std::copy(native.begin(), native.end(), a.Native);
}

void MemoTest::SetMemoBlock(int32_t r, uint32_t memoBlock) {
  TWorkArea& a = Area();
  ASSERT_TRUE(GetDbfRecord(a.Dbf, r));
  RawToNative(a.Dbf, a.Native);
  PutLE32(a.Native + a.NativeOffsets[1], memoBlock);
  NativeToRaw(a.Dbf, a.Native);
  ASSERT_TRUE(PutDbfRecord(a.Dbf, r)) << GetErrorText();
}

uint32_t MemoTest::MemoBlock(int32_t r) {
  TWorkArea& a = Area();
  EXPECT_TRUE(GetDbfRecord(a.Dbf, r));
  RawToNative(a.Dbf, a.Native);
  return GetLE32(a.Native + a.NativeOffsets[1]);
}

std::string MemoTest::MemoAt(uint32_t block) {
  std::string text;
  EXPECT_EQ(ReadMemoText(CurrentMemo()->File, block, text), 0);
  return text;
}

std::string Pattern(size_t n, char seed) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (seed + i) % 26);
  if (n > 0) s[0] = seed;
  return s;
}

}  // namespace zl::storage::test
