// The memo unit: memo files of the work areas, the line buffer, appending,
// editing, copying, packing and the text-file device.
#include "storage/memo_ops.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "memo_internal.h"
#include "platform/os/hooks.h"
#include "storage/bytes.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/work_areas.h"

namespace zl::storage {

namespace memo_detail {

// Field numbers start at 1; 0, negative numbers and numbers past the field list are rejected.
bool IsMemoField(const TDbfFile& b, int field) {
  return field >= 1 && static_cast<size_t>(field) <= b.Fields.size() &&
         b.Fields[field - 1].Type == 'M';
}

uint32_t FieldBlock(const TDbfFile& b, int field) {
  if (!IsMemoField(b, field)) return 0;
  const TFieldDescriptor& f = b.Fields[field - 1];
  // A descriptor reaching past the raw record buffer gives 0 rather than reading outside it.
  if (static_cast<size_t>(f.Offset) + f.Length > b.Raw.size()) return 0;
  return StoredMemoBlock(
      std::string_view(reinterpret_cast<const char*>(b.Raw.data()) + f.Offset, f.Length));
}

void SetRawFieldBlock(TDbfFile& b, int field, uint32_t memoBlock) {
  if (!IsMemoField(b, field)) return;
  const TFieldDescriptor& f = b.Fields[field - 1];
  if (static_cast<size_t>(f.Offset) + f.Length > b.Raw.size()) return;
  // The number is formatted to the field width, then padded with blanks to fill it before it is
  // copied over the raw field bytes.
  std::string text = StrInt(memoBlock, f.Length);
  text.resize(f.Length, ' ');
  std::copy(text.begin(), text.end(), b.Raw.begin() + f.Offset);
}

void SetFieldBlock(TWorkArea& area, int field, uint32_t memoBlock) {
  if (!IsMemoField(area.Dbf, field)) return;
  SettleNative(area);
  SetRawFieldBlock(area.Dbf, field, memoBlock);
  // The native record holds the block as a 4-byte little-endian number at the field's native
  // offset.
  if (area.Native != nullptr && static_cast<size_t>(field) <= area.NativeOffsets.size())
    PutLE32(area.Native + area.NativeOffsets[field - 1], memoBlock);
}

bool LockMemo(TMemoDescriptor& d, const TWorkArea& area) {
  const TEngineState& s = Engine();
  // No lock is taken when locking is off, the area is exclusive, or this descriptor already holds
  // it, so nested callers do not lock twice.
  if (!s.LockingOn || area.Exclusive || d.Locked) return true;
  constexpr int kTries = 11;
  // Up to 11 tries with a wait of 50 between them and none after the last, so at most 10 waits.
  for (int i = 0; i < kTries; ++i) {
    // A one-byte lock at LockBase stands for the whole memo file.
    if (d.File.File.Lock(s.LockBase, 1) == 0) {
      d.Locked = true;
      return true;
    }
    if (i + 1 < kTries) zl::os::WaitProcessingEvents(50);
  }
  return false;
}

uint16_t UnlockMemo(TMemoDescriptor& d) {
  if (!d.Locked) return 0;
  // The flag is cleared even when the unlock call fails, so the unlock is not tried again.
  d.Locked = false;
  return d.File.File.Unlock(Engine().LockBase, 1) == 0 ? 0 : kErrMemoUnlock;
}

// The unlock result is ignored; the recorded error is the code passed in.
void FailUnlocked(TMemoDescriptor& d, uint16_t code, const std::string& context) {
  UnlockMemo(d);
  SetError(code, context);
}

bool LockMemoPadAndSeekEOF(TMemoDescriptor& d, const TWorkArea& area, const std::string& operation,
                           uint64_t& end) {
  end = 0;
  if (!LockMemo(d, area)) {
    SetError(kErrMemoLock, " [" + operation + "]");
    return false;
  }
  // Padding runs under the lock, so the end position cannot change before this caller writes.
  int code = PadToBlock(d.File, end);
  if (code != 0) {
    FailUnlocked(d, static_cast<uint16_t>(code), " [LockMemoPadAndSeekEOF]");
    return false;
  }
  return true;
}

bool FinishWrite(TMemoDescriptor& d, const std::string& context) {
  // The unlock comes before the flush; a flush error is reported ahead of an unlock error.
  const uint16_t unlock = UnlockMemo(d);
  int code = d.File.File.Flush();
  if (code != 0) {
    SetError(static_cast<uint16_t>(code), context);
    return false;
  }
  if (unlock != 0) {
    SetError(unlock, context);
    return false;
  }
  return true;
}

bool CurrentWithMemo(TWorkArea*& area, TMemoDescriptor*& d, const std::string& context) {
  area = CurrentArea();
  d = nullptr;
  if (area == nullptr) {
    SetError(kErrAreaNotInUse, "No database in use [" + context +
                                   "]  WorkArea = " + std::to_string(Engine().CurrentArea));
    return false;
  }
  d = CurrentMemo();
  if (d == nullptr) {
    SetError(kErrNoMemoField, " No Memo Field [" + context + "]");
    return false;
  }
  return true;
}

}  // namespace memo_detail

using namespace memo_detail;

namespace {

// Breaking width of GetMemo.
size_t LineWidth() {
  // The wrap width is used only when wrapping is on and it lies in 1..254; otherwise lines break
  // at 254.
  const TMemoState& s = MemoState();
  return s.WordWrap && s.WrapWidth >= 1 && s.WrapWidth <= 254 ? s.WrapWidth : 254;
}

void CloseDescriptor(std::unique_ptr<TMemoDescriptor>& d) {
  if (!d) return;
  UnlockMemo(*d);
  d->File.File.Close();
  d.reset();
}

// Writes the memo text in place of the memo at `oldBlock` without freeing
// anything yet (see TMemoPlacement); the lock is held by the caller.
int PlaceText(TMemoDescriptor& d, uint32_t oldBlock, const std::string& text, TMemoPlacement& p) {
  // Headed types may reuse the old run or a free run; the other types always append, and empty
  // text gives block 0.
  p = TMemoPlacement{};
  if (IsHeadedDbt(d.File.Type)) return PlaceHeadedMemo(d.File, oldBlock, text, p);
  return text.empty() ? 0 : PlaceAtEnd(d.File, text, p);
}

// Writes the line buffer as the memo of field n. `pointRecord`, when given,
// stores the new block in the record while the memo file is still locked,
// before the old memo's blocks are freed; when it fails (its error
// recorded) the new memo is taken back and the old one stays. Returns the
// new block (0 when empty or on failure).
int32_t StoreLineBuffer(int field, const std::function<bool(uint32_t)>& pointRecord) {
  const std::string context = "EditMemo/CloseMemo";
  TWorkArea* area = nullptr;
  TMemoDescriptor* d = nullptr;
  if (!CurrentWithMemo(area, d, context)) return 0;
  // Trailing blanks are trimmed, so a buffer of blanks stores empty text.
  const std::string text = RTrim(JoinMemoLines());
  const int64_t freeKB = DiskFreeKB(FSplit(d->File.Name).dir);
  // A rough check that fails when free space in KB is not above the text's whole KB; e.g. 3000
  // bytes is 2 KB, so 2 KB free fails. A negative value skips the check.
  if (freeKB >= 0 && freeKB <= static_cast<int64_t>(text.size() / 1024)) {
    SetError(kErrDiskFull, " [" + context + "]");
    return 0;
  }
  uint64_t end = 0;
  // `end` is not used afterwards; the call is there for the lock and the padding.
  if (!LockMemoPadAndSeekEOF(*d, *area, context, end)) return 0;
  TMemoPlacement placed;
  // The old block comes from the current record's field.
  int code = PlaceText(*d, FieldBlock(area->Dbf, field), text, placed);
  if (code != 0) {
    FailUnlocked(*d, static_cast<uint16_t>(code), "[" + context + "]");
    return 0;
  }
  // When the record cannot point at the new memo, the placement is undone and the old memo stays
  // intact; the callback has already recorded the error.
  if (pointRecord && !pointRecord(placed.Block)) {
    UndoPlacement(d->File, placed);
    UnlockMemo(*d);
    return 0;
  }
  // Only now are the old blocks freed and next-free advanced.
  code = FinishPlacement(d->File, placed);
  if (code != 0) {
    FailUnlocked(*d, static_cast<uint16_t>(code), "[" + context + "]");
    return 0;
  }
  if (!FinishWrite(*d, "[" + context + "]")) return 0;
  return static_cast<int32_t>(placed.Block);
}

}  // namespace

// One memo state shared by all callers, created on first use.
TMemoState& MemoState() {
  static TMemoState state;
  return state;
}

void ResetMemoState() {
  TMemoState& s = MemoState();
  // Every open descriptor is unlocked and closed before the buffer and wrap settings are reset.
  for (auto& d : s.Descriptors) CloseDescriptor(d);
  s.Lines.clear();
  s.WordWrap = false;
  s.WrapWidth = 0;
  s.RenameFile = nullptr;
}

void MemoInit() {
  TMemoDriver& m = MemoDriver();
  m.AssignMemo = AssignMemo;
  m.PackMemofile = PackMemofile;
  m.OpenMemofile = OpenMemofile;
  m.CloseMemofile = CloseMemofile;
  // Both copy entries go to CopyMemo, differing only in `sameBlock`.
  m.CopyMemoAppend = [](int area, int32_t block) { return CopyMemo(area, block, false); };
  m.CopyMemoSameBlock = [](int area, int32_t block) { return CopyMemo(area, block, true); };
  m.CreateMemofile = CreateMemofile;
  m.AddMemo = AddMemo;
}

TMemoDescriptor* CurrentMemo() {
  const int n = Engine().CurrentArea;
  // Slot 0 is never returned; areas are numbered from 1.
  if (n < 1 || n >= static_cast<int>(MemoState().Descriptors.size())) return nullptr;
  return MemoState().Descriptors[n].get();
}

void OpenMemofile(const std::string& tableName) {
  TWorkArea* area = CurrentArea();
  if (area == nullptr) {
    SetError(kErrAreaNotInUse,
             "No database in use [USE]  WorkArea = " + std::to_string(Engine().CurrentArea));
    return;
  }
  auto& slot = MemoState().Descriptors[Engine().CurrentArea];
  // A second open in the same area is refused, so an open descriptor is never replaced.
  if (slot) {
    SetError(kErrMemoAlreadyOpen, " [USE]");
    return;
  }
  const uint8_t type = MemoTypeOfVersion(area->Dbf.Version);
  const std::string name = MemoFileName(tableName, area->Dbf.Version);
  auto d = std::make_unique<TMemoDescriptor>();
  // The memo file gets the table's hooks, so memo text goes through the same in-place transform.
  d->File.WriteHook = area->Dbf.WriteHook;
  d->File.ReadHook = area->Dbf.ReadHook;
  // The memo file is shared exactly as the table is.
  const int mode = area->Dbf.OpenMode != 0 ? area->Dbf.OpenMode : Engine().OpenMode;
  int code = OpenMemoFile(d->File, name, type, mode);
  if (code != 0) {
    SetError(static_cast<uint16_t>(code), "Memo file not found: " + name + " [USE]");
    return;
  }
  // The descriptor is stored only after the file opened, so a failure leaves the slot empty.
  slot = std::move(d);
}

// The slot is emptied even when closing fails; the name is copied first so the error can still
// report it.
void CloseMemofile() {
  auto& slot = MemoState().Descriptors[Engine().CurrentArea];
  if (!slot) return;
  UnlockMemo(*slot);
  const std::string name = slot->File.Name;
  int code = slot->File.File.Close();
  slot.reset();
  if (code != 0) SetError(static_cast<uint16_t>(code), name + " [CloseMemofile]");
}

void CreateMemofile(const std::string& memoFileName, uint8_t memoType, uint16_t blockSize,
                    const std::string& operation) {
  const std::string name = DefaultExtension(memoFileName, MemoFileExtension(memoType));
  // The file extension follows the version as given, while the header layout follows the mapped
  // type.
  int code = CreateMemoFileBytes(name, MemoTypeOfVersion(memoType), blockSize);
  if (code != 0)
    SetError(static_cast<uint16_t>(code),
             "Cannot create memo file " + name + " [" + operation + "]");
}

// Always appends and never reuses free runs; empty or blank-only text stores nothing and returns
// 0.
int32_t AddMemo(const std::string& text) {
  TWorkArea* area = nullptr;
  TMemoDescriptor* d = nullptr;
  if (!CurrentWithMemo(area, d, "AddMemo")) return 0;
  const std::string trimmed = RTrim(text);
  if (trimmed.empty()) return 0;
  uint64_t end = 0;
  if (!LockMemoPadAndSeekEOF(*d, *area, "AddMemo", end)) return 0;
  uint32_t block = 0;
  int code = AppendMemoText(d->File, trimmed, block);
  if (code != 0) {
    FailUnlocked(*d, static_cast<uint16_t>(code), d->File.Name + " [AddMemo]");
    return 0;
  }
  if (!FinishWrite(*d, d->File.Name + " [AddMemo]")) return 0;
  return static_cast<int32_t>(block);
}

// ---- Line buffer ----

void SplitMemoLines(std::string_view text) {
  // A carriage return or 0x8D character ends a line with its own code and keeps its exact break
  // text; a lone LF gets 13; a width break gets 141 and an empty break, so JoinMemoLines rebuilds
  // the text exactly.
  std::vector<TMemoLine>& lines = MemoState().Lines;
  lines.clear();
  const size_t width = LineWidth();
  TMemoLine cur;
  auto end = [&](uint8_t code, std::string brk) {
    cur.End = code;
    cur.Break = std::move(brk);
    lines.push_back(std::move(cur));
    cur = TMemoLine{};
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool lf = i + 1 < text.size() && text[i + 1] == '\n';
    if (c == '\r' || c == '\x8D') {
      end(static_cast<uint8_t>(c), std::string(1, c) + (lf ? "\n" : ""));
      if (lf) ++i;
      continue;
    }
    if (c == '\n') {
      end(13, "\n");
      continue;
    }
    // Example: width 10 and "hello bigworld"; at the second "o" the line "hello bigw" is cut to
    // "hello " and "bigw" carries on to the next line.
    if (cur.Text.size() >= width) {
      // Break after the last blank of the line, else at the width.
      const size_t blank = cur.Text.find_last_of(' ');
      std::string rest;
      // A blank in the last position leaves nothing to carry; with no blank the line breaks hard
      // at the width.
      if (blank != std::string::npos && blank + 1 < cur.Text.size()) {
        rest = cur.Text.substr(blank + 1);
        cur.Text.resize(blank + 1);
      }
      end(141, "");
      cur.Text = std::move(rest);
    }
    cur.Text += c;
  }
  // A last line without a line end gets code 13 and an empty break; empty text yields no lines.
  if (!cur.Text.empty()) end(13, "");
}

std::string JoinMemoLines() {
  std::string text;
  for (const TMemoLine& line : MemoState().Lines) text += line.Text + line.Break;
  return text;
}

bool GetMemo(int field) {
  // The buffer is cleared first, so it is empty on every failure.
  MemoState().Lines.clear();
  TWorkArea* area = nullptr;
  TMemoDescriptor* d = nullptr;
  if (!CurrentWithMemo(area, d, "GetMemo")) return false;
  std::string text;
  int code = ReadMemoText(d->File, FieldBlock(area->Dbf, field), text);
  if (code != 0) {
    // Any read failure is reported as kErrReadFault with the record number, not the OS code.
    SetError(kErrReadFault, " Record # " + std::to_string(area->Dbf.RecordNumber) + " [GetMemo]");
    return false;
  }
  SplitMemoLines(text);
  return true;
}

// The returned block is not written into the record here.
int32_t EditMemo(int field) { return StoreLineBuffer(field, nullptr); }

// ---- Copy ----

int32_t CopyMemo(int sourceArea, int32_t sourceBlock, bool sameBlock) {
  const std::string context = " [AppendFrom/CopyTo]";
  TWorkArea* area = nullptr;
  TMemoDescriptor* d = nullptr;
  if (!CurrentWithMemo(area, d, "CopyMemo()")) return 0;
  // A negative block stands for its absolute value; it is negated in 64 bits so the smallest
  // 32-bit value does not overflow.
  const uint32_t from =
      static_cast<uint32_t>(sourceBlock < 0 ? -int64_t{sourceBlock} : sourceBlock);
  if (from == 0) return 0;
  TMemoDescriptor* source =
      sourceArea >= 1 && sourceArea < 36 ? MemoState().Descriptors[sourceArea].get() : nullptr;
  if (source == nullptr) {
    SetError(kErrNoMemoField, " No Memo Field" + context);
    return 0;
  }
  std::string text;
  int code = ReadMemoText(source->File, from, text);
  if (code != 0) {
    SetError(static_cast<uint16_t>(code), source->File.Name + context);
    return 0;
  }
  // Empty source text copies nothing and returns 0.
  if (text.empty()) return 0;
  uint64_t end = 0;
  if (!LockMemoPadAndSeekEOF(*d, *area, "CopyMemo()", end)) return 0;
  uint32_t block = 0;
  if (sameBlock) {
    // The memo is written at the source's block number in the target file without any chain
    // handling; next-free is then raised to the block count if the file grew past it.
    code = WriteMemoAt(d->File, from, text);
    uint32_t next = 0, count = 0;
    if (code == 0) code = ReadNextFree(d->File, next);
    if (code == 0) code = BlockCount(d->File, count);
    if (code == 0 && count > next) code = WriteNextFree(d->File, count);
    if (code == 0) block = from;
  } else {
    code = AppendMemoText(d->File, text, block);
  }
  if (code != 0) {
    FailUnlocked(*d, static_cast<uint16_t>(code), d->File.Name + context);
    return 0;
  }
  if (!FinishWrite(*d, d->File.Name + context)) return 0;
  return static_cast<int32_t>(block);
}

// ---- Text-file device ----

void AssignMemo(TMemoTextFile& file, int field) {
  file = TMemoTextFile{};
  // The procedures are there even when the area has no memo file: opening
  // then fails with the error recorded here.
  file.Reset = MemoReset;
  file.Rewrite = MemoRewrite;
  file.Append = MemoAppend;
  file.ReadLn = MemoReadLn;
  file.Write = MemoWrite;
  file.Close = MemoCloseFile;
  TWorkArea* area = nullptr;
  TMemoDescriptor* d = nullptr;
  if (!CurrentWithMemo(area, d, "AssignMemo")) return;
  // Area 0 marks a device without a memo file, and OpenDevice refuses it.
  file.Area = Engine().CurrentArea;
  file.Field = field;
}

namespace {

// Makes the device's work area current for the call; restores the old one.
class AreaScope {
 public:
  // An out-of-range area leaves the current one unchanged, but the saved area is still restored on
  // exit.
  explicit AreaScope(int area) : old_(Engine().CurrentArea) {
    if (area >= 1 && area <= kMaxWorkAreas) Engine().CurrentArea = static_cast<uint8_t>(area);
  }
  ~AreaScope() { Engine().CurrentArea = old_; }
  AreaScope(const AreaScope&) = delete;
  AreaScope& operator=(const AreaScope&) = delete;

