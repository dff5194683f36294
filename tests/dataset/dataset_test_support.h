// Support of the dataset tests: a fixture that starts the storage engine
// with fixed settings, and helpers that make table components.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataset/table_component.h"
#include "test_support.h"

namespace zl::dataset::test {

// Starts the engine as the application does (errors only recorded), with
// the date format of US English and the default number and date settings.
void StartEngineForTest();

// Each test in its own directory with a freshly started engine.
class DatasetTest : public zl::test::TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The application's table settings: article.dbf with its fields and the CB
// tag.
void SetArticleSettings(TDbfTable& table, const std::string& file_name = "article.dbf");
// A table component on `file_name` with the given field lines, deleted
// records hidden, ANSI texts; not opened.
std::unique_ptr<TDbfTable> MakeTable(const std::string& file_name,
                                     const std::vector<std::string>& fields);

}  // namespace zl::dataset::test
