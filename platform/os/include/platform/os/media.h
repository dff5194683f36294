// The kind of medium a path lives on.
#pragma once

#include <string_view>

namespace zl::os {

// True when `path` (a file or a folder; a file that does not exist yet is
// looked up by its folder) lies on a block device that the kernel marks as
// removable (the `removable` flag of the device, or of the disk that holds
// the partition, in sysfs). False when that cannot be told: file systems
// without a block device of their own, a missing path, no sysfs.
bool OnRemovableMedia(std::string_view path);

}  // namespace zl::os
