// Child processes for the storage tests that share tables between
// processes. A child made with fork shares its parent's open handles and
// their locks, so each child works in a work area of its own and leaves with
// _exit, never closing what it inherited.
#pragma once

#include <sys/types.h>

#include <functional>

#include "process_support.h"

namespace zl::storage::test {

using zl::test::Channel;

// Starts a child process that runs `body` in work area 33 (areas inherited
// from the parent are left alone: their handles belong to the parent) and
// exits with its result.
pid_t StartChild(const std::function<int()>& body);

// Waits for a child; its exit status, 255 when it did not end normally.
inline int Wait(pid_t pid) { return zl::test::WaitChild(pid); }

}  // namespace zl::storage::test
