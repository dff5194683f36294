// Checks of a table's production index made from the files themselves.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dataset/table_component.h"
#include "storage/engine_utils.h"

namespace zl::dataset::test {

// Checks the tree of every tag of the MDX beside the table's file: each must
// be valid and hold one key per record of the table (`records`). An empty
// text when all is well, else what was wrong.
std::string CheckIndexFile(const std::string& mdx_file, int records);

// The same for the index of an open table component.
inline bool IndexValid(TDbfTable& table, int records) {
  const std::string problem =
      CheckIndexFile(zl::storage::ForceExtension(table.DbfFileName(), "MDX"), records);
  EXPECT_EQ(problem, "");
  return problem.empty();
}

}  // namespace zl::dataset::test
