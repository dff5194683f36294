// The process-wide state of platform_os (internal to the library).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/hooks.h"

namespace zl::os::internal {

// Everything the layer keeps for the whole process, in one place so that
// ResetOsState can put it back.
struct OsState {
  // Injected write fault (see testing.h).
  bool fault_armed = false;
  int fault_code = 0;
  uint32_t fault_skip = 0;
  bool fault_persistent = false;
  bool fault_kills = false;  // the faulting write ends the process (SIGKILL)
  std::string fault_suffix;
  uint64_t faults_fired = 0;
  // DiskFreeBytes override; negative = none.
  int64_t disk_free_override = -1;
  // Installed host, or nullptr for the silent one.
  HostHooks* host = nullptr;
  SilentHost silent;
  // Next unique number tried for a temporary file name (0 = not seeded).
  uint32_t temp_counter = 0;
  // Where OnRemovableMedia looks for the devices' flags; empty = "/sys".
  std::string sysfs_root;
};

// The one instance.
OsState& State();

// Returns the injected error code when the next write to `name` must fail
// (consuming the fault), else 0.
int TakeWriteFault(std::string_view name);

// True when `a` ends with `suffix`, comparing ASCII letters ignoring case.
bool EndsWithIgnoreCase(std::string_view a, std::string_view suffix);

// Code for a missing file: 2 when its directory exists, else 3.
int NotFoundCode(const std::string& resolved_name);

}  // namespace zl::os::internal