 private:
  uint8_t old_;
};

// Output starts from an empty buffer; Input and Append first load the field's memo into the
// buffer.
bool OpenDevice(TMemoTextFile& file, TMemoTextMode mode) {
  if (file.Area == 0) {
    SetError(kErrNoMemoField, " No Memo Field [AssignMemo]");
    return false;
  }
  AreaScope scope(file.Area);
  file.NextLine = 0;
  file.Partial.clear();
  if (mode == TMemoTextMode::Output) {
    MemoState().Lines.clear();
  } else if (!GetMemo(file.Field)) {
    return false;
  }
  // The mode is set only on success, so a failed open keeps the earlier mode.
  file.Mode = mode;
  return true;
}

}  // namespace

bool MemoReset(TMemoTextFile& file) { return OpenDevice(file, TMemoTextMode::Input); }
bool MemoRewrite(TMemoTextFile& file) { return OpenDevice(file, TMemoTextMode::Output); }
bool MemoAppend(TMemoTextFile& file) { return OpenDevice(file, TMemoTextMode::Append); }

// Lines come back in order without their break characters; false at the end or when the device is
// not open for input.
bool MemoReadLn(TMemoTextFile& file, std::string& line) {
  const auto& lines = MemoState().Lines;
  if (file.Mode != TMemoTextMode::Input || file.NextLine >= lines.size()) return false;
  line = lines[file.NextLine++].Text;
  return true;
}

void MemoWrite(TMemoTextFile& file, std::string_view text) {
  if (file.Mode != TMemoTextMode::Output && file.Mode != TMemoTextMode::Append) return;
  auto& lines = MemoState().Lines;
  // Appended text continues after the memo's last line end.
  if (file.Mode == TMemoTextMode::Append && file.Partial.empty() && !lines.empty() &&
      lines.back().Break.empty()) {
    // This happens at most once per open, since `Partial` is non-empty afterwards until a line end
    // arrives.
    file.Partial = lines.back().Text;
    lines.pop_back();
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      std::string brk(1, c);
      // CR LF counts as one line end, and a lone CR or LF also ends a line; each finished line
      // gets code 13.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') brk += text[++i];
      lines.push_back({file.Partial, 13, brk});
      file.Partial.clear();
    } else {
      file.Partial += c;
    }
  }
}

