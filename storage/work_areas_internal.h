// Helpers shared by the sources of the work-area unit (work_areas.cpp,
// work_areas_lock.cpp, work_areas_search.cpp); not part of the public interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/work_areas.h"

namespace zl::storage::work_areas {

// The current area, or nullptr after recording error 215 with the command's
// name.
TWorkArea* CheckArea(std::string_view command);
// Recomputes the record count of a shared area from the file size, so that
// records appended by other processes become visible.
void RefreshCount(TWorkArea& area);
// Refreshes the count only when record n lies past the count known. While a
// table is open shared no handle can pack or zap it (both need it
// exclusively), so its count only grows: a record at or below the known
// count is still there, and a move to it needs no look at the file size.
// (A record another process's failed append took back is the exception:
// its read comes up short and GetDbfRecord lowers the count then.)
inline void RefreshCountPast(TWorkArea& area, int64_t n) {
  if (n > area.Dbf.RecordCount) RefreshCount(area);
}
// True when the area takes and needs locks: opened shared and not
// re-opened exclusively.
inline bool SharedArea(const TWorkArea& area) { return !area.Exclusive; }
// Takes a byte-range lock of the file, trying again with short pauses
// (letting the host's events run) for at most `timeout_ms`; true once held.
bool WaitForLock(zl::os::File& file, uint64_t offset, uint64_t length, uint32_t timeout_ms);
// True when record n is in the area's record-lock list.
bool InLockList(const TWorkArea& area, int32_t n);
// Releases every lock the area holds and empties its lock list; returns the
// last failing platform code (0 when all went well).
uint16_t ReleaseAllLocks(TWorkArea& area);
// Reads record n into the raw and native buffers.
bool ReadRecord(TWorkArea& area, int32_t n);
// Positions on record n without visibility, index or relation (error
// contexts end with `command`).
void RawGo(TWorkArea& area, int32_t n);
// Runs the area's relation hook (see SetRelationHook).
void RunRelation(TWorkArea& area);
// Leaves the reader entry that the area's scan batch holds (the area must
// be the current one).
void EndScanBatch(TWorkArea& area);
// "Database \"<name>\"" as the navigation errors write it.
std::string DatabaseName(const TWorkArea& area);

// Suspends the relation hook of the current area for its lifetime.
class RelationPause {
 public:
  RelationPause();
  ~RelationPause();
  RelationPause(const RelationPause&) = delete;
  RelationPause& operator=(const RelationPause&) = delete;

 private:
  int area_;
  TWorkArea* record_;
  TRelationHook hook_;
};

}  // namespace zl::storage::work_areas
