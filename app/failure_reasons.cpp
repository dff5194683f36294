/*
 * Turns a failed operation into a reason line the user can read. A stream exception's system code
 * becomes a phrase in the interface's language plus the number. For engine work, the storage
 * engine's last error code is used next. Anything else falls back to the exception's own text.
 * Each exception is tested by rethrowing its exception_ptr and catching it by type.
 */
#include "failure_reasons.h"

#include "app_state.h"
#include "handlers.h"
#include "platform/data/exceptions.h"
#include "platform/os/errors.h"
#include "storage/engine_errors.h"

namespace zl::app {

namespace {

// What a failure of the system is, by the file layer's code.
TExtraText SystemFailureText(int code) {
  // Several codes share one text, such as the read and write faults and the two "exists" codes.
  // Any code not listed here gets the general system failure text.
  switch (code) {
    case zl::os::kFileNotFound:
      return TExtraText::kSystemFileNotFound;
    case zl::os::kPathNotFound:
      return TExtraText::kSystemPathNotFound;
    case zl::os::kTooManyOpenFiles:
      return TExtraText::kSystemTooManyFiles;
    case zl::os::kAccessDenied:
      return TExtraText::kSystemAccessDenied;
    case zl::os::kWriteProtected:
      return TExtraText::kSystemWriteProtected;
    case zl::os::kWriteFault:
    case zl::os::kReadFault:
      return TExtraText::kSystemDeviceFault;
    case zl::os::kSharingViolation:
      return TExtraText::kSystemFileInUse;
    case zl::os::kLockViolation:
      return TExtraText::kSystemFileLocked;
    case zl::os::kFileExists:
    case zl::os::kAlreadyExists:
      return TExtraText::kSystemFileExists;
    case zl::os::kDiskFull:
      return TExtraText::kSystemDiskFull;
    default:
      return TExtraText::kSystemOtherFailure;
  }
}

// The system code that a stream failure carries; 0 for any other exception.
int SystemCodeOf(const std::exception_ptr& error) {
  // An exception_ptr's dynamic type can only be tested by rethrowing it. The catch-all turns every
  // other type into 0, which means no system code.
  try {
    std::rethrow_exception(error);
  } catch (const zl::data::EStreamError& e) {
    return e.SystemCode();
  } catch (...) {
    return 0;
  }
}

bool IsAbort(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const zl::data::EAbort&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

std::string SystemReason(int code) {
  if (code == zl::os::kOk) return {};
  return FormatText(GetExtraText(TExtraText::kSystemReason),
                    {GetExtraText(SystemFailureText(code)), std::to_string(code)});
}

std::string EngineReason(int code) {
  if (code == 0) return {};
  return FormatText(GetExtraText(TExtraText::kEngineError), {std::to_string(code)});
}

std::string FailureReason(const std::exception_ptr& error) {
  if (const int code = SystemCodeOf(error); code != zl::os::kOk) return SystemReason(code);
  return ExceptionText(error);
}

std::string EngineFailureReason(const std::exception_ptr& error) {
  // EAbort is checked first, so a silent cancel gives an empty reason even while the engine still
  // holds an error code.
  if (IsAbort(error)) return {};
  if (const int code = SystemCodeOf(error); code != zl::os::kOk) return SystemReason(code);
  // LastError is read only when the exception carried no system code, so a file-layer reason comes
  // before the engine's.
  if (const int code = zl::storage::Engine().LastError; code != 0) return EngineReason(code);
  return ExceptionText(error);
}

}  // namespace zl::app
