/*
 * Puts the storage engine into a fixed state before each test and builds table components for the
 * tests. StartEngineForTest resets the OS hooks, format settings and dataset unit before starting
 * the engine, so nothing carries over from an earlier test. DatasetTest runs it once the temporary
 * directory is set up, and on teardown it resets work areas and OS state before removing the
 * directory. SetArticleSettings and MakeTable only configure a TDbfTable, so callers open it
 * themselves.
 */
#include "dataset_test_support.h"

#include "platform/data/format_settings.h"
#include "platform/os/testing.h"
#include "storage/engine_errors.h"
#include "storage/work_areas.h"

namespace zl::dataset::test {

void StartEngineForTest() {
  zl::os::ResetOsState();
  zl::data::ResetFormatSettings();
  zl::data::FormatSettings() = zl::data::TFormatSettings{};
  ResetDatasetUnit();
  StartStorageEngine(0x0409);
  ApplySystemSettingsToEngine(zl::data::TFormatSettings{});
  DisableEngineErrorHandling();
}

void DatasetTest::SetUp() {
  zl::test::TempDirTest::SetUp();
  StartEngineForTest();
}

void DatasetTest::TearDown() {
  zl::storage::ResetWorkAreas();
  zl::os::ResetOsState();
  zl::test::TempDirTest::TearDown();
}

void SetArticleSettings(TDbfTable& table, const std::string& file_name) {
  table.SetName("tarticle");
  for (const char* line : {"num, N, 5, 0", "cb, C, 20, 0", "lib1, C, 100, 0", "lib2, C, 100, 0",
                           "quantite, N, 3, 0", "topp, C, 2, 0"}) {
    table.DbfFields().Add(line);
  }
  // The empty line after the tag line is the CB tag's FOR expression, so the tag covers every
  // record.
  table.IndexList().Add("CB,F,F,cb");
  table.IndexList().Add("");
  table.SetHideDeletedRecs(true);
  table.SetTableLanguage(TTableLanguage::tlAnsi);
  table.SetReadOnly(false);
  table.SetCreateIndex(TCreateIndexType::ciNotFound);
  table.SetExclusive(false);
  table.SetDbfFileName(file_name);
}

std::unique_ptr<TDbfTable> MakeTable(const std::string& file_name,
                                     const std::vector<std::string>& fields) {
  auto table = std::make_unique<TDbfTable>();
  for (const std::string& line : fields) table->DbfFields().Add(line);
  table->SetHideDeletedRecs(true);
  table->SetTableLanguage(TTableLanguage::tlAnsi);
  table->SetDbfFileName(file_name);
  return table;
}

}  // namespace zl::dataset::test
