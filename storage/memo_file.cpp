// Memo files on disk.
#include "storage/memo_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/os/errors.h"
#include "storage/bytes.h"
#include "storage/engine_utils.h"

namespace zl::storage {

namespace {

using zl::os::kReadFault;
using zl::os::kWriteFault;

// Reads exactly `count` bytes at `offset`; a short read is a read fault.
int ReadExact(TMemoFile& m, uint64_t offset, void* buffer, size_t count) {
  // The OS error code is returned as it is; only a call that succeeds but moves fewer than `count`
  // bytes becomes kReadFault, so callers never work on a partly filled buffer.
  size_t done = 0;
  int code = m.File.ReadAt(offset, buffer, count, &done);
  if (code != 0) return code;
  return done == count ? 0 : kReadFault;
}

// Writes `count` bytes at `offset`; a short write is a write fault.
int WriteExact(TMemoFile& m, uint64_t offset, const void* buffer, size_t count) {
  // As in ReadExact, an OS error wins; a successful call that wrote fewer bytes than asked is
  // reported as kWriteFault.
  size_t done = 0;
  int code = m.File.WriteAt(offset, buffer, count, &done);
  if (code != 0) return code;
  return done == count ? 0 : kWriteFault;
}

// The block number is widened to 64 bits before the multiply so large block numbers cannot wrap 32
// bits; block 0 starts at offset 0, where the file header lives. For example, block 3 with
// 512-byte blocks is offset 1536.
uint64_t BlockOffset(const TMemoFile& m, uint32_t block) {
  return static_cast<uint64_t>(block) * m.BlockSize;
}

// A header counts as a live memo only when both the used mark and the stored data offset match, so
// a block with only one of them set is not taken as a memo.
bool IsUsedHeader(const uint8_t* h) {
  return GetLE16(h + memo::kDb4MemoMark) == memo::kDb4UsedMark &&
         GetLE16(h + memo::kDb4MemoOffset) == memo::kMemoHeaderSize;
}

// Reads up to `count` bytes at `offset`, fewer at the file end.
int ReadUpTo(TMemoFile& m, uint64_t offset, std::string& out, uint64_t count) {
  // An offset at or past the file end gives empty output and success, not an error; otherwise the
  // count is clamped to what remains, e.g. offset 1000 in a 1200-byte file with count 500 reads
  // 200 bytes.
  uint64_t size = 0;
  int code = m.File.GetSize(&size);
  if (code != 0) return code;
  if (offset >= size) {
    out.clear();
    return 0;
  }
  out.resize(static_cast<size_t>(std::min(count, size - offset)));
  return ReadExact(m, offset, out.data(), out.size());
}

// The text of a 0x83 memo from `offset` up to the first 0x1A (or the file end).
int ReadPlainText(TMemoFile& m, uint64_t offset, std::string& text) {
  // The text is read in chunks of kDb3BlockSize bytes, and the end-of-text byte itself is never
  // part of the result.
  text.clear();
  char chunk[memo::kDb3BlockSize];
  for (;;) {
    size_t done = 0;
    int code = m.File.ReadAt(offset, chunk, sizeof chunk, &done);
    if (code != 0) return code;
    // Only the `done` bytes of this read are searched, so bytes left in the buffer by an earlier
    // chunk are never matched.
    const char* end = static_cast<const char*>(std::memchr(chunk, memo::kDb3EndOfText, done));
    if (end != nullptr) {
      text.append(chunk, static_cast<size_t>(end - chunk));
      return 0;
    }
    text.append(chunk, done);
    // A short chunk means the file end was reached without an end-of-text byte; the text gathered
    // so far is the result, and a zero-byte read ends the loop the same way.
    if (done < sizeof chunk) return 0;
    offset += done;
  }
}

// The free run at `block`: its next pointer and length in blocks.
int ReadFreeRun(TMemoFile& m, uint32_t block, uint32_t& next, uint32_t& blocks, bool& used) {
  // `used` tells the chain walkers that a pointer landed on a live memo rather than a free run, so
  // they can stop instead of treating memo bytes as a next pointer and a length.
  uint8_t h[memo::kMemoHeaderSize];
  int code = ReadExact(m, BlockOffset(m, block), h, sizeof h);
  if (code != 0) return code;
  used = GetLE16(h + memo::kDb4MemoMark) == memo::kDb4UsedMark;
  next = GetLE32(h + memo::kFreeNext);
  blocks = GetLE32(h + memo::kFreeBlocks);
  return 0;
}

// A free run keeps its next pointer and length in the header area of its first block, which is why
// a run must be big enough for a header (see CanHoldFreeHeader) before it is linked.
int WriteFreeRun(TMemoFile& m, uint32_t block, uint32_t next, uint32_t blocks) {
  uint8_t h[memo::kMemoHeaderSize];
  PutLE32(h + memo::kFreeNext, next);
  PutLE32(h + memo::kFreeBlocks, blocks);
  return WriteExact(m, BlockOffset(m, block), h, sizeof h);
}

// Sets the pointer that leads to a run: the header's next-free value when
// `prev` is 0, else the next pointer of the run at `prev`.
int SetLink(TMemoFile& m, uint32_t prev, uint32_t target) {
  uint8_t v[4];
  PutLE32(v, target);
  // Block 0 is never a free run, so `prev` 0 can stand for the file header: the head pointer is
  // written at kDb4NextFree there, and any other link is the kFreeNext field of the run at `prev`.
  return WriteExact(m, prev == 0 ? memo::kDb4NextFree : BlockOffset(m, prev) + memo::kFreeNext, v,
                    sizeof v);
}

// True when a run of `blocks` blocks can hold a free-run header.
bool CanHoldFreeHeader(const TMemoFile& m, uint32_t blocks) {
  // The product is taken in 64 bits; with block sizes at least as large as the header, a single
  // block is enough.
  return static_cast<uint64_t>(blocks) * m.BlockSize >= memo::kMemoHeaderSize;
}

// True when the chain is empty: the header's next-free value is at or
// beyond the block count.
int ChainIsEmpty(TMemoFile& m, bool& empty) {
  // The next-free value serves both as the chain head and as the append position: inside the file
  // it points to a free run, at or past the block count there is no chain.
  uint32_t head = 0, count = 0;
  int code = ReadNextFree(m, head);
  if (code == 0) code = BlockCount(m, count);
  if (code == 0) empty = head >= count;
  return code;
}

// Gives a run back to the chain, linked in block order; `chainEmpty` says
// whether the chain counted as empty when the memo that frees the run was
// placed (then nothing is linked: the blocks wait for the pack).
int ReleaseRunIn(TMemoFile& m, uint32_t start, uint32_t blocks, bool chainEmpty) {
  // Block 0, zero-length runs and runs too small for a header are not linked; those blocks stay
  // unreachable rather than being recorded anywhere.
  if (start == 0 || blocks == 0 || !CanHoldFreeHeader(m, blocks) || chainEmpty) return 0;
  uint32_t head = 0, count = 0;
  int code = ReadNextFree(m, head);
  if (code == 0) code = BlockCount(m, count);
  if (code != 0) return code;
  // Walk to the last run that starts below `start`.
  uint32_t prev = 0, cur = head;
  // The walk is bounded by kMaxFreeChainSteps and stops at the first run at or past `start`, which
  // keeps the chain sorted by block number.
  for (int steps = 0; cur < count && cur < start && steps < memo::kMaxFreeChainSteps; ++steps) {
    uint32_t next = 0, len = 0;
    bool used = false;
    code = ReadFreeRun(m, cur, next, len, used);
    if (code != 0) return code;
    // Requiring `next` > `cur` makes every step move forward, so a pointer looping back cannot
    // make the walk revisit runs.
    if (used || next <= cur) break;  // damaged chain: link here
    prev = cur;
    cur = next;
  }
  // Landing exactly on `start` means the run is already linked; linking it again would make it
  // point to itself.
  if (cur == start) return 0;  // already free
  // The run's header first: should the link fail, the run is only unused.
  code = WriteFreeRun(m, start, cur, blocks);
  // Example: chain 5 -> 20 and a 3-block run at 12; the walk stops with prev 5 and cur 20, block
  // 12 gets the header (next 20, 3 blocks), and then run 5's next becomes 12.
  if (code == 0) code = SetLink(m, prev, start);
  return code;
}

}  // namespace

// A version that names a memo type maps to itself; any other table version falls back to
// kDefaultType.
uint8_t MemoTypeOfVersion(uint8_t version) {
  switch (version) {
    case memo::kTypeDb3:
    case memo::kTypeDb4:
    case memo::kTypeLevel7:
    case memo::kTypeFox:
      return version;
    default:
      return memo::kDefaultType;
  }
}

std::string MemoFileExtension(uint8_t version) {
  // Both Fox versions give FPT; every other version, including the default type, gives DBT.
  return version == memo::kTypeFox || version == memo::kTypeFoxDb2Style ? "FPT" : "DBT";
}

std::string MemoFileName(std::string_view tableName, uint8_t version) {
  return ForceExtension(tableName, MemoFileExtension(version));
}

// The complete initial header is built in memory for the type, written at offset 0, flushed and
// closed; any failure along the way deletes the file so no half-built memo file remains.
int CreateMemoFileBytes(std::string_view name, uint8_t type, uint16_t blockSize) {
  // A block size of zero means the default block size.
  if (blockSize == 0) blockSize = memo::kDefaultBlockSize;
  std::vector<uint8_t> header;
  if (type == memo::kTypeDb3) {
    header.assign(memo::kDb3NewFileSize, 0);
    // This layout starts next-free at block 1 and puts an end-of-text byte right after the header;
    // PadToBlock and UndoPlacement recognise a file of exactly kDb3NewFileSize bytes as this fresh
    // state.
    PutLE32(&header[memo::kDb3NextFree], 1);
    header[memo::kDb3HeaderSize] = memo::kDb3EndOfText;
  } else if (type == memo::kTypeFox) {
    header.assign(memo::kFoxHeaderSize, 0);
    // (header size - 1) / blockSize + 1 is the first block wholly past the header; for example, a
    // 512-byte header with 64-byte blocks gives (511 / 64) + 1 = 8, offset 512.
    PutBE32(&header[memo::kFoxNextFree], (memo::kFoxHeaderSize - 1) / blockSize + 1);
    PutBE16(&header[memo::kFoxBlockSize], blockSize);
  } else {
    header.assign(memo::kDb4HeaderSize, 0);
    // The first memo goes to the first block past the header.
    PutLE32(&header[memo::kDb4NextFree], (memo::kDb4HeaderSize - 1) / blockSize + 1);
    // Upper-cased base name without directory, cut to kDb4BaseNameSize; a shorter name leaves the
    // rest of the field zero.
    const std::string base = UpperCase(FSplit(name).name).substr(0, memo::kDb4BaseNameSize);
    std::memcpy(&header[memo::kDb4BaseName], base.data(), base.size());
    PutLE16(&header[memo::kDb4Version], memo::kDb4VersionValue);
    PutLE16(&header[memo::kDb4BlockSize], blockSize);
  }
  zl::os::File file;
  int code = file.Create(name, zl::os::kModeReadWriteExclusive);
  if (code != 0) return code;
  size_t done = 0;
  code = file.WriteAt(0, header.data(), header.size(), &done);
  // A successful call that wrote only part of the header counts as a write fault.
  if (code == 0 && done < header.size()) code = kWriteFault;
  if (code == 0) code = file.Flush();
  // Close runs even after an earlier failure; its code only becomes the result when everything
  // before it succeeded.
  int closeCode = file.Close();
  if (code == 0) code = closeCode;
  if (code != 0) zl::os::DeleteFile(name);
  return code;
}

// Name, type and default block size are set before opening, so the descriptor is filled in even
// when the open fails.
int OpenMemoFile(TMemoFile& m, std::string_view name, uint8_t type, int mode) {
  m.Name = std::string(name);
  m.Type = type;
  m.BlockSize = memo::kDefaultBlockSize;
  int code = m.File.Open(name, mode);
  if (code != 0) return code;
  // Zero-filled, so a short read cannot leave stale bytes where the block size is looked for.
  uint8_t h[memo::kDb4HeaderSize] = {};
  size_t done = 0;
  if (type == memo::kTypeDb3) {
    // This type has a fixed block size, so its header is not read at all.
    m.BlockSize = memo::kDb3BlockSize;
  } else if ((code = m.File.ReadAt(0, h, sizeof h, &done)) == 0) {
    uint16_t size = 0;
    // The block size is taken only when the read reached the whole field: big-endian for Fox,
    // little-endian otherwise; a stored 0 keeps the default.
    if (type == memo::kTypeFox && done >= memo::kFoxBlockSize + 2)
      size = GetBE16(h + memo::kFoxBlockSize);
    else if (type != memo::kTypeFox && done >= memo::kDb4BlockSize + 2)
      size = GetLE16(h + memo::kDb4BlockSize);
    if (size != 0) m.BlockSize = size;
  }
  // When the header read fails, the just-opened file is closed again and the error is returned.
  if (code != 0) m.File.Close();
  return code;
}

// `blocks` stays 0 for block 0, a block at or past the file end, a short header, a header without
// the used mark, or a stored length below the header size; callers treat 0 as no run to reuse or
// free.
int MemoRun(TMemoFile& m, uint32_t block, uint32_t& blocks) {
  blocks = 0;
  uint32_t count = 0;
  int code = BlockCount(m, count);
  if (code != 0 || block == 0 || block >= count) return code;
  std::string head;
  code = ReadUpTo(m, BlockOffset(m, block), head, memo::kMemoHeaderSize);
  if (code != 0 || head.size() < memo::kMemoHeaderSize) return code;
  const auto* h = reinterpret_cast<const uint8_t*>(head.data());
  const uint32_t stored = GetLE32(h + memo::kDb4MemoLength);
  if (!IsUsedHeader(h) || stored < memo::kMemoHeaderSize) return 0;
  // A damaged length never reaches past the file end.
  blocks = std::min(BlocksFor(m, stored - memo::kMemoHeaderSize), count - block);
  return 0;
}

int ReadMemoText(TMemoFile& m, uint32_t block, std::string& text) {
  text.clear();
  // Block 0 means the field holds no memo: empty text and success.
  if (block == 0) return 0;
  const uint64_t at = BlockOffset(m, block);
  std::string head;
  int code = ReadUpTo(m, at, head, memo::kMemoHeaderSize);
  if (code != 0 || head.empty()) return code;
  const auto* h = reinterpret_cast<const uint8_t*>(head.data());
  // Fox headers carry a big-endian text length and no used mark; a length past the file end is cut
  // short by ReadUpTo.
  if (m.Type == memo::kTypeFox) {
    if (head.size() < memo::kMemoHeaderSize) return 0;
    code = ReadUpTo(m, at + memo::kMemoHeaderSize, text, GetBE32(h + memo::kFoxMemoLength));
  } else if (head.size() == memo::kMemoHeaderSize && IsUsedHeader(h)) {
    const uint32_t stored = GetLE32(h + memo::kDb4MemoLength);
    if (stored > memo::kMemoHeaderSize)
      code = ReadUpTo(m, at + memo::kMemoHeaderSize, text, stored - memo::kMemoHeaderSize);
  } else if (m.Type == memo::kTypeDb3) {
    code = ReadPlainText(m, at, text);
  }
  if (code != 0) {
    text.clear();
    return code;
  }
  // The read hook changes the text in place, and only when there is text and the read succeeded.
  if (m.ReadHook && !text.empty()) m.ReadHook(reinterpret_cast<uint8_t*>(text.data()), text.size());
  return 0;
}

// The file is zero-padded up to the next block boundary, and that boundary is returned as the
// position for a new memo.
int PadToBlock(TMemoFile& m, uint64_t& end) {
  uint64_t size = 0;
  int code = m.File.GetSize(&size);
  if (code != 0) return code;
  // In a freshly created file of this type, the first memo goes right after the header, over the
  // initial end-of-text byte; UndoPlacement writes that byte back if the memo is removed.
  if (m.Type == memo::kTypeDb3 && size == memo::kDb3NewFileSize) {
    end = memo::kDb3HeaderSize;
    return 0;
  }
  // Round up to whole blocks; e.g. a 1000-byte file with 512-byte blocks pads to 1024, writing 24
  // zero bytes.
  const uint64_t padded = (size + m.BlockSize - 1) / m.BlockSize * m.BlockSize;
  if (padded > size) {
    std::vector<uint8_t> zeros(static_cast<size_t>(padded - size), 0);
    code = WriteExact(m, size, zeros.data(), zeros.size());
    if (code != 0) {
      // A failed pad is cut back to the old size so no partial zero run is left at the end.
      m.File.Truncate(size);
      return code;
    }
  }
  end = padded;
  return 0;
}

// The full on-disk image of the memo is built in one buffer and written with a single call at the
// block's offset; the block range is not checked and nothing is freed here.
int WriteMemoAt(TMemoFile& m, uint32_t block, std::string_view text) {
  std::vector<uint8_t> bytes;
  if (m.Type == memo::kTypeDb3) {
    const size_t used = text.size() + 1;
    // Text plus one terminator byte, rounded up to whole blocks; e.g. 512 text bytes need 513, so
    // two blocks of 512.
    bytes.assign((used + memo::kDb3BlockSize - 1) / memo::kDb3BlockSize * memo::kDb3BlockSize, 0);
    std::memcpy(bytes.data(), text.data(), text.size());
    // The hook sees only the text bytes, never the terminator placed after it.
    if (m.WriteHook && !text.empty()) m.WriteHook(bytes.data(), text.size());
    bytes[text.size()] = memo::kDb3EndOfText;
  } else {
    // Headed memos are not padded, so after an append the file ends exactly at the end of the
    // text.
    bytes.assign(memo::kMemoHeaderSize + text.size(), 0);
    if (m.Type == memo::kTypeFox) {
      PutBE32(&bytes[memo::kFoxMemoType], memo::kFoxTypeText);
      PutBE32(&bytes[memo::kFoxMemoLength], static_cast<uint32_t>(text.size()));
    } else {
      PutLE16(&bytes[memo::kDb4MemoMark], memo::kDb4UsedMark);
      PutLE16(&bytes[memo::kDb4MemoOffset], memo::kMemoHeaderSize);
      // This length counts the header as well, while the Fox length counts only the text.
      PutLE32(&bytes[memo::kDb4MemoLength],
              static_cast<uint32_t>(text.size() + memo::kMemoHeaderSize));
    }
    std::memcpy(&bytes[memo::kMemoHeaderSize], text.data(), text.size());
    // The hook transforms the text bytes inside the buffer, leaving the header untouched.
    if (m.WriteHook && !text.empty()) m.WriteHook(&bytes[memo::kMemoHeaderSize], text.size());
  }
  return WriteExact(m, BlockOffset(m, block), bytes.data(), bytes.size());
}

// The old size is read before padding, so an undo truncates the padding as well as the memo.
int PlaceAtEnd(TMemoFile& m, std::string_view text, TMemoPlacement& p) {
  uint64_t end = 0, oldSize = 0;
  int code = m.File.GetSize(&oldSize);
  if (code == 0) code = PadToBlock(m, end);
  if (code != 0) return code;
  // The work is done on a copy so that `p` changes only on success; release fields already in `p`
  // carry over.
  TMemoPlacement written = p;
  written.Block = static_cast<uint32_t>(end / m.BlockSize);
  written.Appended = true;
  written.OldSize = oldSize;
  // On failure, UndoPlacement truncates back to `OldSize` because `Appended` is already set.
  code = WriteMemoAt(m, written.Block, text);
  if (code != 0) {
    UndoPlacement(m, written);  // no partial memo at the file end
    return code;
  }
  p = written;
  return 0;
}

// Places at the end, then commits; if the commit fails, the appended bytes are truncated away and
// `block` stays 0.
int AppendMemoText(TMemoFile& m, std::string_view text, uint32_t& block) {
  block = 0;
  TMemoPlacement p;
  int code = PlaceAtEnd(m, text, p);
  if (code != 0) return code;
  code = FinishPlacement(m, p);
  if (code != 0) {
    UndoPlacement(m, p);
    return code;
  }
  block = p.Block;
  return 0;
}

// The header is always counted; text of length L needs ceil((L + header size) / block size)
// blocks.
uint32_t BlocksFor(const TMemoFile& m, uint64_t textLength) {
  const uint64_t bytes = textLength + memo::kMemoHeaderSize;
  return static_cast<uint32_t>((bytes + m.BlockSize - 1) / m.BlockSize);
}

int BlockCount(TMemoFile& m, uint32_t& count) {
  uint64_t size = 0;
  int code = m.File.GetSize(&size);
  if (code != 0) return code;
  // A partial last block counts; e.g. a 1000-byte file with 512-byte blocks has 2 blocks.
  count = static_cast<uint32_t>((size + m.BlockSize - 1) / m.BlockSize);
  return 0;
}

// Read from offset 0; the byte order follows the type, big-endian only for Fox.
int ReadNextFree(TMemoFile& m, uint32_t& value) {
  uint8_t v[4];
  int code = ReadExact(m, 0, v, sizeof v);
  if (code != 0) return code;
  value = m.Type == memo::kTypeFox ? GetBE32(v) : GetLE32(v);
  return 0;
}

int WriteNextFree(TMemoFile& m, uint32_t value) {
  uint8_t v[4];
  if (m.Type == memo::kTypeFox)
    PutBE32(v, value);
  else
    PutLE32(v, value);
  return WriteExact(m, 0, v, sizeof v);
}

// Sets next-free to the current block count, which is the append position after the file has
// grown.
int UpdateNextFree(TMemoFile& m) {
  uint32_t count = 0;
  int code = BlockCount(m, count);
  return code != 0 ? code : WriteNextFree(m, count);
}

// The chain's emptiness is read now; if it is empty, ReleaseRunIn links nothing.
int ReleaseRun(TMemoFile& m, uint32_t start, uint32_t blocks) {
  bool empty = false;
  int code = ChainIsEmpty(m, empty);
  return code != 0 ? code : ReleaseRunIn(m, start, blocks, empty);
}

// Chooses a place for a memo of `need` blocks: the old memo's own run if it is long enough,
// otherwise the first free run in the chain that fits, otherwise `Block` stays 0, meaning append.
// Nothing is freed here; blocks to free are only recorded in `p` for FinishPlacement.
int AllocateRun(TMemoFile& m, uint32_t oldBlock, uint32_t need, TMemoPlacement& p) {
  p = TMemoPlacement{};
  uint32_t count = 0, head = 0, run = 0;
  int code = BlockCount(m, count);
  if (code == 0) code = ReadNextFree(m, head);
  if (code == 0) code = MemoRun(m, oldBlock, run);
  if (code != 0) return code;
  // Whether the chain is empty is captured before anything is written, and FinishPlacement later
  // decides by that state.
  p.ChainWasEmpty = head >= count;
  // Example: old run of 3 blocks, need 2; the memo stays at oldBlock and the single block at
  // oldBlock + 2 is recorded for release.
  if (run > 0 && run >= need) {
    p.Block = oldBlock;
    if (run > need) {
      p.FreeStart = oldBlock + need;
      p.FreeBlocks = run - need;
    }
    return 0;
  }
  // The old run is too short, so all of it is recorded for release and a new place is searched.
  if (run > 0) {
    p.FreeStart = oldBlock;
    p.FreeBlocks = run;
  }
  uint32_t prev = 0, cur = head;
  // A zero pointer also ends the walk, as block 0 is never a free run.
  for (int steps = 0; cur != 0 && cur < count && steps < memo::kMaxFreeChainSteps; ++steps) {
    uint32_t next = 0, len = 0;
    bool used = false;
    code = ReadFreeRun(m, cur, next, len, used);
    if (code != 0) return code;
    // `len` > count - cur rejects a run reaching past the file end.
    if (used || len == 0 || len > count - cur) break;  // not a free run: go to the end
    if (len >= need) {
      // Taken off the chain before anything is written into it; its own
      // header stays, so UndoPlacement can link it back.
      const uint32_t rest = len - need;
      uint32_t link = next;
      // A remainder too small for a header is dropped from the chain instead of being linked.
      if (rest > 0 && CanHoldFreeHeader(m, rest)) {
        link = cur + need;
        code = WriteFreeRun(m, link, next, rest);
        if (code != 0) return code;
      }
      code = SetLink(m, prev, link);
      if (code != 0) return code;
      p.Block = cur;
      p.Taken = true;
      // The original predecessor, next pointer and length are kept so UndoPlacement can restore
      // the run exactly.
      p.TakenFrom = prev;
      p.TakenNext = next;
      p.TakenBlocks = len;
      return 0;
    }
    prev = cur;
    cur = next;
  }
  return 0;  // at the file end
}

// Empty text writes nothing and gets block 0; the old run is only recorded for release.
int PlaceHeadedMemo(TMemoFile& m, uint32_t oldBlock, std::string_view text, TMemoPlacement& p) {
  p = TMemoPlacement{};
  if (text.empty()) {
    uint32_t run = 0;
    int code = MemoRun(m, oldBlock, run);
    if (code == 0) code = ChainIsEmpty(m, p.ChainWasEmpty);
    if (code != 0) return code;
    if (run > 0) {
      p.FreeStart = oldBlock;
      p.FreeBlocks = run;
    }
    return 0;
  }
  int code = AllocateRun(m, oldBlock, BlocksFor(m, text.size()), p);
  if (code != 0) return code;
  // No run fits, so the memo is appended; PlaceAtEnd keeps the release fields already in `p`.
  if (p.Block == 0) return PlaceAtEnd(m, text, p);
  code = WriteMemoAt(m, p.Block, text);
  if (code != 0) {
    // After a failed write, a taken run goes back on the chain and `p` is cleared, so the caller
    // has nothing to finish.
    UndoPlacement(m, p);
    p = TMemoPlacement{};
  }
  return code;
}

// This is the commit step and must run only after the record points at `p.Block`: it frees the
// recorded blocks, then moves next-free past appended data.
int FinishPlacement(TMemoFile& m, const TMemoPlacement& p) {
  int code = 0;
  // The release uses the chain state from placement time, not the current one.
  if (p.FreeBlocks > 0) code = ReleaseRunIn(m, p.FreeStart, p.FreeBlocks, p.ChainWasEmpty);
  if (code == 0 && p.Appended) code = UpdateNextFree(m);
  return code;
}

// Reverses an unfinished placement: a taken run gets its own header and its link back, and an
// append is truncated to the old size.
int UndoPlacement(TMemoFile& m, const TMemoPlacement& p) {
  if (p.Taken) {
    // The run goes back where it was in the chain, with its own header.
    int code = WriteFreeRun(m, p.Block, p.TakenNext, p.TakenBlocks);
    return code != 0 ? code : SetLink(m, p.TakenFrom, p.Block);
  }
  // A placement in the old run or with nothing written leaves nothing to undo.
  if (!p.Appended) return 0;
  int code = m.File.Truncate(p.OldSize);
  if (code == 0 && m.Type == memo::kTypeDb3 && p.OldSize == memo::kDb3NewFileSize) {
    // A new 0x83 file keeps its end-of-text byte.
    const uint8_t eof = memo::kDb3EndOfText;
    code = WriteExact(m, memo::kDb3HeaderSize, &eof, 1);
  }
  return code;
}

// Places and finishes with no record step between them; on any failure `block` stays 0.
int StoreHeadedMemo(TMemoFile& m, uint32_t oldBlock, std::string_view text, uint32_t& block) {
  block = 0;
  TMemoPlacement p;
  int code = PlaceHeadedMemo(m, oldBlock, text, p);
  if (code == 0) code = FinishPlacement(m, p);
  if (code == 0) block = p.Block;
  return code;
}

}  // namespace zl::storage
