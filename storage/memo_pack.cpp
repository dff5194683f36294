// PackMemofile: rewrites a memo file with only the memos that records refer
// to. The new file is complete and flushed before anything of the old one
// changes; the old file is moved aside, the new one takes its name, the
// records get their new block numbers, and only then is the old file
// deleted. Any failure on the way puts the old file and the old block
// numbers back, so no memo is ever lost or mismatched.
#include <map>
#include <vector>

#include "memo_internal.h"
#include "platform/os/file.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/memo_ops.h"
#include "storage/work_areas.h"

namespace zl::storage {

using namespace memo_detail;

namespace {

// A memo field of a record whose block number changes.
struct TMoved {
  int32_t record;
  int field;
  uint32_t oldBlock;
  uint32_t newBlock;
};

int Rename(std::string_view from, std::string_view to, bool replace) {
  TRenameProc proc = MemoState().RenameFile;
  return proc != nullptr ? proc(from, to, replace) : zl::os::RenameFile(from, to, replace);
}

// Writes a block number into field n of record r (raw record only).
bool WriteRecordBlock(TDbfFile& b, int32_t r, int field, uint32_t memoBlock) {
  if (!GetDbfRecord(b, r)) return false;
  SetRawFieldBlock(b, field, memoBlock);
  return PutDbfRecord(b, r);
}

// Puts the old block numbers back into the records changed so far.
void RestoreRecords(TDbfFile& b, const std::vector<TMoved>& moved, size_t done) {
  const uint16_t error = Engine().LastError;
  const std::string context = Engine().ErrorContext;
  for (size_t i = 0; i < done; ++i)
    WriteRecordBlock(b, moved[i].record, moved[i].field, moved[i].oldBlock);
  Engine().LastError = error;
  Engine().ErrorContext = context;
}

// Reopens the memo file under its name into the descriptor.
int Reopen(TMemoDescriptor& d, const std::string& name, uint8_t type, int mode) {
  d.Locked = false;
  return OpenMemoFile(d.File, name, type, mode);
}

// Copies every referenced memo of the area into `target`; false with the
// error recorded.
bool CopyReferenced(TWorkArea& area, TMemoDescriptor& d, TMemoFile& target,
                    std::vector<TMoved>& moved) {
  TDbfFile& b = area.Dbf;
  std::map<uint32_t, uint32_t> copied;  // old block -> new block (shared memos stay shared)
  for (int32_t r = 1; r <= b.RecordCount; ++r) {
    if (!GetDbfRecord(b, r)) return false;
    for (int f = 1; f <= static_cast<int>(b.Fields.size()); ++f) {
      const uint32_t old = FieldBlock(b, f);
      if (old == 0) continue;
      auto it = copied.find(old);
      if (it == copied.end()) {
        std::string text;
        uint32_t block = 0;
        int code = ReadMemoText(d.File, old, text);
        if (code == 0 && !text.empty()) code = AppendMemoText(target, text, block);
        if (code != 0) {
          SetError(static_cast<uint16_t>(code), " Record # " + std::to_string(r) +
                                                    " Memo block # " + std::to_string(old) +
                                                    " [PackMemo]");
          return false;
        }
        it = copied.emplace(old, block).first;
      }
      if (it->second != old) moved.push_back({r, f, old, it->second});
    }
  }
  return true;
}

}  // namespace

void PackMemofile() {
  const std::string context = " [PackMemofile]";
  TWorkArea* area = nullptr;
  TMemoDescriptor* d = nullptr;
  if (!CurrentWithMemo(area, d, "PackMemofile")) return;
  TDbfFile& b = area->Dbf;
  const std::string name = d->File.Name;
  const uint8_t type = d->File.Type;
  const uint16_t blockSize = d->File.BlockSize;
  const int mode = d->File.File.mode();
  // The area's position, given back at the end (the pack reads every record).
  const int32_t current = b.RecordNumber;
  const std::vector<uint8_t> raw = b.Raw;
  const bool atEnd = b.AtEnd, atBeginning = b.AtBeginning;

  uint64_t size = 0;
  int code = d->File.File.GetSize(&size);
  if (code != 0) {
    SetError(static_cast<uint16_t>(code), name + context);
    return;
  }
  const int64_t free = zl::os::DiskFreeBytes(FSplit(name).dir);
  if (free >= 0 && static_cast<uint64_t>(free) < size) {
    SetError(kErrNoSpaceToPackMemo, name + context);
    return;
  }

  // 1. The new file, complete and flushed.
  const std::string newName = ForceExtension(name, "$$$");
  code = CreateMemoFileBytes(newName, type, blockSize);
  if (code != 0) {
    SetError(static_cast<uint16_t>(code), "Cannot create memo file " + newName + " [PackMemofile]");
    return;
  }
  TMemoFile target;
  target.WriteHook = d->File.WriteHook;
  target.ReadHook = d->File.ReadHook;
  std::vector<TMoved> moved;
  bool ok = (code = OpenMemoFile(target, newName, type, zl::os::kModeReadWriteExclusive)) == 0;
  if (!ok) SetError(static_cast<uint16_t>(code), newName + context);
  ok = ok && CopyReferenced(*area, *d, target, moved);
  if (ok && (code = target.File.Flush()) != 0) {
    SetError(static_cast<uint16_t>(code), newName + context);
    ok = false;
  }
  target.File.Close();
  auto restorePosition = [&] {
    const uint16_t error = Engine().LastError;
    const std::string ctx = Engine().ErrorContext;
    if (current >= 1 && current <= b.RecordCount && GetDbfRecord(b, current)) {
      if (area->Native != nullptr) RawToNative(b, area->Native);
      area->NativeStale = false;
    } else {
      b.Raw = raw;
      b.RecordNumber = current;
    }
    b.AtEnd = atEnd;
    b.AtBeginning = atBeginning;
    Engine().LastError = error;
    Engine().ErrorContext = ctx;
  };
  if (!ok) {
    zl::os::DeleteFile(newName);
    restorePosition();
    return;
  }

  // 2. The old file aside, the new one in its place.
  const std::string oldName = ForceExtension(name, "$$O");
  UnlockMemo(*d);
  d->File.File.Close();
  if ((code = Rename(name, oldName, true)) != 0) {
    zl::os::DeleteFile(newName);
    Reopen(*d, name, type, mode);
    SetError(static_cast<uint16_t>(code), name + context);
    restorePosition();
    return;
  }
  // Puts the old file back under its name after a failure.
  auto putBack = [&](uint16_t failure, std::string failContext) {
    d->File.File.Close();
    if (FileExists(name)) Rename(name, newName, true);
    Rename(oldName, name, false);
    zl::os::DeleteFile(newName);
    if (Reopen(*d, name, type, mode) != 0) {
      SetError(kErrFileNotFound, "Memo file not found: " + name + context);
    } else {
      SetError(failure, failContext);
    }
    restorePosition();
  };
  if ((code = Rename(newName, name, false)) != 0) {
    putBack(static_cast<uint16_t>(code), name + context);
    return;
  }
  if ((code = Reopen(*d, name, type, mode)) != 0) {
    putBack(static_cast<uint16_t>(code), "Memo file not found: " + name + context);
    return;
  }

  // 3. The records get their new block numbers.
  for (size_t i = 0; i < moved.size(); ++i) {
    if (!WriteRecordBlock(b, moved[i].record, moved[i].field, moved[i].newBlock)) {
      RestoreRecords(b, moved, i);
      putBack(Engine().LastError, Engine().ErrorContext);
      return;
    }
  }
  if (!moved.empty() && !FlushDbfHeader(b)) {
    RestoreRecords(b, moved, moved.size());
    putBack(Engine().LastError, Engine().ErrorContext);
    return;
  }

  // 4. Only now is the old file gone.
  zl::os::DeleteFile(oldName);
  restorePosition();
}

}  // namespace zl::storage
