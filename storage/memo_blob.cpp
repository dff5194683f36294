// Byte-stream (blob) access to the memos of the current work area, for the
// dataset layer's blob streams.
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "memo_internal.h"
#include "platform/os/codepage.h"
#include "storage/bytes.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/memo_ops.h"

namespace zl::storage {

using namespace memo_detail;

namespace {

// Largest piece of one file transfer.
constexpr size_t kPiece = 32767;

// True when a piece of a stream is text: every byte is 32 or above, or one
// of 9, 10, 13, 15, 20, 21.
bool IsText(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    if (c < 32 && c != 9 && c != 10 && c != 13 && c != 15 && c != 20 && c != 21) return false;
  }
  return true;
}

// Decides once per stream whether its content is text to translate.
bool Translating(TBlobDescriptor& blob, const uint8_t* p, size_t n) {
  if (blob.Oem < 0) blob.Oem = IsText(p, n) ? 1 : 0;
  return blob.Oem == 1;
}

// The open blob descriptor of the current work area in the given mode.
TMemoDescriptor* OpenBlob(uint8_t mode) {
  TMemoDescriptor* d = CurrentMemo();
  if (d == nullptr || !d->Blob.Open || d->Blob.Mode != mode) return nullptr;
  return d;
}

// Finds the 0x1A that ends a plain 0x83 memo and fixes the stream's size.
int FindPlainSize(TMemoDescriptor& d) {
  TBlobDescriptor& blob = d.Blob;
  uint64_t at = blob.DataStart;
  std::vector<uint8_t> chunk(memo::kDb3BlockSize);
  for (;;) {
    size_t done = 0;
    int code = d.File.File.ReadAt(at, chunk.data(), chunk.size(), &done);
    if (code != 0) return code;
    const void* end = std::memchr(chunk.data(), memo::kDb3EndOfText, done);
    if (end != nullptr) {
      blob.Size = static_cast<int64_t>(at - blob.DataStart) +
                  (static_cast<const uint8_t*>(end) - chunk.data());
      return 0;
    }
    at += done;
    if (done < chunk.size()) {
      blob.Size = static_cast<int64_t>(at - blob.DataStart);
      return 0;
    }
  }
}

// Sets up reading of the memo at `block`; false with the error recorded.
bool OpenForReading(TMemoDescriptor& d, uint32_t block) {
  TBlobDescriptor& blob = d.Blob;
  const std::string context = " [CreateBlobDescriptor]";
  if (block == 0) {  // no memo: an empty stream
    blob.Size = 0;
    return true;
  }
  uint64_t size = 0;
  int code = d.File.File.GetSize(&size);
  if (code != 0) {
    SetError(static_cast<uint16_t>(code), d.File.Name + context);
    return false;
  }
  const uint64_t at = static_cast<uint64_t>(block) * d.File.BlockSize;
  if (size == 0 || at >= size - 1) {
    SetError(kErrInvalidMemoAddress, " Memo block # " + std::to_string(block) + context);
    return false;
  }
  uint8_t h[memo::kMemoHeaderSize] = {};
  size_t done = 0;
  code = d.File.File.ReadAt(at, h, sizeof h, &done);
  if (code != 0) {
    SetError(static_cast<uint16_t>(code), d.File.Name + context);
    return false;
  }
  const bool full = done == sizeof h;
  if (d.File.Type == memo::kTypeFox) {
    blob.Size = full ? GetBE32(h + memo::kFoxMemoLength) : 0;
    blob.HeaderLength = memo::kMemoHeaderSize;
  } else if (full && GetLE16(h + memo::kDb4MemoMark) == memo::kDb4UsedMark &&
             GetLE16(h + memo::kDb4MemoOffset) == memo::kMemoHeaderSize) {
    const uint32_t stored = GetLE32(h + memo::kDb4MemoLength);
    blob.Size = stored > memo::kMemoHeaderSize ? stored - memo::kMemoHeaderSize : 0;
    blob.HeaderLength = memo::kMemoHeaderSize;
  } else {
    blob.Size = -1;
    blob.HeaderLength = 0;
  }
  blob.DataStart = at + blob.HeaderLength;
  if (blob.Size > 0)
    blob.Size =
        std::min<int64_t>(blob.Size, static_cast<int64_t>(size - std::min(size, blob.DataStart)));
  return true;
}

// Sets up writing of a memo in place of the one at `oldBlock`; false with
// the error recorded.
bool OpenForWriting(TMemoDescriptor& d, const TWorkArea& area, uint32_t oldBlock,
                    int32_t sizeHint) {
  TBlobDescriptor& blob = d.Blob;
  if (sizeHint > 0) {
    const int64_t freeKB = DiskFreeKB(FSplit(d.File.Name).dir);
    if (freeKB >= 0 && freeKB <= sizeHint / 1024) {
      SetError(kErrDiskFull, " [CreateBlobDescriptor]");
      return false;
    }
  }
  uint64_t end = 0;
  if (!LockMemoPadAndSeekEOF(d, area, "CreateBlobDescriptor", end)) return false;
  TMemoFile& m = d.File;
  blob.Size = 0;
  blob.Capacity = -1;
  blob.AtEnd = true;
  blob.Block = static_cast<uint32_t>(end / m.BlockSize);
  blob.HeaderLength = m.Type == memo::kTypeDb3 ? 0 : memo::kMemoHeaderSize;
  TMemoPlacement& p = blob.Placement;
  if (IsHeadedDbt(m.Type)) {
    const uint32_t need = sizeHint > 0 ? BlocksFor(m, static_cast<uint64_t>(sizeHint)) : UINT32_MAX;
    int code = AllocateRun(m, oldBlock, need, p);
    if (code != 0) {
      FailUnlocked(d, static_cast<uint16_t>(code), m.Name + " [CreateBlobDescriptor]");
      return false;
    }
    if (p.Block != 0) {
      blob.Block = p.Block;
      blob.AtEnd = false;
      blob.Capacity = static_cast<int64_t>(need) * m.BlockSize - memo::kMemoHeaderSize;
      // The old memo's own run: nothing is written over it before the new
      // memo is complete.
      blob.Deferred = !p.Taken;
    }
  }
  if (blob.AtEnd) {
    int code = m.File.GetSize(&p.OldSize);
    if (code != 0) {
      FailUnlocked(d, static_cast<uint16_t>(code), m.Name + " [CreateBlobDescriptor]");
      return false;
    }
    p.Block = blob.Block;
    p.Appended = true;
  }
  blob.DataStart = static_cast<uint64_t>(blob.Block) * m.BlockSize + blob.HeaderLength;
  return true;
}

// Keeps `n` bytes written at stream position `at` over the old memo's own
// run until the descriptor is destroyed. A gap before them (a seek past the
// end) holds the run's present bytes, as a write in place leaves them.
int Hold(TMemoDescriptor& d, uint64_t at, const uint8_t* p, size_t n) {
  std::vector<uint8_t>& pending = d.Blob.Pending;
  const size_t held = pending.size();
  if (at + n > held) pending.resize(static_cast<size_t>(at + n), 0);
  if (at > held) {
    size_t done = 0;
    int code = d.File.File.ReadAt(d.Blob.DataStart + held, pending.data() + held,
                                  static_cast<size_t>(at - held), &done);
    if (code != 0) return code;
  }
  std::memcpy(pending.data() + at, p, n);
  return 0;
}

// Writes the end of a written memo: its block header (FPT, headed DBT) or
// its 0x1A and zero padding (0x83); a memo held back over the old memo's
// run is written with its header in one piece. The next-free value and the
// old memo's blocks are left to the placement.
int FinishMemo(TMemoFile& m, const TBlobDescriptor& blob, std::string& context) {
  const uint64_t length = static_cast<uint64_t>(blob.Size);
  const uint64_t start = static_cast<uint64_t>(blob.Block) * m.BlockSize;
  size_t done = 0;
  int code = 0;
  if (m.Type == memo::kTypeDb3) {
    const uint64_t used = length + 1;
    std::vector<uint8_t> tail(
        static_cast<size_t>((used + m.BlockSize - 1) / m.BlockSize * m.BlockSize - length), 0);
    tail[0] = memo::kDb3EndOfText;
    code = m.File.WriteAt(blob.DataStart + length, tail.data(), tail.size(), &done);
    if (code == 0 && done < tail.size()) code = 29;
    context = " [WriteGroupHeader()]";
  } else {
    std::vector<uint8_t> h(memo::kMemoHeaderSize, 0);
    if (m.Type == memo::kTypeFox) {
      PutBE32(&h[memo::kFoxMemoType], memo::kFoxTypeText);
      PutBE32(&h[memo::kFoxMemoLength], static_cast<uint32_t>(length));
    } else {
      PutLE16(&h[memo::kDb4MemoMark], memo::kDb4UsedMark);
      PutLE16(&h[memo::kDb4MemoOffset], memo::kMemoHeaderSize);
      PutLE32(&h[memo::kDb4MemoLength], static_cast<uint32_t>(length + memo::kMemoHeaderSize));
    }
    if (blob.Deferred) h.insert(h.end(), blob.Pending.begin(), blob.Pending.end());
    code = m.File.WriteAt(start, h.data(), h.size(), &done);
    if (code == 0 && done < h.size()) code = 29;
    context = " [WriteGroupHeader()]";
  }
  return code;
}

}  // namespace

