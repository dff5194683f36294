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
#include "storage/memo_format.h"
#include "storage/tzdbflow.h"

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
// Appends a memo at the padded file end and rewrites the next-free value;
// `block` receives its block number. Text is stored as given.
int AppendMemoText(TMemoFile& m, std::string_view text, uint32_t& block);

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
// Headed DBT only: stores `text` as the memo that was at `oldBlock` (0 for
// none): in place when its run is large enough (surplus released), else in
// a free run or at the file end (old run released). `block` receives the
// memo's block; 0 and the old run released when the text is empty.
int StoreHeadedMemo(TMemoFile& m, uint32_t oldBlock, std::string_view text, uint32_t& block);
// Headed DBT only: finds room for a memo of `need` blocks in place of
// `oldBlock` (0 for none): its own run, a free run, or the file end (then
// `block` is 0). The old run is released when it is not reused.
int AllocateRun(TMemoFile& m, uint32_t oldBlock, uint32_t need, uint32_t& block);

}  // namespace zl::storage
