// Temporary stand-in for the SQL text helpers until the record commands
// land; removed then.
#pragma once

#include <string>

namespace zl::app {

std::string SqlString(const std::string& cp1252_text);

}  // namespace zl::app
