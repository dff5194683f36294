// The report engine's exception.
#pragma once

#include "platform/data/exceptions.h"

namespace zl::report {

// EReportError: a failure of the report engine: a project that cannot be
// read, a report that does not exist, a bar code that cannot be encoded, a
// print job that cannot start or finish. Carries only its message.
class EReportError : public zl::data::Exception {
 public:
  using Exception::Exception;
};

}  // namespace zl::report
