// Support shared by the memo unit's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/memo_ops.h"
#include "storage/work_areas.h"
#include "storage_test_support.h"

namespace zl::storage::test {

// Each test starts with the memo unit installed and no work area open.
class MemoTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates a table of the given version (its memo file with it) with the
  // fields NAME C 10 and NOTE M, plus `extra` fields.
  void MakeTable(const std::string& name, uint8_t version,
                 const std::vector<TFieldDescriptor>& extra = {});
  // Closes every open table, then creates the table "<prefix><version>"
  // and opens it in work area 1; returns its name.
  std::string StartTable(const std::string& prefix, uint8_t version);
  // Closes every work area and memo file.
  void CloseAreas();
  // Opens a table with its memo file in work area n (USE) and makes it
  // current.
  void OpenArea(int n, const std::string& name, bool exclusive = true);
  // Appends a record with a name and a memo block number in field 2
  // (Append).
  void AppendRecord(const std::string& name, uint32_t memoBlock);
  // Rewrites the memo block number of field 2 of record r (GO, Replace).
  void SetMemoBlock(int32_t r, uint32_t memoBlock);
  // The memo block number of field 2 of record r (GO).
  uint32_t MemoBlock(int32_t r);
  // The memo text at a block of the current area's memo file.
  std::string MemoAt(uint32_t block);
  // The current work area.
  TWorkArea& Area();
};

// A text of n characters that shows where each part of it came from.
std::string Pattern(size_t n, char seed);

}  // namespace zl::storage::test
