/*
 * Fixture helpers for the memo tests. Each test gets a fresh engine with the memo unit reset and
 * then initialized, builds tables whose field 1 is the character NAME field and field 2 the memo
 * NOTE field, and opens them in work areas. The record helpers read or write the memo block number
 * held in field 2 and move the current area with GO, so a caller that cares about position must
 * restore it.
 */
#include "memo_test_support.h"

#include <memory>

#include "storage/engine_errors.h"
#include "work_areas_test_support.h"

namespace zl::storage::test {

void MemoTest::SetUp() {
  EngineTest::SetUp();
  // Memo state is reset before MemoInit installs the unit, so nothing an earlier test left in it
  // reaches this one.
  ResetMemoState();
  MemoInit();
}

void MemoTest::TearDown() {
  ResetWorkAreas();
  ResetMemoState();
  EngineTest::TearDown();
}

void MemoTest::CloseAreas() {
  CloseAll();
  ResetMemoState();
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
  // The default goes back to 0x8B after creation, so only this table takes the requested version.
  Engine().DbfVersionDefault = 0x8B;
}

void MemoTest::OpenArea(int n, const std::string& name, bool exclusive) {
  Select(n);
  ASSERT_TRUE(USE(name + (exclusive ? " EXCLUSIVE" : ""))) << GetErrorText();
  ASSERT_NE(CurrentMemo(), nullptr);
}

TWorkArea& MemoTest::Area() { return *CurrentArea(); }

void MemoTest::AppendRecord(const std::string& name, uint32_t memoBlock) {
  ClearRecord();
  SetText(1, name);
  SetInt(2, static_cast<int32_t>(memoBlock));
  // A shared area needs the append lock around Append; an exclusive one, the OpenArea default,
  // does not.
  if (!Area().Exclusive) {
    ASSERT_TRUE(ALock());
  }
  Append();
  ASSERT_EQ(Engine().LastError, 0) << GetErrorText();
  Unlock();
}

void MemoTest::SetMemoBlock(int32_t r, uint32_t memoBlock) {
  GO(r);
  SetInt(2, static_cast<int32_t>(memoBlock));
  if (!Area().Exclusive) {
    ASSERT_TRUE(RLock());
  }
  Replace();
  ASSERT_EQ(Engine().LastError, 0) << GetErrorText();
  Unlock();
}

// Leaves the area positioned on record r.
uint32_t MemoTest::MemoBlock(int32_t r) {
  GO(r);
  return static_cast<uint32_t>(GetInt(2));
}

std::string MemoTest::MemoAt(uint32_t block) {
  std::string text;
  EXPECT_EQ(ReadMemoText(CurrentMemo()->File, block, text), 0);
  return text;
}

std::string Pattern(size_t n, char seed) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (seed + i) % 26);
  // The first character is the seed and the rest cycle through lower-case letters from an offset
  // set by the seed: Pattern(3, 'a') gives 'a', then 'a' + (97 + 1) % 26 = 'u', then 'a' + 99 % 26
  // = 'v', so "auv".
  if (n > 0) s[0] = seed;
  return s;
}

}  // namespace zl::storage::test
