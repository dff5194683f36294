// Exception classes of the class library.
#include "platform/data/exceptions.h"

#include "messages.h"
#include "platform/data/conversions.h"
#include "platform/data/format_settings.h"
#include "platform/data/streams.h"
#include "platform/data/strings.h"
#include "platform/data/variant.h"

namespace zl::data {

void Abort() { throw EAbort(msg::kOperationAborted); }

}  // namespace zl::data