bool MemoCloseFile(TMemoTextFile& file) {
  const TMemoTextMode mode = file.Mode;
  // The device is marked closed first, so a second close does not store again.
  file.Mode = TMemoTextMode::Closed;
  bool ok = true;
  if (mode == TMemoTextMode::Output || mode == TMemoTextMode::Append) {
    auto& lines = MemoState().Lines;
    // Unfinished text becomes a last line with no break.
    if (!file.Partial.empty()) lines.push_back({file.Partial, 13, ""});
    file.Partial.clear();
    AreaScope scope(file.Area);
    TWorkArea* area = CurrentArea();
    // LastError is cleared so the outcome can be judged by whether anything below recorded an
    // error.
    Engine().LastError = 0;
    // The record points at the new memo before the old one is freed.
    auto pointRecord = [&](uint32_t block) {
      TDbfFile& dbf = area->Dbf;
      // The current record must exist before its field can point at the new memo.
      if (dbf.RecordNumber < 1 || dbf.RecordNumber > dbf.RecordCount) {
        SetError(kErrOutOfRange, "Invalid record number = " + std::to_string(dbf.RecordNumber) +
                                     " [EditMemo/CloseMemo]");
        return false;
      }
      const uint32_t old = FieldBlock(dbf, file.Field);
      // The same block, e.g. a memo rewritten in its own run, needs no record write.
      if (block == old) return true;
      SetFieldBlock(*area, file.Field, block);
      if (PutDbfRecord(dbf, dbf.RecordNumber)) return true;
      // The record write failed, so the field goes back to the old block; false makes
      // StoreLineBuffer undo the placement.
      SetFieldBlock(*area, file.Field, old);
      return false;
    };
    // The returned block is ignored; success is read from LastError.
    StoreLineBuffer(file.Field, pointRecord);
    ok = Engine().LastError == 0 && area != nullptr;
  }
  // The buffer is cleared in every mode, input included.
  MemoState().Lines.clear();
  return ok;
}

}  // namespace zl::storage
