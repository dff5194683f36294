#include "record_number_lock.h"

#include "app_state.h"
#include "failure_reasons.h"
#include "platform/os/clock.h"
#include "platform/os/codepage.h"
#include "platform/os/errors.h"
#include "platform/os/hooks.h"

namespace zl::app {

namespace {

// Pause between two tries of a refused lock.
constexpr uint32_t kRetryPauseMs = 20;

}  // namespace

TRecordNumberLock::TRecordNumberLock(const std::string& table_file_name)
    : file_name_(table_file_name) {}

TRecordNumberLock::~TRecordNumberLock() { Release(); }

bool TRecordNumberLock::Acquire(std::string* message) {
  if (held_) return true;
  if (!file_.IsOpen()) {
    // Shared like the table component's own handle, so that it never keeps
    // another copy from opening the table.
    const int code = file_.Open(file_name_, zl::os::kModeReadWriteShared);
    if (code != 0) {
      if (message != nullptr) {
        *message = SystemReason(code) + "\n" + zl::os::Utf8ToAnsi(file_name_);
      }
      return false;
    }
  }
  const uint64_t start = zl::os::TickCount64();
  while (true) {
    const int code = file_.Lock(kLockOffset, 1);
    if (code == 0) {
      held_ = true;
      return true;
    }
    if (code != zl::os::kLockViolation || zl::os::TickCount64() - start >= timeout_ms_ ||
        zl::os::Host().Terminating()) {
      if (message != nullptr) {
        *message = code == zl::os::kLockViolation
                       ? GetExtraText(TExtraText::kRecordNumbersBusy)
                       : SystemReason(code) + "\n" + zl::os::Utf8ToAnsi(file_name_);
      }
      file_.Close();
      return false;
    }
    zl::os::WaitProcessingEvents(kRetryPauseMs);
  }
}

void TRecordNumberLock::Release() {
  if (!held_) return;
  file_.Unlock(kLockOffset, 1);
  held_ = false;
  // The handle goes too, so that nothing of this lock keeps the table file
  // from being replaced or deleted between two additions.
  file_.Close();
}

}  // namespace zl::app
