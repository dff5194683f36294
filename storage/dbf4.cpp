// Work areas and table commands, table locking, record search.
#include "storage/dbf4.h"

#include "storage/tzcommon.h"

namespace zl::storage {

namespace {

// Holds the index and parser driver tables together in one function-local static, built on the
// first call to Drivers() and kept for the life of the process.
struct TDriverState {
  TIndexDriver Index;
  TParserDriver Parser;
};

TDriverState& Drivers() {
  static TDriverState state;
  return state;
}

}  // namespace

// Returns references into that shared state, so procedures installed through them stay in place
// for every later caller until a reset.
TIndexDriver& IndexDriver() { return Drivers().Index; }
TParserDriver& ParserDriver() { return Drivers().Parser; }
// Assigning a value-initialized table puts every member of the driver back to its
// default-constructed value in one step.
void ResetIndexDriver() { Drivers().Index = TIndexDriver{}; }
void ResetParserDriver() { Drivers().Parser = TParserDriver{}; }

// The checks short-circuit left to right. The index-open procedure is called only when it is
// installed and a work area is selected, so it is never reached through a null pointer or with no
// current area.
bool IndexActive() {
  const TIndexDriver& d = IndexDriver();
  return d.IndexOpen != nullptr && CurrentArea() != nullptr && d.IndexOpen();
}

// A function-local static, created on first use. Its Areas are indexed directly by work-area
// number.
TDbf4State& Dbf4() {
  static TDbf4State state;
  return state;
}

void ResetWorkAreas() {}
void ShutdownWorkAreas() {}

// Only numbers from 1 to kWorkAreaSlots reach Areas. Anything else gives nullptr: 0, for example,
// or kWorkAreaSlots + 1. A number in range can still give nullptr when its slot holds nothing.
TWorkArea* WorkArea(int n) {
  if (n < 1 || n > kWorkAreaSlots) return nullptr;
  return Dbf4().Areas[n].get();
}
// Passes through the same range check, so a current area number of 0 yields nullptr here.
TWorkArea* CurrentArea() { return WorkArea(Engine().CurrentArea); }
int FindAlias(std::string_view) { return 0; }
void Select(int) {}
uint8_t CurrentWorkArea() { return Engine().CurrentArea; }
bool USE(std::string_view, uint8_t*, size_t) { return false; }
bool USEWithHooks(std::string_view, uint8_t*, size_t, TRecordHook, TRecordHook) { return false; }
void Close() {}
void CloseAll() {}
std::string Alias() { return {}; }
char FieldType(int) { return ' '; }
int FieldLen(int) { return 0; }
int FieldDec(int) { return 0; }
std::string Field(int) { return {}; }
int FieldNo(std::string_view) { return 0; }
int FieldCount() { return 0; }
uint8_t* FieldAddress(int) { return nullptr; }
int RecSize() { return 0; }
void ClearRecord() {}
void GoTop() {}
void GoBottom() {}
void SKIP(int32_t) {}
void GO(int32_t) {}
int32_t RecCount() { return 0; }
int32_t RecNo() { return 0; }
bool dEOF() { return true; }
bool dBOF() { return true; }
void Dbf4RawGo(int32_t) {}
void RawGoWithRelation(int32_t) {}
void GoFirst() {}
void GoLast() {}
bool TryGo(int32_t) { return false; }
bool SkipIfHidden() { return false; }
void Append() {}
void Replace() {}
void DeleteRec() {}
void RecallRec() {}
void SetIgnoreDel(bool) {}
void SetFilterProc(TBoolProc) {}
void SetWhileProc(TBoolProc) {}
bool SetFilterExpression(std::string_view) { return false; }
bool SetWhileExpression(std::string_view) { return false; }
bool IsWhileOn() { return false; }
bool RecordVisible() { return true; }
bool WhileTrue() { return true; }
TRelationHook SetRelationHook(TRelationHook) { return nullptr; }
bool GetMdxFlag() { return false; }
void SetMdxFlag(bool) {}
uint8_t* IndexAreaData() { return nullptr; }
uint16_t LockOp(bool, zl::os::File&, uint64_t, uint64_t) { return 0; }
bool LockRange(zl::os::File&, uint64_t, uint64_t) { return false; }
bool ALock() { return false; }
bool RLock() { return false; }
bool IsLocked(int32_t) { return false; }
bool UnlockRec(int32_t) { return false; }
void Unlock() {}
bool LockSemaphoreByte() { return false; }
void UnlockSemaphoreByte() {}
int ReopenExclusive(bool) { return 0; }
int ParseLocateField(std::string_view) { return 0; }
void LOCATE(std::string_view, std::string_view) {}
void LocateFrom(int32_t, int, bool) {}
void Continue() {}
bool LocateValue(std::string_view, const zl::data::Variant&, bool, int32_t, bool) { return false; }
bool LocateFields(std::string_view, const std::vector<zl::data::Variant>&, bool, bool, bool) {
  return false;
}
std::string Peek(int, int32_t) { return {}; }
void Poke(std::string_view, int, int32_t) {}

}  // namespace zl::storage
