/*
 * WaitChild reaps a forked child and returns its exit code, or 255 for a failed wait or abnormal
 * end. Channel wraps one pipe: Send writes a byte, and Receive polls up to kReceiveLimitMs for
 * one.
 */
#include "process_support.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zl::test {

namespace {
// Longest wait for a message from the other process.
constexpr int kReceiveLimitMs = 30000;
}  // namespace

int WaitChild(pid_t pid) {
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
  pollfd p{fd_[0], POLLIN, 0};
  // A timeout, poll error or failed read all return 0, so a sent 0 looks like silence.
  if (poll(&p, 1, kReceiveLimitMs) != 1) return 0;
  char c = 0;
  return read(fd_[0], &c, 1) == 1 ? c : 0;
}

}  // namespace zl::test