int32_t CreateBlobDescriptor(bool oem, int32_t block, uint8_t mode, int32_t sizeHint) {
  TWorkArea* area = nullptr;
  TMemoDescriptor* d = nullptr;
  if (!CurrentWithMemo(area, d, "CreateBlobDescriptor")) return 0;
  if (d->Blob.Open) DestroyBlobDescriptor();
  TBlobDescriptor& blob = d->Blob;
  blob = TBlobDescriptor{};
  blob.Oem = oem ? -1 : 0;
  blob.Mode = mode;
  const uint32_t old = static_cast<uint32_t>(block < 0 ? -int64_t{block} : block);
  bool ok = false;
  if (mode == bmRead) {
    blob.Block = old;
    ok = OpenForReading(*d, old);
  } else if (mode == bmWrite) {
    ok = OpenForWriting(*d, *area, old, sizeHint);
  } else {
    SetError(kErrInvalidOperation, " [CreateBlobDescriptor]");
  }
  if (!ok) {
    blob = TBlobDescriptor{};
    return 0;
  }
  blob.Open = true;
  const int32_t result = static_cast<int32_t>(blob.Block);
  return d->File.Type == memo::kTypeDb3 ? -result : result;
}

int32_t ReadBlobStream(void* buffer, int32_t count) {
  TMemoDescriptor* d = OpenBlob(bmRead);
  if (d == nullptr || count <= 0) return 0;
  TBlobDescriptor& blob = d->Blob;
  uint64_t fileSize = 0;
  int code = d->File.File.GetSize(&fileSize);
  if (code != 0) {
    SetError(static_cast<uint16_t>(code), d->File.Name + " [ReadBlobStream]");
    return 0;
  }
  const uint64_t at = blob.DataStart + static_cast<uint64_t>(blob.Position);
  uint64_t want = static_cast<uint64_t>(count);
  want = std::min<uint64_t>(want, fileSize > at ? fileSize - at : 0);
  if (blob.Size >= 0)
    want = std::min<uint64_t>(want, blob.Size > blob.Position ? blob.Size - blob.Position : 0);
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t total = 0;
  while (total < want) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(want - total, kPiece));
    size_t done = 0;
    code = d->File.File.ReadAt(at + total, out + total, piece, &done);
    if (code != 0) {
      SetError(static_cast<uint16_t>(code), d->File.Name + " [ReadBlobStream]");
      break;
    }
    if (blob.Size < 0) {
      const void* end = std::memchr(out + total, memo::kDb3EndOfText, done);
      if (end != nullptr) {
        done = static_cast<size_t>(static_cast<const uint8_t*>(end) - (out + total));
        blob.Size = blob.Position + static_cast<int64_t>(total + done);
        want = total + done;
      }
    }
    if (d->File.ReadHook && done > 0) d->File.ReadHook(out + total, done);
    if (done > 0 && Translating(blob, out + total, done))
      zl::os::OemToAnsiBuffer(reinterpret_cast<char*>(out + total), done);
    total += done;
    if (done < piece) break;
  }
  blob.Position += static_cast<int64_t>(total);
  return static_cast<int32_t>(total);
}

