// Why an operation failed, worded in the interface's language for the line
// below a message that says which operation: the file layer's codes, the
// storage engine's codes, and the exceptions that carry either. The engines
// keep their own fixed texts (other callers and stored logs rely on them);
// what the user reads of them is worded here.
#pragma once

#include <exception>
#include <string>

namespace zl::app {

// The file layer's code (platform/os/errors.h) as "access denied (error 5)";
// empty for 0.
std::string SystemReason(int code);

// The storage engine's error code as "table engine error 210"; empty for 0.
std::string EngineReason(int code);

// Why `error` ended an operation: empty for the silent EAbort, the file
// layer's reason of a stream failure that carries one, else the
// exception's own text.
std::string FailureReason(const std::exception_ptr& error);

// The same for an operation on the storage engine: an exception that
// carries no system code is worded by the engine's error code when the
// engine recorded one. REQUIRES: the engine's LastError was cleared before
// the operation, so that an older code is not taken for its.
std::string EngineFailureReason(const std::exception_ptr& error);

}  // namespace zl::app
