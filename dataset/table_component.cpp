// TDbfFileDataSet: opening the table file, writes under lock, seeks and the
// memo stream. The production index is opened and built in
// table_component_index.cpp.
#include "dataset/table_component.h"

#include <cstring>
#include <utility>

#include "messages.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/memo_ops.h"
#include "storage/work_areas.h"

namespace zl::dataset {

namespace st = zl::storage;
using zl::data::TBlobStreamMode;
using zl::data::TDataSetState;
using zl::data::Variant;

std::vector<TIndexListTag> ParseIndexList(const zl::data::TStringList& lines) {
  std::vector<TIndexListTag> tags;
  for (int i = 0; i + 1 < lines.Count(); i += 2) {
    const std::string& line = lines[i];
    TIndexListTag tag;
    std::size_t first = line.find(',');
    std::size_t second = first == std::string::npos ? first : line.find(',', first + 1);
    std::size_t third = second == std::string::npos ? second : line.find(',', second + 1);
    tag.Name = st::AllTrim(line.substr(0, first));
    auto flag = [&line](std::size_t from, std::size_t to) {
      return from != std::string::npos && st::AllTrim(line.substr(from + 1, to - from - 1)) == "T";
    };
    tag.Descending = flag(first, second);
    tag.Unique = flag(second, third);
    // The key may itself hold commas: it is everything after the third one.
    if (third != std::string::npos) tag.KeyExpression = st::AllTrim(line.substr(third + 1));
    tag.ForExpression = st::AllTrim(lines[i + 1]);
    tags.push_back(std::move(tag));
  }
  return tags;
}

// ---- Blob stream
// --------------------------------------------------------------------------------------

TMemoBlobStream::TMemoBlobStream(zl::data::TField& field, TDbfFileDataSet& dataset,
                                 TBlobStreamMode mode)
    : field_(field), dataset_(dataset), mode_(mode) {
  if (!dataset_.IsLive()) dataset_.DirectOpenClose(true);
  if (mode_ != TBlobStreamMode::bmRead) {
    // The new block number goes into the row being edited: a write starts
    // the edit (before the descriptor, since the edit reads the row again).
    const TDataSetState state = dataset_.State();
    if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert &&
        state != TDataSetState::dsSetKey) {
      dataset_.Edit();
    }
  }
  dataset_.SelectWorkArea("CreateBlobStream");
  char* slot = Slot();
  std::memcpy(&old_block_, slot, sizeof old_block_);
  const bool oem = dataset_.TableLanguage() == TTableLanguage::tlOem;
  if (mode_ == TBlobStreamMode::bmRead) {
    st::CreateBlobDescriptor(oem, old_block_, st::bmRead);
  } else {
    // A descriptor that cannot be opened leaves the row as it was; writes
    // then fail.
    const std::int32_t block = st::CreateBlobDescriptor(oem, old_block_, st::bmWrite);
    if (block != 0) std::memcpy(slot, &block, sizeof block);
  }
}

TMemoBlobStream::~TMemoBlobStream() {
  try {
    dataset_.SelectWorkArea("DestroyBlobStream");
    if (mode_ == TBlobStreamMode::bmRead) {
      st::DestroyBlobDescriptor();
    } else {
      // The memo is finished (or taken back) before the row learns which
      // block it holds: after a failed write the row keeps the old memo,
      // and Post or Cancel loses nothing.
      const bool stands = st::DestroyBlobDescriptor();
      if (!stands || failed_) {
        std::memcpy(Slot(), &old_block_, sizeof old_block_);
        modified_ = false;
      } else if (!modified_) {
        // A stream opened for writing and never written empties the memo.
        std::memset(Slot(), 0, 4);
        modified_ = true;
      }
      dataset_.BufferToNative(dataset_.ActiveBuffer());
    }
    if (modified_) dataset_.DataEvent(zl::data::TDataEvent::deFieldChange, &field_);
    if (!dataset_.IsLive()) dataset_.DirectOpenClose(false);
  } catch (...) {
    // A destructor reports nothing; the engine keeps the error it recorded.
  }
}

char* TMemoBlobStream::Slot() {
  dataset_.FillSlot(dataset_.ActiveBuffer(), field_.FieldNo());
  return dataset_.ActiveBuffer() + dataset_.SlotOffset(field_.FieldNo());
}

std::int64_t TMemoBlobStream::Read(void* buffer, std::int64_t count) {
  dataset_.SelectWorkArea("ReadBlobStream");
  return st::ReadBlobStream(buffer, static_cast<std::int32_t>(count));
}

std::int64_t TMemoBlobStream::Write(const void* buffer, std::int64_t count) {
  dataset_.SelectWorkArea("WriteBlobStream");
  const std::int32_t written = st::WriteBlobStream(buffer, static_cast<std::int32_t>(count));
  if (written > 0) modified_ = true;
  // A short write is a failed one; the caller's WriteBuffer raises.
  if (written < count) failed_ = true;
  return written;
}

std::int64_t TMemoBlobStream::Seek(std::int64_t offset, zl::data::TSeekOrigin origin) {
  dataset_.SelectWorkArea("SeekBlobStream");
  return st::SeekBlobStream(static_cast<std::int32_t>(offset), static_cast<int>(origin));
}

void TMemoBlobStream::SetSize(std::int64_t) {}

// ---- The component
// --------------------------------------------------------------------------------------

TDbfFileDataSet::TDbfFileDataSet() = default;

TDbfFileDataSet::~TDbfFileDataSet() { CloseOnDestroy(); }

void TDbfFileDataSet::SetExclusive(bool on) {
  if (on == exclusive_) return;
  exclusive_ = on;
  if (Active()) {
    Close();
    Open();
  }
}

