/*
 * Keeps the layer's process-wide settings in one OsState built on first use, and implements the
 * test hooks that change them. SetWriteFault and SetWriteCrash arm a fault that the file layer
 * consumes through TakeWriteFault before a write. ClearWriteFault disarms it, and ResetOsState
 * rebuilds the whole state except the temporary-name counter. Nothing here takes a lock.
 */
#include "os_state.h"

#include <sys/stat.h>

#include <cctype>
#include <csignal>

#include "platform/os/errors.h"
#include "platform/os/testing.h"

namespace zl::os {
namespace internal {

OsState& State() {
  static OsState state;
  return state;
}

bool EndsWithIgnoreCase(std::string_view a, std::string_view suffix) {
  if (suffix.size() > a.size()) return false;
  // Only the last suffix.size() characters are compared: for "Data.DB" and ".db" the tail ".DB"
  // folds to match.
  a.remove_prefix(a.size() - suffix.size());
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i])))
      return false;
  }
  return true;
}

int TakeWriteFault(std::string_view name) {
  OsState& s = State();
  if (!s.fault_armed) return 0;
  if (!s.fault_suffix.empty() && !EndsWithIgnoreCase(name, s.fault_suffix)) return 0;
  // The skip counts only writes that pass the name filter: with skip 2, the third matching write
  // fails.
  if (s.fault_skip > 0) {
    --s.fault_skip;
    return 0;
  }
  // SIGKILL cannot be caught, so a crash ends the process here and faults_fired is never raised
  // for it.
  if (s.fault_kills) raise(SIGKILL);
  ++s.faults_fired;
  if (!s.fault_persistent) s.fault_armed = false;
  return s.fault_code;
}

int NotFoundCode(const std::string& resolved_name) {
  size_t slash = resolved_name.find_last_of('/');
  if (slash == std::string::npos) return kFileNotFound;
  std::string dir = slash == 0 ? "/" : resolved_name.substr(0, slash);
  struct stat st;
  if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kFileNotFound;
  return kPathNotFound;
}

}  // namespace internal

void SetWriteFault(int code, uint32_t skip, bool persistent, std::string_view name_suffix) {
  internal::OsState& s = internal::State();
  s.fault_armed = true;
  s.fault_code = code;
  s.fault_skip = skip;
  s.fault_persistent = persistent;
  s.fault_suffix = std::string(name_suffix);
  s.fault_kills = false;
}

void SetWriteCrash(uint32_t skip, std::string_view name_suffix) {
  // SetWriteFault clears the kill flag, so it is set only after that call.
  SetWriteFault(0, skip, false, name_suffix);
  internal::State().fault_kills = true;
}

void ClearWriteFault() {
  internal::OsState& s = internal::State();
  s.fault_armed = false;
  s.fault_kills = false;
  // faults_fired is left as it is, so a test can still read it after clearing.
  s.fault_suffix.clear();
}

uint64_t WriteFaultsFired() { return internal::State().faults_fired; }

void SetDiskFreeOverride(int64_t bytes) { internal::State().disk_free_override = bytes; }

void ResetOsState() {
  internal::OsState& s = internal::State();
  // Resetting the counter to 0 would make CreateTempFile reseed it from the process id and the
  // clock.
  uint32_t counter = s.temp_counter;  // keep temporary names moving on
  s = internal::OsState();
  s.temp_counter = counter;
}

}  // namespace zl::os
