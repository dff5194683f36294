// The index unit: per-area index state, creating tags (AddIndexTag) and the
// bulk build of a tag's B-tree from the whole table (keys computed in one
// pass, sorted in memory or in runs merged from a temporary file, written
// bottom-up as full nodes at the end of the index file).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/data/strings.h"
#include "platform/os/file.h"
#include "storage/engine_errors.h"
#include "storage/mdx_file.h"

namespace zl::storage {

// Called during a bulk build; what it shows is the caller's business.
using TIndexProgressProc = void (*)();

// Highest work-area number the index unit keeps state for.
inline constexpr int kIndexAreaSlots = 34;

// The process-wide state of the index unit.
struct TIndexUnitState {
  // Index state of work areas 1..34 (index 0 unused), made on first use.
  std::array<std::unique_ptr<TIndexArea>, kIndexAreaSlots + 1> Areas;
  int CurrentTag = 1;  // tag used by key evaluation
  bool Found = false;  // found flag of the last search
  bool Exact = false;  // exact-match switch of Find
  bool IndexDriverInstalled = false;
  // Progress procedure of bulk builds and the number of calls wanted.
  TIndexProgressProc ProgressProc = nullptr;
  int32_t ProgressCount = 0;
};

// The one state object of the unit (inline, as the index state that
// follows: the search asks for them many times a step).
inline TIndexUnitState& IndexUnit() {
  static TIndexUnitState state;
  return state;
}
// Drops every area's index state and restores the start-up values (tests).
void ResetIndexUnit();
// Makes the index state of work area n (1..34) at its first use.
TIndexArea* MakeIndexArea(int n);
// The index state of the current work area (made on first use); nullptr
// when the current area number is outside 1..34.
inline TIndexArea* CurrentIndexArea() {
  const int n = Engine().CurrentArea;
  if (n < 1 || n > kIndexAreaSlots) return nullptr;
  TIndexArea* area = IndexUnit().Areas[static_cast<size_t>(n)].get();
  return area != nullptr ? area : MakeIndexArea(n);
}

// Installs the procedure called during builds and the number of calls
// wanted; (nullptr, 0) or a count of 0 removes it.
void SetIndexProgressProc(TIndexProgressProc proc, int32_t count);
// A progress procedure that advances the host's progress display (the
// caller shows and removes the display around the build).
void IndexProgressToHost();

// ---- Index files and tags ----

// The index file name of a command: trimmed; "MDX" added when it has no
// extension; a name without directory is taken from the current table's
// directory. Without a name, the current table's name with the extension
// "MDX".
std::string IndexFileName(std::string_view name);
// Open mode of the current area's index file: shared read-write when
// locking is on and the area is not exclusive, else exclusive read-write.
int IndexFileMode();
// CreateMdxHeader for the current work area's index (see mdx_file.h).
bool CreateMdxHeader(const std::string& fileName, const std::string& operation);

// Adds a tag to the current area's open index file: checks and compiles
// the expressions, builds the tree from the whole table and, on success,
// appends the tag header and enters the tag in the tag table (the file
// header is marked for writing). With `reopenExclusive` a shared table is
// re-opened exclusively for the build and shared again afterwards. True on
// success; errors are recorded with " [AddIndexTag()]".
bool AddIndexTag(const TTagDescriptor& descriptor, bool reopenExclusive);

// The tag listing of an index file (see MdxTagListing) into `list`, which
// is cleared first and stays empty when the file does not exist. The name
// is resolved by IndexFileName.
void GetMdxTagNames(zl::data::TStringList& list, std::string_view fileName);

// Opens tag `tag` (1..count) of the current area's open index file: reads
// its header, compiles its key and FOR texts (normalised), checks the key
// type, the header's layout against the key type and the file
// (CheckTagHeader) and, on a table with records, that the key of a
// character tag on the blank record is not longer than the key length.
// nullptr after an error (reported through IndexError: 222 for a bad
// header or expression, 266 for a key length, 217 for memory).
std::unique_ptr<TIndexTag> OpenTag(int tag);

// The comparator of a key type and direction.
TKeyCompare ComparatorFor(char keyType, bool descending);
// Writes the key of the current record for a tag (key length bytes): a
// character key blank-padded to the key length and in the OEM code page for
// an OEM table, a numeric key as NumericKey, a date as a double. False when
// the expression gives no value.
bool EvaluateKey(TIndexTag& tag, uint8_t* key);

// Builds a tag's tree from the current area's table: keys of all records in
// file order (those whose FOR condition is false left out; `forSatisfied`
// set when one was true), written at the end of the tag's index file.
// Returns the root page or -1 (error recorded). The area's current record
// is restored afterwards.
int32_t BuildTag(TIndexTag& tag, TCompiledExpression* forExpression, bool& forSatisfied);

// The current record's key of a tag as text: a date in the engine's date
// format, a number with the key expression's width and decimals, a
// character key as its text.
std::string KeyTextOfRecord(TIndexTag& tag);

// ---- Bulk build ----

// What the build needs of a tag: its key layout, comparator and uniqueness.
struct TBuildLayout {
  int KeyLength = 0;
  int MaxKeys = 0;
  int ItemLength = 0;
  TKeyCompare Compare = nullptr;
  bool Unique = false;
};

// The keys of a build, produced in record order.
class TKeySource {
 public:
  virtual ~TKeySource() = default;
  // Records to go through.
  virtual int32_t RecordCount() const = 0;
  // Called once before the first record with the bytes of read-ahead the
  // source may use.
  virtual void SetReadAhead(size_t bytes) { (void)bytes; }
  // Writes the key of record `record` (1..count, in order) to `key`; returns
  // 1 for a key, 0 when the record is left out, -1 on an error (recorded).
  virtual int Produce(int32_t record, uint8_t* key) = 0;
};

// Sorts pointers to sort items (key bytes followed by a 32-bit record
// number) by the comparator over `keyLength` bytes, equal keys by record
// number (the higher number is greater).
void QuickSortKeys(uint8_t** items, size_t count, TKeyCompare compare, int keyLength);

// Builds a tree from the keys of `source` at the end of `indexFile`:
// returns the root page, or -1 after an error (error recorded, memory and
// the temporary file released; the nodes written so far stay in the file).
int32_t BuildTree(const TBuildLayout& layout, TKeySource& source, zl::os::File& indexFile);

}  // namespace zl::storage
