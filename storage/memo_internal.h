// Helpers shared by the sources of the memo unit (not part of its interface).
#pragma once

#include <cstdint>
#include <string>

#include "storage/memo_ops.h"
#include "storage/work_areas.h"

namespace zl::storage::memo_detail {

// The block number stored in field n (from 1) of the current raw record;
// 0 when the field is not a memo field or holds no number. A negative
// number stands for its absolute value.
uint32_t FieldBlock(const TDbfFile& block, int field);
// Stores a block number in field n of the raw record.
void SetRawFieldBlock(TDbfFile& block, int field, uint32_t memoBlock);
// Stores a block number in field n of the raw and the native record.
void SetFieldBlock(TWorkArea& area, int field, uint32_t memoBlock);
// True when field n exists and is a memo field.
bool IsMemoField(const TDbfFile& block, int field);

// Takes the memo-file lock when the area shares its table (up to 11 tries).
bool LockMemo(TMemoDescriptor& d, const TWorkArea& area);
// Releases a held memo-file lock; 0 or the code (1018 on failure).
uint16_t UnlockMemo(TMemoDescriptor& d);
// Locks the memo file and pads its end to a block boundary; `end` receives
// the position for a new memo. False with the error recorded (1017 when the
// lock fails); the lock is then released.
bool LockMemoPadAndSeekEOF(TMemoDescriptor& d, const TWorkArea& area, const std::string& operation,
                           uint64_t& end);
// Releases the lock, then records the error (the order every failure keeps).
void FailUnlocked(TMemoDescriptor& d, uint16_t code, const std::string& context);
// Releases the lock and flushes the file; false with the error recorded.
bool FinishWrite(TMemoDescriptor& d, const std::string& context);

// The current work area and its memo descriptor; records 215 or 1019 with
// the context when either is missing.
bool CurrentWithMemo(TWorkArea*& area, TMemoDescriptor*& d, const std::string& context);

}  // namespace zl::storage::memo_detail
