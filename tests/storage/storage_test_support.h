// Support shared by the storage engine's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace zl::storage::test {

// Each test starts from the engine's start-up values with a fixed language
// (English US), errors recorded but not shown, the platform layer reset,
// every work area closed and no memo, index or expression unit installed
// (the index unit's state, paths and semaphore blocks dropped), in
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

// Reads a table with Debian's python3-dbfread (run with /usr/bin/python3),
// memo files included; `output` receives the version byte, the fields as
// "NAME:T" joined by ",", then one line per record with the Python repr of
// each value joined by "|". False when the reader failed (the test fails)
// or the module is missing (the test is skipped, or fails when the
// environment says CI=true).
bool ReadWithDbfread(const std::string& table, std::string& output);

// Reads every field of every record of `tables` with python3-dbfread (one
// run for all); `output` receives, for each table, "== " and its name, its
// fields as "NAME:T:length:decimals" joined by ",", then the live records
// and then the deleted ones, each line the delete mark (" " or "*") and the
// values joined by "|": "~" for none, T or F, a number as "%.17g", a date
// as "yyyyMMdd", a text or memo as the hex of its bytes. Missing module and
// failures as for ReadWithDbfread.
bool ReadValuesWithDbfread(const std::vector<std::string>& tables, std::string& output);

// Copies the real dBASE tables of the fixtures into `dir` (see
// CopyRealDbase) and returns the names of the table files of the copy in
// name order (none, and the test fails, when the fixtures are missing).
std::vector<std::string> CopyRealDbaseTables(const std::filesystem::path& dir);

// The bytes of a dBASE II table with the given fields and records.
std::string Db2TableBytes(const std::vector<RawField>& fields,
                          const std::vector<std::string>& records, int count = -1);

// Copies the tables of another program (fixtures/real-dbase) into
// `directory` / "copy", writable (the engine opens tables for reading and
// writing), and returns the copy's path; the test fails, and the copy is
// empty, when the fixtures are missing.
std::filesystem::path CopyRealDbase(const std::filesystem::path& directory);

}  // namespace zl::storage::test
