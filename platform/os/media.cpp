// Whether a path lies on removable media, from the device's flags in sysfs.
#include "platform/os/media.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os_state.h"

namespace zl::os {

namespace {

namespace fs = std::filesystem;

// The first character of a sysfs attribute file; 0 when it cannot be read.
char ReadFlag(const fs::path& file) {
  std::ifstream in(file);
  char c = 0;
  if (!in.get(c)) return 0;
  return c;
}

}  // namespace

bool OnRemovableMedia(std::string_view path) {
  std::string name(path.empty() ? "." : path);
  struct stat st;
  if (stat(name.c_str(), &st) != 0) {
    // A file about to be written: its folder tells the device.
    const fs::path folder = fs::path(name).parent_path();
    if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return false;
  }
  const std::string& root = internal::State().sysfs_root;
  const fs::path device =
      fs::path(root.empty() ? "/sys" : root) / "dev" / "block" /
      (std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)));
  std::error_code ec;
  // The entry is a link into the device tree; a partition's flags are those
  // of the disk it belongs to, the folder above it.
  const fs::path real = fs::canonical(device, ec);
  if (ec) return false;
  if (fs::exists(real / "removable", ec)) return ReadFlag(real / "removable") == '1';
  if (fs::exists(real / "partition", ec)) return ReadFlag(real.parent_path() / "removable") == '1';
  return false;
}

void SetSysfsRoot(std::string_view root) { internal::State().sysfs_root = std::string(root); }

}  // namespace zl::os