int32_t WriteBlobStream(const void* buffer, int32_t count) {
  TMemoDescriptor* d = OpenBlob(bmWrite);
  if (d == nullptr || count <= 0) return 0;
  TBlobDescriptor& blob = d->Blob;
  if (blob.Failed) return 0;
  const uint64_t want = static_cast<uint64_t>(count);
  if (blob.Capacity >= 0) {
    // A memo placed in a run of blocks never grows into its neighbour: a
    // write that does not fit fails the stream.
    const uint64_t room =
        blob.Capacity > blob.Position ? static_cast<uint64_t>(blob.Capacity - blob.Position) : 0;
    if (want > room) {
      blob.Failed = true;  // before the error is recorded, which may raise
      SetError(kErrMemoWrite, d->File.Name + " [WriteBlobStream]");
      return 0;
    }
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  std::vector<uint8_t> piece;
  uint64_t total = 0;
  while (total < want) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(want - total, kPiece));
    piece.assign(in + total, in + total + n);
    if (Translating(blob, piece.data(), n))
      zl::os::AnsiToOemBuffer(reinterpret_cast<char*>(piece.data()), n);
    if (d->File.WriteHook) d->File.WriteHook(piece.data(), n);
    const uint64_t at = static_cast<uint64_t>(blob.Position) + total;
    size_t done = 0;
    int code = 0;
    if (blob.Deferred) {
      code = Hold(*d, at, piece.data(), n);
      if (code == 0) done = n;
    } else {
      code = d->File.File.WriteAt(blob.DataStart + at, piece.data(), n, &done);
    }
    total += done;
    if (code != 0 || done < n) {
      blob.Failed = true;
      SetError(static_cast<uint16_t>(code != 0 ? code : kErrWriteFault),
               d->File.Name + " [WriteBlobStream]");
      break;
    }
  }
  blob.Position += static_cast<int64_t>(total);
  blob.Size = std::max(blob.Size, blob.Position);
  return static_cast<int32_t>(total);
}

