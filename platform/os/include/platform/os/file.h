// Files with Windows-style access and share modes and byte-range locks.
//
// A File is one open handle. Its open mode is the run-time library's file-open
// mode: access in the low bits, share mode in bits 4-6 (0 read-only deny-all,
// 16 read-only deny-all, 18 read/write deny-all, 64 read-only deny-none, 66
// read/write deny-none, 32/34 deny-write). Share modes hold between the
// handles of one process and between processes: an open that another handle's
// share mode refuses, or whose share mode refuses another handle's access,
// fails with kSharingViolation (32). Deleting or renaming a file that any
// handle holds open fails with 32 too.
//
// Locks keep the Windows LockFile/UnlockFile meaning: a lock belongs to its
// handle, conflicts with every other handle of the file in this process or
// another (kLockViolation, 33), survives the closing of other handles, and is
// released when its handle closes. They do not stop reads and writes of the
// locked bytes. Ranges may lie far beyond the end of the file; offsets from
// kReservedLockBase up are used internally for the share modes and refused.
//
// A child made with fork shares its parent's open handles and their locks:
// each process must open its own Files.
//
// All functions return 0 or an error code of errors.h; none throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zl::os {

// Access part of an open mode (bits 0-3).
inline constexpr int kOpenRead = 0x00;
inline constexpr int kOpenWrite = 0x01;
inline constexpr int kOpenReadWrite = 0x02;
// Share part of an open mode (bits 4-7). Compatibility mode acts as deny-all.
inline constexpr int kShareCompat = 0x00;
inline constexpr int kShareExclusive = 0x10;
inline constexpr int kShareDenyWrite = 0x20;
inline constexpr int kShareDenyRead = 0x30;
inline constexpr int kShareDenyNone = 0x40;

// The engine's usual modes.
inline constexpr int kModeReadExclusive = kOpenRead | kShareExclusive;            // 16
inline constexpr int kModeReadWriteExclusive = kOpenReadWrite | kShareExclusive;  // 18
inline constexpr int kModeReadShared = kOpenRead | kShareDenyNone;                // 64
inline constexpr int kModeReadWriteShared = kOpenReadWrite | kShareDenyNone;      // 66

// First offset of the range the layer keeps for itself (share-mode
// emulation); user locks must end below it. Far above the engine's lock
// ranges (0x40000000 and up to 4 GiB beyond).
inline constexpr uint64_t kReservedLockBase = uint64_t{1} << 62;

// True when `mode` is a valid open mode (access 0-2, share 0x00-0x40).
bool ValidOpenMode(int mode);

// One open handle of a file. Not copyable; moving transfers the handle with
// its locks. The destructor closes it.
class File {
 public:
  File();
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file with `mode`. An open handle is closed first.
  // Errors: 2, 3, 4, 5, 12, 19, 32.
  int Open(std::string_view name, int mode);
  // Creates the file or truncates an existing one to 0 bytes, then holds it
  // with `mode` (the share check happens before anything is truncated).
  int Create(std::string_view name, int mode = kModeReadWriteExclusive);
  // Creates a file that must not exist yet (kFileExists, 80, otherwise).
  int CreateNew(std::string_view name, int mode = kModeReadWriteExclusive);

  // Closes the handle, releasing its locks and share mode. Returns 6 when it
  // was not open.
  int Close();
  // True while the handle is open.
  bool IsOpen() const { return fd_ >= 0; }
  // The resolved name the handle was opened with.
  const std::string& name() const { return name_; }
  // The current open mode.
  int mode() const { return mode_; }

  // Changes the open mode (access and share) of this open handle, for
  // example to deny-all for an exclusive re-open. Only other handles are
  // checked; on refusal (32) the old mode stays in force. Locks are kept.
  int ChangeMode(int mode);

  // Reads up to `count` bytes at `offset`; `*done` (when given) receives the
  // number read, fewer than asked only at the end of the file (not an error).
  int ReadAt(uint64_t offset, void* buffer, size_t count, size_t* done);
  // Writes `count` bytes at `offset`, extending the file as needed; `*done`
  // (when given) receives the bytes written. A disk that fills gives 112.
  int WriteAt(uint64_t offset, const void* buffer, size_t count, size_t* done = nullptr);

