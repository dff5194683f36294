// Exception classes of the class library.
#include "platform/data/exceptions.h"

#include "platform/data/messages.h"

namespace zl::data {

// Each helper in this file throws one fixed exception type with its fixed message.
void Abort() { throw EAbort(msg::kOperationAborted); }

void RaiseListIndexError(int index) {
  // The index is written into the message text via msg::Fill.
  throw EListError(msg::Fill(msg::kListIndexError, {std::to_string(index)}));
}

void RaiseInvalidOp() { throw EInvalidOp(msg::kInvalidOp); }
void RaiseZeroDivide() { throw EZeroDivide(msg::kZeroDivide); }
void RaiseOverflow() { throw EOverflow(msg::kOverflow); }
void RaiseDivByZero() { throw EDivByZero(msg::kDivByZero); }

}  // namespace zl::data
