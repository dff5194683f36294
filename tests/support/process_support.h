// Child processes for the tests that share files between processes. A child
// made with fork shares its parent's open file descriptions and their locks:
// each child opens handles of its own and leaves with _exit.
#pragma once

#include <sys/types.h>

namespace zl::test {

// Waits for a child; its exit status, 255 when it did not end normally.
int WaitChild(pid_t pid);

// A one-way, one-byte message channel between parent and child.
class Channel {
 public:
  Channel();
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  void Send(char c);
  // The next byte; 0 when none came within 30 seconds (both ends stay open
  // in both processes, so a side that ended early shows only as silence).
  char Receive();

 private:
  int fd_[2];
};

}  // namespace zl::test