  // Sequential access through the handle's own position (0 after open).
  int Seek(uint64_t position);
  uint64_t position() const { return position_; }
  // Reads at the position and advances it by the bytes read.
  int Read(void* buffer, size_t count, size_t* done);
  // Writes at the position and advances it by the bytes written.
  int Write(const void* buffer, size_t count, size_t* done = nullptr);

  // Size of the file in bytes.
  int GetSize(uint64_t* size) const;
  // Sets the size of the file: cuts it or extends it with zero bytes.
  int Truncate(uint64_t size);
  // Extends the file to `size` bytes of zeros whose blocks are reserved on
  // the device (no sparse hole), so that later stores into them, through a
  // memory view too, cannot fail for want of space. Nothing when the file is
  // at least that long. A full disk gives 112 and leaves the size unchanged.
  int Reserve(uint64_t size);
  // Writes the file's buffers to the device (fsync).
  int Flush();

  // Locks `length` bytes at `offset` for this handle. Refused with 33 when
  // another handle holds an overlapping lock or when this handle already
  // holds one that overlaps; length 0 always succeeds. 87 when the range
  // overflows or reaches kReservedLockBase; 5 when the system let this
  // process open the file for reading only (no write permission), where no
  // exclusive lock can be taken.
  int Lock(uint64_t offset, uint64_t length);
  // Locks `length` bytes at `offset` for this handle in shared mode: other
  // handles may hold shared locks on the same bytes, none an exclusive one
  // (each refuses the other with 33). The same rules for this handle's own
  // locks, lengths and ranges as Lock; Unlock releases it. Needs a handle
  // that may read the file.
  int LockShared(uint64_t offset, uint64_t length);
  // Asks whether this handle could lock the range exclusively now: 0 when
  // no other handle (in this process or another) holds a lock, shared or
  // exclusive, that overlaps it; 33 when one does. This handle's own locks
  // do not count. Nothing is locked. 87 for a range Lock refuses.
  int ProbeLock(uint64_t offset, uint64_t length) const;
  // Releases the lock of exactly this range taken by this handle (158 when
  // there is none).
  int Unlock(uint64_t offset, uint64_t length);

  // The POSIX descriptor (for memory mapping); -1 when closed.
  int descriptor() const { return fd_; }

 private:
  struct Range {
    uint64_t offset;
    uint64_t length;
  };
  int OpenImpl(std::string_view name, int mode, int create);
  int LockImpl(uint64_t offset, uint64_t length, bool shared);
  int CheckAccess(bool writing) const;

  int fd_ = -1;
  bool fd_writable_ = false;  // the descriptor allows writes and write locks
  int mode_ = 0;
  uint64_t position_ = 0;
  std::string name_;
  std::vector<Range> locks_;  // ranges this handle holds, in lock order
};

// Writes `count` bytes at the current position of a POSIX descriptor that
// the caller holds (a stream over a descriptor it opened), with the error
// codes and the injected write faults of File::Write; `name` is the file's
// name, which a fault's suffix is matched against. `*done` (when given)
// receives the bytes written.
int WriteDescriptor(int fd, std::string_view name, const void* buffer, size_t count,
                    size_t* done = nullptr);

// Deletes a file. Refused with 32 while any handle of any process holds it
// open; 2/3 when it does not exist; 5 for a directory.
int DeleteFile(std::string_view name);

// Renames `from` to `to`. An existing `to` is replaced when `replace` is set,
// else the rename fails with 183. Refused with 32 while either file is held
// open by a handle. 17 across file systems.
int RenameFile(std::string_view from, std::string_view to, bool replace = false);

// Last write time of a file as a packed DOS date and time (local time: date
// in the high 16 bits, time in the low 16), or -1 when there is no such file.
int32_t FileAge(std::string_view name);
// Sets the last write time of a file from a packed DOS date and time.
int SetFileAge(std::string_view name, int32_t age);

// Free space available to the caller on the file system holding `path`
// (an empty path means the current directory), in bytes; -1 when the query
// fails.
int64_t DiskFreeBytes(std::string_view path);

}  // namespace zl::os
