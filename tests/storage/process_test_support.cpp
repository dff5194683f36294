#include "process_test_support.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/dbf4.h"

namespace zl::storage::test {

namespace {
// Longest wait for a message from the other process.
constexpr int kReceiveLimitMs = 30000;
}  // namespace

pid_t StartChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    Select(kMaxWorkAreas);
    _exit(body());
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 255;
  return WEXITSTATUS(status);
}

Channel::Channel() {
  if (pipe(fd_) != 0) fd_[0] = fd_[1] = -1;
}

Channel::~Channel() {
  close(fd_[0]);
  close(fd_[1]);
}

void Channel::Send(char c) { (void)!write(fd_[1], &c, 1); }

char Channel::Receive() {
  // Both ends stay open in both processes, so a side that ended early is
  // noticed only by the wait's limit.
  pollfd p{fd_[0], POLLIN, 0};
  if (poll(&p, 1, kReceiveLimitMs) != 1) return 0;
  char c = 0;
  return read(fd_[0], &c, 1) == 1 ? c : 0;
}

}  // namespace zl::storage::test
