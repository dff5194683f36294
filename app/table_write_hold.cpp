#include "table_write_hold.h"

#include <exception>

#include "app_state.h"
#include "failure_reasons.h"
#include "storage/drivers.h"
#include "storage/engine_errors.h"
#include "storage/work_areas.h"

namespace zl::app {

namespace {

namespace st = zl::storage;

// Enters or leaves the index of work area `area` as its writer through the
// index driver, as every write of a record does; 0 or the error recorded.
uint16_t HoldIndex(int area, bool enter) {
  st::Select(area);
  st::TEngineState& engine = st::Engine();
  engine.LastError = 0;
  if (st::IndexDriver().SetLockSemaphore != nullptr) st::IndexDriver().SetLockSemaphore(enter);
  return engine.LastError;
}

}  // namespace

TTableWriteHold::TTableWriteHold(const std::string& table_file_name)
    : table_file_name_(table_file_name), number_lock_(table_file_name) {}

TTableWriteHold::~TTableWriteHold() {
  try {
    Release();
  } catch (...) {
    // The table closes all the same; closing releases its locks.
  }
}

bool TTableWriteHold::Acquire(std::string* message) {
  if (index_held_) return true;
  if (!number_lock_.Acquire(message)) return false;
  std::string failure;
  // A failure is worded by the code the engine records for it.
  st::Engine().LastError = 0;
  try {
    table_ = std::make_unique<zl::dataset::TDbfTable>();
    SetUpArticleTable(*table_);
    table_->SetCreateIfNotFound(false);
    table_->SetDbfFileName(table_file_name_);
    table_->Open();
    const uint16_t code = HoldIndex(table_->WorkAreaNumber(), true);
    if (code == 0) {
      index_held_ = true;
      return true;
    }
    // The engine's context is its own account, not the user's.
    st::TakeErrorContext();
    failure = EngineReason(code);
  } catch (...) {
    failure = EngineFailureReason(std::current_exception());
  }
  table_.reset();
  number_lock_.Release();
  if (message != nullptr) *message = failure;
  return false;
}

void TTableWriteHold::Release() {
  if (index_held_) {
    index_held_ = false;
    HoldIndex(table_->WorkAreaNumber(), false);
  }
  table_.reset();
  number_lock_.Release();
}

}  // namespace zl::app
