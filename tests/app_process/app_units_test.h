// The fixture the tests of several processes at work on the application's
// table start from.
#pragma once

#include "app_state.h"
#include "dataset/table_dataset.h"
#include "platform/data/format_settings.h"
#include "platform/os/testing.h"
#include "storage/work_areas.h"
#include "test_support.h"

namespace zl::app::test {

// A fresh temporary directory, the process-wide state of the platform, the
// application, the work areas, the format settings and the dataset unit
// reset, and the storage engine started as the program starts it. Forked
// children inherit that state and open handles of their own.
class AppUnitsTest : public zl::test::TempDirTest {
 protected:
  void SetUp() override {
    zl::test::TempDirTest::SetUp();
    zl::os::ResetOsState();
    ResetAppState();
    zl::storage::ResetWorkAreas();
    zl::data::ResetFormatSettings();
    zl::dataset::ResetDatasetUnit();
    zl::dataset::StartStorageEngine(0x0409);
  }
  void TearDown() override {
    zl::storage::ResetWorkAreas();
    ResetAppState();
    zl::os::ResetOsState();
    zl::test::TempDirTest::TearDown();
  }
};

}  // namespace zl::app::test
