// The DBF table file layer: opening, creating, reading, writing and closing
// one table file through a table file block, and converting records between
// their stored text form (raw record) and the caller's typed form (native
// record).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/file.h"

namespace zl::storage {

// One field of a table: name (at most 10 characters), type letter, length,
// decimals, and its offset in the raw record (the first field has offset 1).
struct TFieldDescriptor {
  std::string Name;
  char Type = 'C';
  uint8_t Length = 0;
  uint8_t Decimals = 0;
  uint16_t Offset = 0;
};

// Header states of a table file block.
enum THeaderState : uint8_t {
  hsClosed = 0,    // no file
  hsClean = 1,     // header as in the file
  hsChanged = 2,   // a record was rewritten: header to be rewritten
  hsAppended = 3,  // a record was appended: header and end-of-file byte to be written
};

// An optional transform of whole records (buffer, length), given by the
// caller of the open.
using TRecordHook = std::function<void(uint8_t* buffer, size_t length)>;

// One open table file (embedded in each work area). Not copyable.
struct TDbfFile {
  std::string Name;                  // full file name with its extension
  std::array<uint8_t, 32> Header{};  // first header bytes as last read or written
  bool HasMemo = false;              // the table declares memo fields
  uint16_t HeaderLength = 0;
  uint16_t RecordLength = 0;
  uint8_t FieldCount = 0;  // 1 to 255
  std::vector<TFieldDescriptor> Fields;
  uint8_t HeaderState = hsClosed;
  std::string LastUpdate;    // "yyyyMMdd" of the header date
  std::vector<uint8_t> Raw;  // the current record as stored
  int32_t RecordCount = 0;
  int32_t RecordNumber = 0;  // current record, 0 when none
  bool AtEnd = false;
  bool AtBeginning = false;
  uint16_t OpenMode = 0;  // OpenMode at the time of opening
  bool Oem = false;       // record text is OEM (translated on read/write)
  TRecordHook WriteHook;
  TRecordHook ReadHook;
  zl::os::File File;

  // Layout of the file, known after open or create.
  uint8_t Version = 0;
  bool Db2 = false;              // dBASE II header
  bool Level7 = false;           // level-7 header
  std::vector<uint8_t> Scratch;  // record being read, or translated for writing

  // Records as stored, kept while no other handle may write the file (it is
  // open without sharing writes), and on a shared handle while a scan reads
  // it (ScanReads): records CacheFirst to CacheFirst + CacheCount - 1, read
  // ahead when records are read in order.
  std::vector<uint8_t> Cache;
  int32_t CacheFirst = 0;
  int32_t CacheCount = 0;
  int32_t LastRead = 0;  // the record read last, 0 when none
  // Set by the work area's scan scope (BeginScan in work_areas.h): a shared
  // handle keeps the records it reads in order until the scope ends, a
  // record is read outside them, or record bytes are written in this
  // process (CacheEpoch is then behind RecordWriteEpoch()).
  bool ScanReads = false;
  uint64_t CacheEpoch = 0;
  // Set by a scan that reads the records in another order than their
  // numbers (an index order), on a table of at most kMaxChunkedBytes: the
  // records are kept in chunks of the read-ahead size instead of one block,
  // each read whole when one of its records is first read, with the same
  // currency as the block (see ScanReads). Chunk k holds records
  // k * per chunk + 1 on, ChunkCounts[k] of them (0: not read).
  bool ScanChunks = false;
  std::vector<std::vector<uint8_t>> Chunks;
  std::vector<int32_t> ChunkCounts;
  uint64_t ChunksEpoch = 0;

