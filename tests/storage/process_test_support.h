// Child processes for the storage tests that share tables between
// processes. A child made with fork shares its parent's open handles and
// their locks, so each child works in a work area of its own and leaves with
// _exit, never closing what it inherited.
#pragma once

#include <sys/types.h>

#include <functional>

namespace zl::storage::test {

// Starts a child process that runs `body` in work area 33 (areas inherited
// from the parent are left alone: their handles belong to the parent) and
// exits with its result.
pid_t StartChild(const std::function<int()>& body);

// Waits for a child; its exit status, 255 when it did not end normally.
int Wait(pid_t pid);

// A one-byte message channel between parent and child.
class Channel {
 public:
  Channel();
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  void Send(char c);
  // The next byte; 0 when none came within 30 seconds.
  char Receive();

 private:
  int fd_[2];
};

}  // namespace zl::storage::test
