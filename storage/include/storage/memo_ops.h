// The memo unit: the memo file of each work area and the memo operations on
// the current work area: open and close, reading a memo into the line
// buffer, appending, editing, copying between tables, packing, a text-file
// device over a memo, and byte-stream (blob) access for the dataset layer.
// The record layer reaches the unit through the memo driver table
// (dbf_file.h), which MemoInit fills.
//
// Failures are recorded in Engine().LastError (codes 29, 30, 215, 1003,
// 1004, 1007, 1012, 1017, 1018, 1019 and platform codes); operations then
// return 0 or false.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/dbf_file.h"
#include "storage/memo_file.h"

namespace zl::storage {

// Modes of a blob descriptor.
enum TBlobMode : uint8_t {
  bmNone = 0,
  bmRead = 1,
  bmWrite = 2,
};

// The byte stream over one memo (one per work area at a time).
struct TBlobDescriptor {
  bool Open = false;
  uint8_t Mode = bmNone;
  int64_t Size = -1;          // data bytes; -1 while unknown (0x83 text being read)
  uint64_t DataStart = 0;     // file position of the first data byte
  uint32_t HeaderLength = 0;  // 8 when a block header precedes the data, else 0
  int64_t Position = 0;       // relative to DataStart
  uint32_t Block = 0;         // first block of the memo
  int32_t Oem = -1;           // text translation: -1 undecided, 0 off, 1 on
  // Writing: bytes the memo may take from DataStart (-1: unlimited, at the
  // file end) and whether the memo went to the file end.
  int64_t Capacity = -1;
  bool AtEnd = false;
  // Writing: where the memo goes; the old memo's blocks are freed only once
  // the written memo is complete.
  TMemoPlacement Placement;
  // Writing: a write failed (an I/O error, or a memo that outgrew its run).
  // The stream writes nothing more and its memo is taken back when the
  // descriptor is destroyed, so that the old memo stays.
  bool Failed = false;
  // Writing over the old memo's own run: the bytes wait here until the
  // descriptor is destroyed, so that the old memo stays whole until the new
  // one is complete.
  bool Deferred = false;
  std::vector<uint8_t> Pending;
};

// The memo file of one work area.
struct TMemoDescriptor {
  TMemoFile File;
  bool Locked = false;  // the memo-file lock is held
  TBlobDescriptor Blob;
};

// One line of the line buffer: its text, its end code (13 hard return, 141
// soft return) and the bytes that followed it in the memo ("\r\n", "\r",
// "\n", "\x8D\n", or empty where a long line was broken), so that writing
// the lines back gives the memo unchanged.
struct TMemoLine {
  std::string Text;
  uint8_t End = 13;
  std::string Break;
};

// Renames a file (the platform's by default; tests replace it).
using TRenameProc = int (*)(std::string_view from, std::string_view to, bool replace);

// The memo unit's process-wide state.
struct TMemoState {
  // Memo descriptor of each work-area slot (index 0 unused).
  std::array<std::unique_ptr<TMemoDescriptor>, 36> Descriptors;
  // The line buffer.
  std::vector<TMemoLine> Lines;
  // Word wrap of GetMemo: on, and the width (1..254; others mean 254).
  bool WordWrap = false;
  int WrapWidth = 0;
  TRenameProc RenameFile = nullptr;
};

// The one state object of the unit.
TMemoState& MemoState();
// Closes every memo file and restores the start-up values.
void ResetMemoState();
// Start-up of the unit: fills the memo driver table.
void MemoInit();

// The memo descriptor of the current work area (nullptr when none).
TMemoDescriptor* CurrentMemo();

// ---- Driver entries ----

// Entry 2: opens the memo file of the current work area's table (name with
// or without extension).
void OpenMemofile(const std::string& tableName);
// Entry 3: closes the current work area's memo file.
void CloseMemofile();
// Entry 6: creates a memo file of a memo type and block size with its
// header; `operation` names the command in error contexts.
void CreateMemofile(const std::string& memoFileName, uint8_t memoType, uint16_t blockSize,
                    const std::string& operation);
// Entry 7: appends a memo (right-trimmed); its block number, 0 when the
// text is empty or on failure.
int32_t AddMemo(const std::string& text);
// Entries 4 and 5: copies the memo at `sourceBlock` of another work area's
// memo file to the end of the current one (or, with `sameBlock`, to the
// same block number); the target block number, 0 on failure.
int32_t CopyMemo(int sourceArea, int32_t sourceBlock, bool sameBlock);
// Entry 1: rewrites the memo file with only the memos that records refer to.
void PackMemofile();

// ---- The line buffer ----

// Reads the memo of field n (from 1) of the current record into the line
// buffer. False on failure.
bool GetMemo(int field);
// Cuts a memo text into the line buffer.
void SplitMemoLines(std::string_view text);
// The text that the line buffer holds.
std::string JoinMemoLines();
// Writes the line buffer back as the memo of field n of the current record
// and returns its block number (0 when empty or on failure). The record
// itself is not changed, and the blocks the old memo no longer needs are
// already free when this returns; MemoCloseFile points the record at the
// new memo before they are freed.
int32_t EditMemo(int field);

// ---- Text-file device over a memo ----

// Entry 0: makes `file` a device over field n of the current record and
// fills in its device procedures (the functions below).
void AssignMemo(TMemoTextFile& file, int field);
// Opening for input (the memo's lines), output (empty) or append (the memo,
// then what is written).
bool MemoReset(TMemoTextFile& file);
bool MemoRewrite(TMemoTextFile& file);
bool MemoAppend(TMemoTextFile& file);
// Reads the next line (without its line end); false at the end.
bool MemoReadLn(TMemoTextFile& file, std::string& line);
// Writes text; carriage returns and line feeds end lines.
void MemoWrite(TMemoTextFile& file, std::string_view text);
// Closes the device; after output or append the text becomes the field's
// memo and the record is rewritten. False on failure.
bool MemoCloseFile(TMemoTextFile& file);

// ---- Blob access (current work area) ----

// Opens the blob descriptor on the memo at `block` (a negative number means
// its absolute value) for reading or writing; `oem` asks for OEM text
// translation; `sizeHint` (bytes, 0 when unknown) lets a headed DBT memo
// reuse blocks. Returns the memo's block number, negated for 0x83 tables;
// 0 on failure.
int32_t CreateBlobDescriptor(bool oem, int32_t block, uint8_t mode, int32_t sizeHint = 0);
// Reads up to `count` bytes at the stream position; the bytes read.
int32_t ReadBlobStream(void* buffer, int32_t count);
// Writes `count` bytes at the stream position; the bytes written. Fewer
// than `count` means the write failed (error recorded): the stream is
// failed and writes nothing more.
int32_t WriteBlobStream(const void* buffer, int32_t count);
// Moves the stream position (origin 0 start, 1 current, 2 end); the new
// position, 0 without an open descriptor.
int32_t SeekBlobStream(int32_t offset, int origin);
// Ends the stream: a written memo gets its header (or its 0x1A end in 0x83
// files) and the file header its next-free value; the lock is released.
// Returns false when the memo written through the stream was taken back (a
// write failed, or the memo could not be completed): the old memo, the free
// chain and the file end are as before the stream was opened, and the
// record must keep its old block number.
bool DestroyBlobDescriptor();

}  // namespace zl::storage
