// Temporary stand-in for the record-number lock until the record commands
// land; removed then.
#pragma once

#include <string>

namespace zl::app {

class TRecordNumberLock {
 public:
  explicit TRecordNumberLock(const std::string& table_file_name) : file_(table_file_name) {}
  bool Acquire(std::string* message = nullptr) {
    (void)message;
    return true;
  }
  void Release() {}

 private:
  std::string file_;
};

}  // namespace zl::app
