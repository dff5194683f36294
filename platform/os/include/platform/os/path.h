// File names as the engines write them.
//
// The files were made on a system that ignores case and writes '\' between
// directories. Every function of the file layer resolves names with
// ResolveFileName, so callers may pass such names unchanged.
//
// Names on disk are UTF-8. A name given in Windows-1252 (engine text with
// bytes that are not valid UTF-8) is converted to UTF-8 first; a name that is
// valid UTF-8 is taken as it is, so names that came from the system (the
// temporary directory, a file dialog) pass through unchanged.
#pragma once

#include <string>
#include <string_view>

namespace zl::os {

// Returns `name` with '\' turned into '/' and each part of the path that does
// not exist under its exact name replaced by the single entry of its directory
// that matches ignoring case (ASCII and Windows-1252 letters). A part with no
// such entry, or with several, is kept as written; so is everything after it.
// An empty name stays empty.
std::string ResolveFileName(std::string_view name);

// True when the resolved name is an existing regular file (not a directory).
bool FileExists(std::string_view name);

// True when the resolved name is an existing directory.
bool DirectoryExists(std::string_view name);

// Returns the resolved name made absolute against the current directory,
// with "." and ".." parts removed.
std::string ExpandFileName(std::string_view name);

// Creates the directory and every missing parent. Returns a code (0 when it
// exists already).
int ForceDirectories(std::string_view name);

}  // namespace zl::os
