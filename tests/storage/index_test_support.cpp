/*
 * Installs the expression parser and index driver on top of each engine test, and in teardown
 * closes every work area before resetting both. Also builds tag descriptors and lists record
 * numbers in the current order.
 */
#include "index_test_support.h"

#include "storage/index_driver.h"
#include "storage/work_areas.h"
#include "storage/xexpr.h"

namespace zl::storage::test {

void IndexTest::SetUp() {
  EngineTest::SetUp();
  ResetParserUnit();
  InitParserUnit();
  ResetIndexDriverUnit();
  IndexInit();
}

void IndexTest::TearDown() {
  // Work areas are closed while the index driver is still installed, before its unit is reset.
  CloseAll();
  ResetIndexDriverUnit();
  ResetParserUnit();
  ResetParserDriver();
  EngineTest::TearDown();
}

TTagDescriptor MakeTag(const std::string& name, const std::string& key, const std::string& forText,
                       bool descending, bool unique) {
  TTagDescriptor d;
  d.Name = name;
  d.KeyExpression = key;
  d.ForExpression = forText;
  d.Descending = descending;
  d.Unique = unique;
  return d;
}

std::vector<int32_t> ForwardRecords() {
  std::vector<int32_t> seen;
  GoTop();
  // The size bound stops the walk at RecCount()+1 records, so a navigation loop cannot hang the
  // test. With 3 records, at most 4 are collected.
  while (!dEOF() && seen.size() <= static_cast<size_t>(RecCount())) {
    seen.push_back(RecNo());
    SKIP(1);
  }
  return seen;
}

}  // namespace zl::storage::test