int32_t SeekBlobStream(int32_t offset, int origin) {
  TMemoDescriptor* d = CurrentMemo();
  if (d == nullptr || !d->Blob.Open || d->Blob.Mode == bmNone) return 0;
  TBlobDescriptor& blob = d->Blob;
  int64_t base = 0;
  if (origin == 1) {
    base = blob.Position;
  } else if (origin == 2) {
    if (blob.Size < 0) {
      int code = FindPlainSize(*d);
      if (code != 0) {
        SetError(static_cast<uint16_t>(code), d->File.Name + " [SeekBlobStream]");
        return static_cast<int32_t>(blob.Position);
      }
    }
    base = blob.Size;
  }
  blob.Position = std::clamp<int64_t>(base + offset, 0, std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(blob.Position);
}

bool DestroyBlobDescriptor() {
  TMemoDescriptor* d = CurrentMemo();
  if (d == nullptr || !d->Blob.Open) return true;
  // The descriptor is closed before an error is recorded, which may raise.
  const TBlobDescriptor blob = std::move(d->Blob);
  d->Blob = TBlobDescriptor{};
  if (blob.Mode != bmWrite) return true;
  TMemoFile& m = d->File;
  TMemoPlacement p = blob.Placement;
  std::string context = " [DestroyBlobDescriptor]";
  int code = 0;
  bool stands = true;
  if (blob.Failed) {
    // A write failed (its error is recorded): the memo is taken back, and
    // the old one, the free chain and the file end stay as they were.
    code = UndoPlacement(m, p);
    stands = false;
  } else if (blob.Size > 0) {
    // The memo is complete before the old one's blocks are freed; a memo
    // that cannot be completed is taken back and the old one stays.
    code = FinishMemo(m, blob, context);
    if (code != 0) {
      UndoPlacement(m, p);
      stands = false;
    } else {
      code = FinishPlacement(m, p);
      if (p.Appended) context = " [MainHeaderWrite()]";
    }
  } else {
    // Nothing written: the stream empties the memo, whose blocks are
    // freed, and a run set aside for it goes back to the free chain.
    p.Appended = false;
    code = FinishPlacement(m, p);
    if (code == 0 && !blob.AtEnd && blob.Capacity >= 0) {
      const uint64_t bytes = static_cast<uint64_t>(blob.Capacity) + memo::kMemoHeaderSize;
      code = ReleaseRun(m, blob.Block, static_cast<uint32_t>(bytes / m.BlockSize));
    }
  }
  if (code != 0)
    FailUnlocked(*d, static_cast<uint16_t>(code), m.Name + context);
  else
    FinishWrite(*d, m.Name + " [DestroyBlobDescriptor]");
  return stands;
}

}  // namespace zl::storage
