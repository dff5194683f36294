// Support shared by the storage engine's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace zl::storage::test {

// Each test starts from the engine's start-up values with a fixed language
// (English US), errors recorded but not shown, the platform layer reset,
// every work area closed and no memo, index or expression unit installed, in
// its own temporary directory.
class EngineTest : public zl::test::TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// One field of a hand-made table file.
struct RawField {
  std::string name;
  char type;
  uint8_t length;
  uint8_t decimals = 0;
};

// The bytes of a dBASE III/IV table (version byte, fields, records given as
// their raw text without the delete flag), with the header's record count,
// header length and record length overridable to make corrupt files.
struct TableBytes {
  uint8_t version = 0x03;
  std::vector<RawField> fields;
  std::vector<std::string> records;
  int64_t countOverride = -1;
  int headerLengthOverride = -1;
  int recordLengthOverride = -1;
  bool level7 = false;
  std::string Build() const;
};

// The bytes of a dBASE II table with the given fields and records.
std::string Db2TableBytes(const std::vector<RawField>& fields,
                          const std::vector<std::string>& records, int count = -1);

}  // namespace zl::storage::test
