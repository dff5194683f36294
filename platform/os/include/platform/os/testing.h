// Process-wide state of the platform layer, and the fault injection that
// tests of the layers above use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zl::os {

// Makes a write of the file layer fail with `code` (for example 112 for a full
// disk, 29 for a device fault) without writing anything: the write that comes
// after `skip` further successful writes fails; with `persistent` that one
// and every later write fail, as on a full disk. With a `name_suffix`, only
// writes to files whose name ends with it (ignoring case) count and fail.
// Applies to File::WriteAt/Write, to Truncate when it extends a file and to
// Reserve (so to the growth of a writable memory view).
void SetWriteFault(int code, uint32_t skip = 0, bool persistent = false,
                   std::string_view name_suffix = {});
// Makes a write of the file layer end the process with SIGKILL before it
// writes anything, as a crash at that point would: the write that comes
// after `skip` further writes (to files whose name ends with `name_suffix`,
// ignoring case, when one is given) kills it. Nothing is flushed and no
// destructor runs; the system releases the process's locks. For a forked
// child that a test kills at an exact write.
void SetWriteCrash(uint32_t skip = 0, std::string_view name_suffix = {});
// Removes a write fault or crash.
void ClearWriteFault();
// Number of writes that an injected fault has failed so far.
uint64_t WriteFaultsFired();

// Makes DiskFreeBytes report `bytes` for every path (a negative value
// removes the override).
void SetDiskFreeOverride(int64_t bytes);

// Makes OnRemovableMedia read the devices' flags below `root` (a tree laid
// out as /sys: dev/block/<major>:<minor> and the device folders) instead of
// /sys; empty restores /sys.
void SetSysfsRoot(std::string_view root);

// Resets every process-wide setting of the layer: no fault, no free-space
// override, the silent host installed and cleared.
void ResetOsState();

}  // namespace zl::os
