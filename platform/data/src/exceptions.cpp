// Exception classes of the class library.
#include "platform/data/exceptions.h"

#include "messages.h"

namespace zl::data {

void Abort() { throw EAbort(msg::kOperationAborted); }

}  // namespace zl::data
