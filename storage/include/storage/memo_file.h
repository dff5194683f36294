// Memo files on disk: creating, opening, reading and writing the memos of
// one DBT or FPT file, with the free-block chain of the headed DBT form.
// Functions return 0 or an error code (a platform code, 29 write fault, 30
// read fault); the memo operations above them record the engine error with
// their own context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/file.h"
#include "storage/dbf_file.h"
#include "storage/memo_format.h"

namespace zl::storage {

// One open memo file. Not copyable.
struct TMemoFile {
  zl::os::File File;
  std::string Name;
  uint8_t Type = memo::kDefaultType;  // 0x83, 0x8B, 0x8C or 0xF5
  uint16_t BlockSize = memo::kDefaultBlockSize;
  // Transforms of the memo text on its way to and from the file (the
  // table's record hooks); block headers are never transformed.
  TRecordHook WriteHook;
  TRecordHook ReadHook;

  TMemoFile() = default;
  TMemoFile(const TMemoFile&) = delete;
  TMemoFile& operator=(const TMemoFile&) = delete;
};

// The memo type of a table version byte: the byte itself for 0x83, 0x8B,
// 0x8C and 0xF5, else the default memo type.
uint8_t MemoTypeOfVersion(uint8_t version);
// True for the headed DBT form (0x8B, 0x8C).
inline bool IsHeadedDbt(uint8_t type) {
  return type == memo::kTypeDb4 || type == memo::kTypeLevel7;
}
// "FPT" for memo type 0xF5 and version 0x30, else "DBT".
std::string MemoFileExtension(uint8_t version);
// The memo file name of a table: its name with the extension "FPT" (memo
// type 0xF5 and version 0x30) or "DBT".
std::string MemoFileName(std::string_view tableName, uint8_t version);

// Creates (or truncates) a memo file and writes its header: 513 bytes for
// 0x83, 512 for FPT, 24 for the headed DBT. `blockSize` 0 means the default;
// 0x83 files always use 512. The file is closed afterwards; on failure it is
// removed.
int CreateMemoFileBytes(std::string_view name, uint8_t type, uint16_t blockSize);
// Opens an existing memo file with `mode` and reads its block size.
int OpenMemoFile(TMemoFile& m, std::string_view name, uint8_t type, int mode);

// Reads the memo at `block`. A block at or past the file end, or one that
// holds no memo, gives empty text. The first 8 bytes decide the form of a
// DBT memo: 0xFFFF and 8 mark a headed memo; in a 0x83 file anything else
// is text up to the first 0x1A.
int ReadMemoText(TMemoFile& m, uint32_t block, std::string& text);
// The blocks taken by the headed memo at `block` (never past the file
// end); 0 when the block holds no headed memo.
int MemoRun(TMemoFile& m, uint32_t block, uint32_t& blocks);

// Pads the file end with zero bytes to a block boundary and returns the
// position for a new memo (512 for a new 0x83 file of 513 bytes).
int PadToBlock(TMemoFile& m, uint64_t& end);
// Writes `text` at `block` in the memo form of the file: the 0x83 form
// (text, 0x1A, zero bytes to a whole block), or block header and text.
int WriteMemoAt(TMemoFile& m, uint32_t block, std::string_view text);
// Where a memo has been written in place of an old one, and what is left
// to do once the record points there. Writing a memo this way overwrites
// nothing that the old memo needs: FinishPlacement, called after the record
// has been pointed at `Block`, gives the old run (or the surplus of a memo
// rewritten in place) back to the free chain and, after an append, moves
// the header's next-free value to the file end. Until then UndoPlacement
// puts the free chain and the file end back as they were, so a failure at
// any point before leaves the old memo whole.
struct TMemoPlacement {
  uint32_t Block = 0;        // the memo's first block; 0 for none
  bool Appended = false;     // written at the file end,
  uint64_t OldSize = 0;      // which was this long before
  bool Taken = false;        // written into a run taken off the free chain:
  uint32_t TakenFrom = 0;    // the run that led to it (0: the header),
  uint32_t TakenNext = 0;    // its next pointer
  uint32_t TakenBlocks = 0;  // and its length in blocks
  uint32_t FreeStart = 0;    // blocks to give back to the free chain
  uint32_t FreeBlocks = 0;
  bool ChainWasEmpty = false;  // the chain counted as empty when placed
};

// Writes a memo at the padded file end, leaving the header's next-free
// value for FinishPlacement; on failure the file end is as it was.
int PlaceAtEnd(TMemoFile& m, std::string_view text, TMemoPlacement& p);
// Appends a memo at the padded file end and rewrites the next-free value;
// `block` receives its block number. Text is stored as given.
int AppendMemoText(TMemoFile& m, std::string_view text, uint32_t& block);
// Completes a placement once the record points at the memo.
int FinishPlacement(TMemoFile& m, const TMemoPlacement& p);
// Takes a placement back before FinishPlacement: a run taken off the chain
// is linked back with its own header, an appended memo is cut off. A memo
// rewritten in place cannot be taken back.
int UndoPlacement(TMemoFile& m, const TMemoPlacement& p);

// Blocks taken by a headed memo of `textLength` bytes (header included,
// rounded up).
uint32_t BlocksFor(const TMemoFile& m, uint64_t textLength);
// Blocks in the file (its size divided by the block size, rounded up).
int BlockCount(TMemoFile& m, uint32_t& count);
// The next-free value of the header.
int ReadNextFree(TMemoFile& m, uint32_t& value);
int WriteNextFree(TMemoFile& m, uint32_t value);
// Rewrites the next-free value as the file's block count (after an append).
int UpdateNextFree(TMemoFile& m);

// Headed DBT only: gives `blocks` blocks from `start` back to the free
// chain, linked in block order. While the chain is empty (next-free equals
// the block count) nothing is linked: the blocks stay unused until the file
// is packed.
int ReleaseRun(TMemoFile& m, uint32_t start, uint32_t blocks);
// Headed DBT only: finds room for a memo of `need` blocks in place of the
// memo at `oldBlock` (0 for none): its own run when it is large enough (the
// surplus noted for release), else the first free run that is (taken off
// the chain at once), else the file end (`p.Block` 0). The old run is only
// noted for release, never freed here.
int AllocateRun(TMemoFile& m, uint32_t oldBlock, uint32_t need, TMemoPlacement& p);
// Headed DBT only: writes `text` as the memo that was at `oldBlock` (0 for
// none), in place, in a free run or at the file end (AllocateRun). Empty
// text writes nothing and notes the old run for release (`p.Block` 0). On
// failure nothing is left to undo.
int PlaceHeadedMemo(TMemoFile& m, uint32_t oldBlock, std::string_view text, TMemoPlacement& p);
// Headed DBT only: PlaceHeadedMemo and FinishPlacement at once, for a caller
// with no record to point in between; `block` receives the memo's block.
int StoreHeadedMemo(TMemoFile& m, uint32_t oldBlock, std::string_view text, uint32_t& block);

}  // namespace zl::storage
