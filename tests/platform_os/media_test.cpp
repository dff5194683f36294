// Removable media told from the device flags of a sysfs tree laid out as the
// kernel's, made for the device of the test's own folder.
#include "platform/os/media.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <string>

#include "platform/os/testing.h"
#include "test_support.h"

namespace zl::os {
namespace {

namespace fs = std::filesystem;

class MediaTest : public test::TempDirTest {
 protected:
  void TearDown() override {
    ResetOsState();
    test::TempDirTest::TearDown();
  }

  // "major:minor" of the device that holds the test's folder.
  std::string DeviceNumber() const {
    struct stat st;
    EXPECT_EQ(stat(dir().c_str(), &st), 0);
    return std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  }
};

TEST_F(MediaTest, RemovableFlagOfTheDeviceOrOfItsDisk) {
  fs::create_directories("data");
  struct Case {
    const char* name;
    const char* link;       // dev/block/<number> -> devices/<link>; empty: none
    const char* flag_file;  // below devices/, with the flag's text
    const char* flag;
    bool partition;  // the device is a partition of the disk above it
    bool removable;
  };
  const Case cases[] = {
      {"partition of a removable disk", "usb/sdz/sdz1", "usb/sdz/removable", "1\n", true, true},
      {"partition of a fixed disk", "pci/sdy/sdy1", "pci/sdy/removable", "0\n", true, false},
      {"whole removable disk", "usb/sdx", "usb/sdx/removable", "1\n", false, true},
      {"no flag anywhere", "virtual/dm-0", "virtual/other", "1\n", false, false},
      {"no device entry", "", "", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("sys");
    fs::create_directories("sys/dev/block");
    if (*c.link != '\0') {
      const fs::path device = fs::path("sys/devices") / c.link;
      fs::create_directories(device);
      if (c.partition) test::WriteFile((device / "partition").string(), "1\n");
      test::WriteFile((fs::path("sys/devices") / c.flag_file).string(), c.flag);
      fs::create_directory_symlink(fs::path("../../devices") / c.link,
                                   fs::path("sys/dev/block") / DeviceNumber());
    }
    SetSysfsRoot(path("sys"));
    EXPECT_EQ(OnRemovableMedia(path("data")), c.removable);
    // A file that is still to be written is told by its folder.
    EXPECT_EQ(OnRemovableMedia(path("data/archive.zbq")), c.removable);
  }
  EXPECT_FALSE(OnRemovableMedia(path("missing/archive.zbq")));
}

}  // namespace
}  // namespace zl::os
