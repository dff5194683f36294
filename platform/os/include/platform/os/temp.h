// Temporary files in the system's temporary directory.
#pragma once

#include <string>
#include <string_view>

namespace zl::os {

// The system's temporary directory ($TMPDIR, else /tmp) with a trailing '/'.
std::string TempDirectory();

// Creates a new empty file named `prefix` (at most its first 3 characters),
// 4 upper-case hexadecimal digits and ".TMP" in `directory` (the temporary
// directory when empty) and stores its full name in `*name`. The file exists
// when this returns 0, so the name is not handed out twice. Returns 80 when
// every name is taken, else the code of the failed create.
int CreateTempFile(std::string_view prefix, std::string* name, std::string_view directory = {});

// Owns a temporary file made by CreateTempFile and deletes it when destroyed
// (handles on it must be closed by then).
class TempFile {
 public:
  TempFile() = default;
  ~TempFile();
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates the file (deleting one this object held). Returns a code.
  int Create(std::string_view prefix, std::string_view directory = {});
  // Deletes the file now. Returns a code (0 when none is held).
  int Remove();
  // Gives up ownership: the file stays; returns its name.
  std::string Release();
  // Full name of the file; empty when none.
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace zl::os
