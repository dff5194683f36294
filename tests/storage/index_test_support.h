// Support shared by the tests of the index unit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/mdx_file.h"
#include "storage_test_support.h"

namespace zl::storage::test {

// An engine test with the expression unit and the index driver installed;
// every work area is closed and both units are reset afterwards.
class IndexTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// A tag descriptor: name and key expression, then the FOR condition,
// direction and uniqueness when they are not the plain ones.
TTagDescriptor MakeTag(const std::string& name, const std::string& key,
                       const std::string& forText = "", bool descending = false,
                       bool unique = false);

// Record numbers from the top to the end in the current area's order.
std::vector<int32_t> ForwardRecords();

}  // namespace zl::storage::test
