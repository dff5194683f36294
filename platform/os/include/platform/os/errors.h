// Error codes of the platform layer.
//
// Every function of platform_os reports failure by returning one of these
// codes (0 = success); nothing in this layer throws. The numbers are the
// Windows-style codes that the storage engine's error table knows, so the
// engine can store them unchanged as its last error.
#pragma once

#include <string>

namespace zl::os {

inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = 2;        // no such file in an existing directory
inline constexpr int kPathNotFound = 3;        // a directory of the path does not exist
inline constexpr int kTooManyOpenFiles = 4;    // the process or system ran out of handles
inline constexpr int kAccessDenied = 5;        // permissions, a directory, or the handle's access
inline constexpr int kInvalidHandle = 6;       // the handle is not open
inline constexpr int kNotEnoughMemory = 8;     // the system could not allocate memory
inline constexpr int kInvalidAccessCode = 12;  // an open mode outside the known values
inline constexpr int kNotSameDevice = 17;      // rename across file systems
inline constexpr int kWriteProtected = 19;     // the file system is read-only
inline constexpr int kWriteFault = 29;         // the device failed a write or flush
inline constexpr int kReadFault = 30;          // the device failed a read
inline constexpr int kGeneralFailure = 31;     // any other failure of the system
inline constexpr int kSharingViolation = 32;   // a share mode of another handle refuses this
inline constexpr int kLockViolation = 33;      // another handle holds an overlapping lock
inline constexpr int kSharingBufferExceeded = 36;  // the system ran out of lock records
inline constexpr int kFileExists = 80;             // CreateNew: the file already exists
inline constexpr int kInvalidParameter = 87;       // an argument out of range
inline constexpr int kDiskFull = 112;              // no space left on the device (or quota)
inline constexpr int kNegativeSeek = 131;          // a position before the start of the file
inline constexpr int kDirNotEmpty = 145;           // a directory to remove is not empty
inline constexpr int kNotLocked = 158;             // Unlock of a range this handle has not locked
inline constexpr int kAlreadyExists = 183;         // rename without replace onto an existing name
inline constexpr int kStoppedOnLink = 681;         // a name met a symbolic link, not followed

// Translates a POSIX errno value into the code above. `writing` picks the
// fault code for EIO (kWriteFault when true, kReadFault otherwise).
int CodeFromErrno(int err, bool writing = false);
// The code of a failed open or create of the file `name` (errno `err`): a
// missing file is kFileNotFound when its folder exists and kPathNotFound
// when a folder on the way is missing; any other error as CodeFromErrno.
int CodeFromOpenErrno(int err, const std::string& name, bool writing = false);

}  // namespace zl::os
