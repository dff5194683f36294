#include "process_test_support.h"

#include <unistd.h>

#include "storage/work_areas.h"

namespace zl::storage::test {

// Forks a child that switches to the last work area, runs body and exits without cleanup.
pid_t StartChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    Select(kMaxWorkAreas);
    _exit(body());
  }
  return pid;
}

}  // namespace zl::storage::test