  TDbfFile() = default;
  TDbfFile(const TDbfFile&) = delete;
  TDbfFile& operator=(const TDbfFile&) = delete;
};

// Modes of a memo text file.
enum class TMemoTextMode { Closed, Input, Output, Append };

// A text file over the memo of one field of the current record. The memo
// unit's AssignMemo (driver entry 0) sets it up and, like a run-time text
// file, fills in the device procedures that open, read, write and close it,
// so that other units use it through the driver table alone.
struct TMemoTextFile {
  int Area = 0;   // work area of the table
  int Field = 0;  // memo field (from 1)
  TMemoTextMode Mode = TMemoTextMode::Closed;
  size_t NextLine = 0;  // next line to read
  std::string Partial;  // written text not yet ended by a line end
  // Open for input (the memo's lines), output (empty) or append (the memo,
  // then what is written); false on failure.
  bool (*Reset)(TMemoTextFile& file) = nullptr;
  bool (*Rewrite)(TMemoTextFile& file) = nullptr;
  bool (*Append)(TMemoTextFile& file) = nullptr;
  // The next line without its line end; false at the end.
  bool (*ReadLn)(TMemoTextFile& file, std::string& line) = nullptr;
  // Writes text; carriage returns and line feeds end lines.
  void (*Write)(TMemoTextFile& file, std::string_view text) = nullptr;
  // Closes the file; after output or append the text becomes the field's
  // memo. False on failure.
  bool (*Close)(TMemoTextFile& file) = nullptr;
};

// The memo unit's procedures, filled by the memo unit when it initialises;
// an empty table means that no memo unit is present.
struct TMemoDriver {
  // 0: makes a text-file device over the memo of a field of the current record.
  void (*AssignMemo)(TMemoTextFile& file, int field) = nullptr;
  // 1: rewrites the current table's memo file without dead memos.
  void (*PackMemofile)() = nullptr;
  // 2: opens the memo file of the current work area's table (name without extension).
  void (*OpenMemofile)(const std::string& tableName) = nullptr;
  // 3: closes the current work area's memo file.
  void (*CloseMemofile)() = nullptr;
  // 4: copies a memo of a source work area to the end of the current one's
  // memo file; returns the new block number (0 on failure).
  int32_t (*CopyMemoAppend)(int sourceArea, int32_t sourceBlock) = nullptr;
  // 5: the same, at the same block number in the current memo file.
  int32_t (*CopyMemoSameBlock)(int sourceArea, int32_t sourceBlock) = nullptr;
  // 6: creates a new memo file of a memo type and block size; `operation`
  // names the command in error contexts.
  void (*CreateMemofile)(const std::string& memoFileName, uint8_t memoType, uint16_t blockSize,
                         const std::string& operation) = nullptr;
  // 7: appends a memo to the current memo file; returns its block number.
  int32_t (*AddMemo)(const std::string& text) = nullptr;
};

// The process-wide memo driver table (the table file layer's state).
TMemoDriver& MemoDriver();
// Empties the memo driver table (work-area start-up; tests).
void ResetMemoDriver();

// True for a version byte that open accepts.
bool ValidVersionByte(uint8_t version);
// "FPT" for 0xF5, else "DBT"; DbfVersionDefault decides for a byte that is
// not a valid version.
std::string MemoExtension(uint8_t version);

// Opens block.Name (default extension "DBF") with OpenMode, checks the
// header and positions on record 1. False with the error recorded.
bool OpenDbf(TDbfFile& block);
// Creates a table from field definitions (name, type, length, decimals),
// and its memo file when a memo-like field is present. The block is closed
// afterwards. False with the error recorded (no file is left behind).
bool CreateDBF(TDbfFile& block, std::string_view name, const std::vector<TFieldDescriptor>& fields);
// Reads record n into the raw buffer and makes it current.
bool GetDbfRecord(TDbfFile& block, int32_t n);
// Writes the raw buffer as record n; n past the count appends.
bool PutDbfRecord(TDbfFile& block, int32_t n);
// Writes only the delete flag of the raw buffer to record n.
bool PutDeleteFlag(TDbfFile& block, int32_t n);
// Reads the delete flag of record n as the file holds it now (never from
// the kept records): `deleted` is set when it marks the record deleted.
// False with the error recorded when the byte cannot be read.
bool ReadStoredDeleteFlag(TDbfFile& block, int32_t n, bool& deleted);
// The largest table whose records a scan in index order keeps in chunks.
inline constexpr uint64_t kMaxChunkedBytes = uint64_t{32} << 20;
// Starts (on) or ends (off, freeing them) the chunks of a scan in index
// order (see ScanChunks); on only for a table of at most kMaxChunkedBytes.
void KeepScanChunks(TDbfFile& block, bool on);

// Forgets the records kept from the file: to be called by whoever writes
// record bytes other than through PutDbfRecord and PutDeleteFlag, or
// changes the handle's share mode. Counts as a write of record bytes (see
// RecordWriteEpoch).
void DropRecordCache(TDbfFile& block);
// The number of writes of record bytes this process made so far, through
// any handle of any table: what a shared handle kept during a scan is
// current only while it has not changed.
uint64_t RecordWriteEpoch();
// Rewrites the header prolog with today's date and the record count.
bool WriteDbfHeader(TDbfFile& block);
// Rewrites the header (and the end-of-file byte) when needed, then flushes.
bool FlushDbfHeader(TDbfFile& block);
// Rewrites the header when needed, closes the file, frees the buffers.
bool CloseDbf(TDbfFile& block);
// Flushes a file's buffers to the device.
bool FlushFile(zl::os::File& file);

// The memo block that a memo field's stored text names: a whole number,
// a negative one naming the same block as its absolute value (a block
// number written from a negative native value is stored so); 0 (no memo)
// for a blank field, any other text or a number past 32 bits. The memo
// unit and the native record read it alike, so that what a dataset shows
// is what the memo commands read and the pack keeps.
uint32_t StoredMemoBlock(std::string_view raw);
// Width of a field in the native record.
size_t NativeFieldWidth(const TFieldDescriptor& field);
// Size of a native record: the deleted byte, the fields, then the stored
// text of each numeric field as last read (so that an unchanged value is
// written back as it was stored).
size_t NativeRecordSize(const TDbfFile& block);
// Offset of each field in the native record.
std::vector<size_t> NativeFieldOffsets(const TDbfFile& block);
// Converts the raw buffer into a native record of NativeRecordSize bytes.
void RawToNative(const TDbfFile& block, uint8_t* native);
// Converts field `field` of the raw record `raw` (record length bytes, as
// read and translated) into its native form at `out` (NativeFieldWidth
// bytes), as RawToNative converts it.
void RawFieldToNative(const TFieldDescriptor& field, const uint8_t* raw, uint8_t* out);
// Converts a native record into the raw buffer.
void NativeToRaw(TDbfFile& block, const uint8_t* native);

}  // namespace zl::storage
