// Temporary stand-ins for the record commands until they land; removed then.
#include "sqltext.h"
#include "uprincip.h"

namespace zl::app {

std::string SqlString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool TFprincip::ExecuteCommand(const std::string& statement, std::string* message) {
  (void)statement;
  (void)message;
  return true;
}

int TFprincip::NextRecordNumber() { return 1; }

}  // namespace zl::app