bool TDbfFileDataSet::IsLive() { return !Designing() || !exclusive_; }

bool TDbfFileDataSet::OpenTable() {
  st::TEngineState& e = st::Engine();
  if (create_if_not_found_ && !st::FileExists(DbfFileName()) && !CreateTable()) {
    ShowWarning(msg::Fill(msg::kCouldNotCreate, {DbfFileName()}));
  }
  std::string command = DbfFileName();
  if (exclusive_) command += " EXCLUSIVE";
  const std::string alias = st::AllTrim(Name());
  if (!alias.empty()) command += " ALIAS " + alias;

  const bool saved_recount = e.RecountFromFileSize;
  const std::uint16_t saved_shared_mode = e.SharedOpenMode;
  e.RecountFromFileSize = false;
  // A read-only table shared with others is opened for reading only.
  if (ReadOnly() && !exclusive_) e.SharedOpenMode = zl::os::kModeReadShared;
  e.LastError = 0;
  st::USE(command);
  e.RecountFromFileSize = saved_recount;
  e.SharedOpenMode = saved_shared_mode;
  if (e.LastError != 0) return false;
  if (!Designing()) OpenIndex();
  return true;
}

// ---- Writes under lock
// ---------------------------------------------------------------------------------

int TDbfFileDataSet::WriteWithLock(LockedWrite kind) {
  if (!CanModify()) return kPrimitiveOk;
  struct Operation {
    const char* procedure;
    const char* warning;
    TLockFailedEvent* event;
  };
  const Operation op = [&]() -> Operation {
    switch (kind) {
      case LockedWrite::kAppend:
        return {"s_AppendWithLock", "Insert", &OnALockFailedOnInsert};
      case LockedWrite::kDelete:
        return {"s_DeleteWithLock", "Delete", &OnRLockFailedOnDelete};
      case LockedWrite::kReplace:
        return {"s_ReplaceWithLock", "Post", &OnRLockFailedOnPost};
      default:
        return {"s_RestoreWithLock", "Restore", &OnRLockFailedOnRestore};
    }
  }();
  // A run of appends ends before any other write: the record locks are
  // refused while the append lock is held.
  if (kind != LockedWrite::kAppend) ReleaseAppendLock();
  st::TEngineState& e = st::Engine();
  for (;;) {
    SelectWorkArea(op.procedure);
    const bool locked = kind == LockedWrite::kAppend ? st::ALock() : st::RLock();
    if (locked) break;
    if (*op.event) {
      bool retry = false;
      (*op.event)(*this, retry);
      if (retry) continue;
    } else {
      ShowWarning(msg::Fill(msg::kLockFailed, {op.warning}));
    }
    // The write is dropped: the caller learns it failed.
    const bool errors_on = st::SetErrorsOn(false);
    st::SetError(kind == LockedWrite::kAppend ? st::kErrFileNotLocked : st::kErrRecordNotLocked,
                 msg::Fill(msg::kLockFailed, {op.warning}));
    st::SetErrorsOn(errors_on);
    return e.LastError;
  }
  e.LastError = 0;
  switch (kind) {
    case LockedWrite::kAppend:
      st::Append();
      break;
    case LockedWrite::kDelete:
      st::DeleteRec();
      break;
    case LockedWrite::kReplace:
      st::Replace();
      break;
    case LockedWrite::kRestore:
      st::RecallRec();
      break;
  }
  const std::uint16_t code = e.LastError;
  if (kind == LockedWrite::kRestore) {
    st::Unlock();
  } else if (st::SkipIfHidden()) {
    // The move to a visible record released every lock.
    append_lock_held_ = false;
  } else if (kind != LockedWrite::kAppend || !append_lock_held_) {
    st::Unlock();
  }
  if (code != 0) {
    // The command's error stays the one reported.
    e.LastError = code;
    e.PendingError = code;
  }
  return code;
}

bool TDbfFileDataSet::HoldAppendLock() {
  if (append_lock_held_) return true;
  if (!Active() || !CanModify()) return false;
  SelectWorkArea("HoldAppendLock");
  append_lock_held_ = st::ALock();
  return append_lock_held_;
}

void TDbfFileDataSet::ReleaseAppendLock() {
  if (!std::exchange(append_lock_held_, false) || !Active()) return;
  SelectWorkArea("ReleaseAppendLock");
  st::Unlock();
}

int TDbfFileDataSet::s_AppendWithLock() { return WriteWithLock(LockedWrite::kAppend); }
int TDbfFileDataSet::s_DeleteWithLock() { return WriteWithLock(LockedWrite::kDelete); }
int TDbfFileDataSet::s_RestoreWithLock() { return WriteWithLock(LockedWrite::kRestore); }
int TDbfFileDataSet::s_ReplaceWithLock() { return WriteWithLock(LockedWrite::kReplace); }

void TDbfFileDataSet::Restore() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeRestore();
  UpdateCursorPos();
  RaiseCode(s_RestoreWithLock());
  CursorPosChanged();
  Resync({});
  DoAfterRestore();
}

// ---- Order, seeks and locate
// -------------------------------------------------------------------------

bool TDbfFileDataSet::IsSequenced() {
  if (Filtered()) return false;
  if (!Active()) return true;
  SelectWorkArea("IsSequenced");
  return !st::IndexActive();
}

std::unique_ptr<zl::data::TStream> TDbfFileDataSet::CreateBlobStream(zl::data::TField& field,
                                                                     TBlobStreamMode mode) {
  return std::make_unique<TMemoBlobStream>(field, *this, mode);
}

}  // namespace zl::dataset
