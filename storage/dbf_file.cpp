// The DBF table file layer.
#include "storage/dbf_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/data/conversions.h"
#include "platform/os/codepage.h"
#include "storage/bytes.h"
#include "storage/dates.h"
#include "storage/dbf_format.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"

namespace zl::storage {

namespace {

// The process-wide state of the unit: the memo unit's procedures and the
// count of writes of record bytes.
struct TDbfFileUnitState {
  TMemoDriver MemoDriver;
  uint64_t RecordWriteEpoch = 0;
};

TDbfFileUnitState& UnitState() {
  static TDbfFileUnitState state;
  return state;
}

TMemoDriver& DriverTable() { return UnitState().MemoDriver; }

// A write of record bytes through any handle of this process: what shared
// handles kept during their scans is no longer current.
void NoteRecordWrite() { ++UnitState().RecordWriteEpoch; }

// ---- Open ----

// Records an open failure after closing the file.
bool OpenFails(TDbfFile& b, uint16_t code, const std::string& context) {
  b.File.Close();
  b.Fields.clear();
  b.Raw.clear();
  b.HeaderState = hsClosed;
  SetError(code, context);
  return false;
}

// "<name> is not a dBASE database." and what follows: the reason and the
// command, written as each check gives them.
std::string NotATableText(const std::string& name, std::string_view details) {
  return name + " is not a dBASE database." + std::string(details);
}

// "<name> is not a dBASE database. (<reason>) [Use/OpenDbf]"
std::string NotATable(const std::string& name, std::string_view reason) {
  return NotATableText(name, " (" + std::string(reason) + ") [Use/OpenDbf]");
}

// A field name from its NUL-padded bytes, cut at 10 characters.
std::string FieldName(const uint8_t* p, size_t size) {
  size_t n = 0;
  while (n < size && p[n] != 0) ++n;
  std::string name(reinterpret_cast<const char*>(p), std::min(n, dbf::kMaxFieldName));
  return UpperCase(name);
}

// Today as "yyyyMMdd".
std::string DateStamp(int year, int month, int day) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", year % 10000, month % 100, day % 100);
  return buf;
}

bool IsShared(uint16_t mode) {
  const int share = mode & 0x70;
  return share == zl::os::kShareDenyNone || share == zl::os::kShareDenyRead;
}

// Records an I/O failure; a code of 0 with a short transfer counts as `shortCode`.
uint16_t IoCode(int code, uint16_t shortCode) {
  return static_cast<uint16_t>(code != 0 ? code : shortCode);
}

// Offset of record n (from 1).
uint64_t RecordOffset(const TDbfFile& b, int64_t n) {
  return b.HeaderLength + static_cast<uint64_t>(n - 1) * b.RecordLength;
}

// ---- Records kept from a file no other handle may write, or that a scan reads ----

// Bytes read at once when records are read in order.
constexpr size_t kReadAheadBytes = 65536;

// True when the records of the file can be kept between reads: no other
// handle may write it, or a scan reads it (see ScanReads). What a scan of a
// shared handle keeps is current as far as a scan needs:
// - every record it holds was read whole, in one read of whole records that
//   stops at the count known then, as a read of one record would give it;
// - another process's rewrite of a record is seen by the next statement at
//   the latest: the scope drops the block when it ends;
// - a write of record bytes by this process, through any handle, drops it
//   (RecordWriteEpoch), so that the process reads its own writes;
// - a record past the block, one another process appended meanwhile too, is
//   read from the file when reached, and the count grows as it did
//   (the record layer looks at the file size past the known count); an
//   append another process took back again ends the walk as it did: the
//   read past the end comes up short.
bool KeepsRecords(const TDbfFile& b) {
  return b.RecordLength > 0 && (!IsShared(b.OpenMode) || b.ScanReads);
}

// Record n as kept, or nullptr.
uint8_t* KeptRecord(TDbfFile& b, int64_t n) {
  if (n < b.CacheFirst || n >= int64_t{b.CacheFirst} + b.CacheCount) return nullptr;
  if (IsShared(b.OpenMode) && b.CacheEpoch != UnitState().RecordWriteEpoch) {
    b.CacheCount = 0;
    return nullptr;
  }
  return b.Cache.data() + static_cast<size_t>(n - b.CacheFirst) * b.RecordLength;
}

// Reads record n into the cache, with the records after it when the one
// before was the last read; nullptr when not a whole record could be read
// (the caller then reads it alone and reports what went wrong).
const uint8_t* ReadIntoCache(TDbfFile& b, int32_t n) {
  int64_t count = 1;
  if (b.LastRead != 0 && n == int64_t{b.LastRead} + 1)
    count = std::clamp<int64_t>(
        std::min<int64_t>(kReadAheadBytes / b.RecordLength, int64_t{b.RecordCount} - n + 1), 1,
        std::numeric_limits<int32_t>::max());
  b.Cache.resize(static_cast<size_t>(count) * b.RecordLength);
  size_t done = 0;
  const int code = b.File.ReadAt(RecordOffset(b, n), b.Cache.data(), b.Cache.size(), &done);
  const size_t whole = done / b.RecordLength;
  if (code != 0 || whole == 0) {
    b.CacheCount = 0;
    return nullptr;
  }
  b.CacheFirst = n;
  b.CacheCount = static_cast<int32_t>(whole);
  b.CacheEpoch = UnitState().RecordWriteEpoch;
  return b.Cache.data();
}

// Records of one chunk of a scan in index order: as many whole records as
// the read-ahead size holds.
int64_t RecordsPerChunk(const TDbfFile& b) {
  return std::max<int64_t>(1, static_cast<int64_t>(kReadAheadBytes / b.RecordLength));
}

// Record n from the chunks of a scan in index order, its chunk read when
// none of its records was read before; nullptr when the chunk does not hold
// it (a record past the count known when the chunk was read, or a read that
// came up short), for the caller to read it alone. A write of record bytes
// in this process drops every chunk.
const uint8_t* ChunkedRecord(TDbfFile& b, int32_t n) {
  if (b.ChunksEpoch != UnitState().RecordWriteEpoch) {
    b.Chunks.clear();
    b.ChunkCounts.clear();
    b.ChunksEpoch = UnitState().RecordWriteEpoch;
  }
  const int64_t per = RecordsPerChunk(b);
  const size_t k = static_cast<size_t>((n - 1) / per);
  const int64_t first = static_cast<int64_t>(k) * per + 1;
  if (k >= b.Chunks.size()) {
    b.Chunks.resize(k + 1);
    b.ChunkCounts.resize(k + 1, 0);
  }
  if (b.ChunkCounts[k] == 0) {
    const int64_t count = std::min<int64_t>(per, int64_t{b.RecordCount} - first + 1);
    if (count < 1) return nullptr;
    std::vector<uint8_t>& chunk = b.Chunks[k];
    chunk.resize(static_cast<size_t>(count) * b.RecordLength);
    size_t done = 0;
    const int code = b.File.ReadAt(RecordOffset(b, first), chunk.data(), chunk.size(), &done);
    const size_t whole = done / b.RecordLength;
    if (code != 0 || whole == 0) {
      chunk.clear();
      return nullptr;
    }
    b.ChunkCounts[k] = static_cast<int32_t>(whole);
  }
  if (n - first >= b.ChunkCounts[k]) return nullptr;
  return b.Chunks[k].data() + static_cast<size_t>(n - first) * b.RecordLength;
}

// Keeps the stored bytes of record n that were just written (a shared
// handle keeps nothing it wrote: the write dropped its block).
void KeepWritten(TDbfFile& b, int64_t n, const uint8_t* stored) {
  if (!KeepsRecords(b) || IsShared(b.OpenMode)) return;
  uint8_t* at = KeptRecord(b, n);
  if (at == nullptr) {
    b.Cache.resize(b.RecordLength);
    b.CacheFirst = static_cast<int32_t>(n);
    b.CacheCount = 1;
    at = b.Cache.data();
  }
  std::memcpy(at, stored, b.RecordLength);
}

// The record count that the file size gives.
int64_t CountFromSize(const TDbfFile& b, uint64_t size) {
  if (size <= b.HeaderLength || b.RecordLength == 0) return 0;
  return static_cast<int64_t>((size - b.HeaderLength) / b.RecordLength);
}

// Translates a buffer of one record after reading: read hook, then OEM to ANSI.
void TranslateForReading(const TDbfFile& b, uint8_t* record) {
  if (b.RecordLength < 2) return;
  if (b.ReadHook) b.ReadHook(record + 1, b.RecordLength - 1);
  if (b.Oem) zl::os::OemToAnsiBuffer(reinterpret_cast<char*>(record + 1), b.RecordLength - 1);
}

// Translates a buffer of one record before writing: ANSI to OEM, then the write hook.
void TranslateForWriting(const TDbfFile& b, uint8_t* record) {
  if (b.RecordLength < 2) return;
  if (b.Oem) zl::os::AnsiToOemBuffer(reinterpret_cast<char*>(record + 1), b.RecordLength - 1);
  if (b.WriteHook) b.WriteHook(record + 1, b.RecordLength - 1);
}

// Writes 0x1A after the last record. On a shared table, only at the real end
// of the data: never over a record that another process is appending.
int WriteEndOfFile(TDbfFile& b) {
  const uint64_t pos = RecordOffset(b, int64_t{b.RecordCount} + 1);
  if (IsShared(b.OpenMode)) {
    uint64_t size = 0;
    int code = b.File.GetSize(&size);
    if (code != 0) return code;
    if (size > pos + 1) return 0;
  }
  const uint8_t eof = dbf::kEndOfFile;
  size_t done = 0;
  int code = b.File.WriteAt(pos, &eof, 1, &done);
  return code != 0 ? code : (done == 1 ? 0 : kErrDiskWrite);
}

// Rewrites the header prolog with today's date and the record count;
// returns 0 or the failing code (nothing is recorded).
int RewriteHeader(TDbfFile& b) {
  const TTodayDate today = GetTodayDate();
  int code = 0;
  size_t done = 0;
  uint64_t size = 0;
  if (IsShared(b.OpenMode)) {
    // Another process may have appended: never lower the count it wrote.
    code = b.File.GetSize(&size);
    if (code == 0) {
      int64_t fromSize =
          std::min<int64_t>(CountFromSize(b, size),
                            b.Db2 ? dbf::kDb2MaxRecords : std::numeric_limits<int32_t>::max());
      if (fromSize > b.RecordCount) b.RecordCount = static_cast<int32_t>(fromSize);
    }
  }
  if (code == 0 && b.Db2) {
    b.Header[dbf::kDb2UpdateMonth] = static_cast<uint8_t>(today.month);
    b.Header[dbf::kDb2UpdateDay] = static_cast<uint8_t>(today.day);
    b.Header[dbf::kDb2UpdateYear] = static_cast<uint8_t>(today.year - 1900);
    PutLE16(&b.Header[dbf::kDb2RecordCount], static_cast<uint16_t>(b.RecordCount));
    code = b.File.WriteAt(0, b.Header.data(), dbf::kDb2PrologSize, &done);
    if (code == 0 && done < dbf::kDb2PrologSize) code = kErrDiskWrite;
  } else if (code == 0) {
    uint8_t multiUser[dbf::kMultiUserSize];
    code = b.File.ReadAt(dbf::kMultiUser, multiUser, sizeof multiUser, &done);
    if (code == 0 && done == sizeof multiUser)
      std::memcpy(&b.Header[dbf::kMultiUser], multiUser, sizeof multiUser);
    if (code == 0) {
      b.Header[dbf::kUpdateYear] = static_cast<uint8_t>(today.year - 1900);
      b.Header[dbf::kUpdateMonth] = static_cast<uint8_t>(today.month);
      b.Header[dbf::kUpdateDay] = static_cast<uint8_t>(today.day);
      PutLE32(&b.Header[dbf::kRecordCount], static_cast<uint32_t>(b.RecordCount));
      code = b.File.WriteAt(0, b.Header.data(), dbf::kPrologSize, &done);
      if (code == 0 && done < dbf::kPrologSize) code = kErrDiskWrite;
    }
  }
  if (code == 0) b.LastUpdate = DateStamp(today.year, today.month, today.day);
  return code;
}

// Rewrites the header when the state asks for it (and the end-of-file byte
// after an append); leaves the state clean. Returns 0 or the failing code.
int SaveHeader(TDbfFile& b) {
  if (b.HeaderState != hsChanged && b.HeaderState != hsAppended) return 0;
  const uint8_t state = b.HeaderState;
  int code = RewriteHeader(b);
  if (code != 0) return code;
  if (state == hsAppended) {
    code = WriteEndOfFile(b);
    if (code != 0) return code;
  }
  b.HeaderState = hsClean;
  return 0;
}

// Rewrites the header when needed, closes the file and frees the buffers,
// whatever fails on the way; returns 0 or the first failing code.
int CloseTable(TDbfFile& b) {
  const bool wasOpen = b.File.IsOpen();
  int code = wasOpen ? SaveHeader(b) : 0;
  if (wasOpen) {
    int closeCode = b.File.Close();
    if (code == 0) code = closeCode;
  }
  b.HeaderState = hsClosed;
  b.Raw.clear();
  b.Raw.shrink_to_fit();
  b.Scratch.clear();
  b.Scratch.shrink_to_fit();
  b.Cache.clear();
  b.Cache.shrink_to_fit();
  KeepScanChunks(b, false);
  DropRecordCache(b);
  b.Fields.clear();
  b.FieldCount = 0;
  return code;
}

// ---- Field conversions ----

// The stored text without the blanks around it.
std::string_view TrimBlanks(std::string_view raw) {
  size_t begin = 0;
  size_t end = raw.size();
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= ' ') --end;
  return raw.substr(begin, end - begin);
}

// Parses a stored number text (blanks around it); false when it is not one.
bool ParseNumber(std::string_view raw, double& value) {
  const std::string_view t = TrimBlanks(raw);
  if (t.empty()) return false;
  size_t i = 0;
  if (t[i] == '-' || t[i] == '+') ++i;
  size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (digits == 0 || i != t.size()) return false;
  value = zl::data::ParseFloatC(t);
  return true;
}

// A stored number as a double (0 when it is not a number).
double StoredDouble(std::string_view raw) {
  double v = 0;
  return ParseNumber(raw, v) ? v : 0.0;
}

// A stored number as a 32-bit integer, saturated at the ends of the range.
// Whole numbers of up to 18 digits are read directly; the rest (decimals)
// through the double, rounded.
int32_t StoredInt(std::string_view raw) {
  const std::string_view t = TrimBlanks(raw);
  size_t i = t.empty() || (t[0] != '-' && t[0] != '+') ? 0 : 1;
  const bool negative = i == 1 && t[0] == '-';
  int64_t whole = 0;
  size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9' && digits < 18) {
    whole = whole * 10 + (t[i] - '0');
    ++i, ++digits;
  }
  if (digits > 0 && i == t.size()) {
    if (negative) whole = -whole;
    return static_cast<int32_t>(std::clamp<int64_t>(whole, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  }
  double v = StoredDouble(raw);
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::llround(v));
}

bool IsNumeric(const TFieldDescriptor& f) { return f.Type == 'N' || f.Type == 'F'; }

bool IsMemoType(char t) { return t == 'M' || t == 'B' || t == 'G' || t == 'P'; }

// Writes `text` into a field's bytes of the raw record, blank-padded or cut
// to its length.
void PutText(uint8_t* out, size_t length, std::string_view text) {
  const size_t n = std::min(text.size(), length);
  std::memcpy(out, text.data(), n);
  std::memset(out + n, ' ', length - n);
}

// Writes the number text of a field into its `f.Length` bytes of the raw
// record: right-aligned, or the length of "*" when it does not fit.
void PutNumber(const TFieldDescriptor& f, const uint8_t* native, uint8_t* out) {
  const size_t length = f.Length;
  if (f.Decimals > 0) {
    const double v = GetLEDouble(native);
    const std::string text = std::isfinite(v) ? zl::data::FormatFixedC(v, f.Decimals, f.Length)
                                              : std::string(length + 1, '*');
    if (text.size() > length)
      std::memset(out, '*', length);
    else
      PutText(out, length, text);
    return;
  }
  // The digits of the value from the right, then its sign.
  const int64_t value = static_cast<int32_t>(GetLE32(native));
  uint64_t magnitude = static_cast<uint64_t>(value < 0 ? -value : value);
  char digits[12];
  size_t n = 0;
  do {
    digits[sizeof digits - 1 - n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[sizeof digits - 1 - n++] = '-';
  if (n > length) {
    std::memset(out, '*', length);
    return;
  }
  std::memset(out, ' ', length - n);
  std::memcpy(out + (length - n), digits + (sizeof digits - n), n);
}

// Size of the remembered stored text of a numeric field: a marker byte and
// the text.
size_t RememberedSize(const TFieldDescriptor& f) { return IsNumeric(f) ? 1u + f.Length : 0u; }

}  // namespace

TMemoDriver& MemoDriver() { return DriverTable(); }

void ResetMemoDriver() { DriverTable() = TMemoDriver{}; }

bool ValidVersionByte(uint8_t version) {
  const TEngineState& s = Engine();
  switch (version) {
    case dbf::kVersionDb2:
    case dbf::kVersionDb3:
    case dbf::kVersionDb3Memo:
    case dbf::kVersionDb4Memo:
    case dbf::kVersionFoxMemo:
    case dbf::kVersionLevel7:
    case dbf::kVersionLevel7Memo:
      return true;
    default:
      return (s.ExtraVersion1 != 0 && version == s.ExtraVersion1) ||
             (s.ExtraVersion2 != 0 && version == s.ExtraVersion2);
  }
}

std::string MemoExtension(uint8_t version) {
  if (!ValidVersionByte(version)) version = Engine().DbfVersionDefault;
  return version == dbf::kVersionFoxMemo ? "FPT" : "DBT";
}

namespace {

// Where the parts of one field descriptor lie, for the descriptor size of
// the file's version.
struct TDescriptorLayout {
  size_t size = 0;
  size_t nameSize = 0;
  size_t typeAt = 0;
  size_t lengthAt = 0;
  size_t decimalsAt = 0;
};

// The raw field descriptors read from a header, and how many there are.
struct TRawDescriptors {
  std::vector<uint8_t> bytes;
  TDescriptorLayout layout;
  uint32_t count = 0;
};

// Opens the file in the configured mode and gives its size.
bool OpenTableFile(TDbfFile& b, uint64_t& size) {
  int code = b.File.Open(b.Name, b.OpenMode);
  if (code != 0) {
    SetError(static_cast<uint16_t>(code), "Failure to open " + b.Name + " [USE/OpenDbf]");
    return false;
  }
  code = b.File.GetSize(&size);
  if (code != 0)
    return OpenFails(b, static_cast<uint16_t>(code), "Error reading " + b.Name + " [Use/OpenDbf]");
  return true;
}

// Reads the 32-byte prolog and takes the version from it: which descriptor
// form the file uses, and whether it has a memo file.
bool ReadProlog(TDbfFile& b) {
  const TEngineState& s = Engine();
  size_t done = 0;
  b.Header.fill(0);
  const int code = b.File.ReadAt(0, b.Header.data(), dbf::kPrologSize, &done);
  if (code != 0)
    return OpenFails(b, static_cast<uint16_t>(code), "Error reading " + b.Name + " [Use/OpenDbf]");
  if (done < dbf::kPrologSize)
    return OpenFails(b, kErrNotDbaseFile,
                     NotATableText(b.Name, " (Prolog is less than 32 bytes) [USE/OpenDBF]"));
  const uint8_t version = b.Header[dbf::kVersion];
  if (!ValidVersionByte(version))
    return OpenFails(b, kErrNotDbaseFile,
                     NotATableText(b.Name, "(Invalid version byte)+ [USE/OpenDBF]"));
  const bool extra = s.ExtraVersion1 != 0 || s.ExtraVersion2 != 0;
  b.Version = version;
  b.Db2 = !extra && version == dbf::kVersionDb2;
  b.Level7 = !extra && (version == dbf::kVersionLevel7 || version == dbf::kVersionLevel7Memo);
  b.HasMemo = s.ExtraVersion2 != 0 ? version == s.ExtraVersion2 : (version & 0x80) != 0;
  return true;
}

// dBASE II: the fixed header of 521 bytes with its 32 descriptor slots, the
// record length, count and date of the prolog.
bool ReadDb2Descriptors(TDbfFile& b, uint64_t size, const std::string& bare, TRawDescriptors& raw) {
  if (size < dbf::kDb2HeaderSize)
    return OpenFails(b, kErrNotDbaseFile,
                     NotATableText(bare, "(Header is less than 521 bytes) [Use/OpenDBF]"));
  raw.bytes.resize(dbf::kDb2MaxFields * dbf::kDb2DescriptorSize);
  size_t done = 0;
  const int code =
      b.File.ReadAt(dbf::kDb2DescriptorStart, raw.bytes.data(), raw.bytes.size(), &done);
  if (code != 0 || done < raw.bytes.size())
    return OpenFails(b, IoCode(code, kErrDiskRead), "Error reading " + b.Name + " [Use/OpenDbf]");
  raw.layout = {dbf::kDb2DescriptorSize, dbf::kDescNameSize, dbf::kDb2DescType, dbf::kDb2DescLength,
                dbf::kDb2DescDecimals};
  const size_t slot = raw.layout.size;
  while (raw.count < dbf::kDb2MaxFields && raw.bytes[raw.count * slot] != dbf::kHeaderEnd)
    ++raw.count;
  if (raw.count == dbf::kDb2MaxFields || raw.count == 0)
    return OpenFails(b, kErrNotDbaseFile,
                     NotATableText(bare, "(Number of fields is out of range) [Use/OpenDbf]"));
  b.HeaderLength = dbf::kDb2HeaderSize;
  b.RecordLength = GetLE16(&b.Header[dbf::kDb2RecordLength]);
  b.RecordCount = GetLE16(&b.Header[dbf::kDb2RecordCount]);
  b.LastUpdate = DateStamp(1900 + b.Header[dbf::kDb2UpdateYear], b.Header[dbf::kDb2UpdateMonth],
                           b.Header[dbf::kDb2UpdateDay]);
  return true;
}

// dBASE III and later: header and record lengths and the record count of the
// prolog, then the descriptors up to the header length, ending at the first
// slot that starts with 0x0D.
bool ReadDescriptors(TDbfFile& b, uint64_t size, const std::string& bare, TRawDescriptors& raw) {
  b.HeaderLength = GetLE16(&b.Header[dbf::kHeaderLength]);
  b.RecordLength = GetLE16(&b.Header[dbf::kRecordLength]);
  const uint32_t storedCount = GetLE32(&b.Header[dbf::kRecordCount]);
  const size_t start = b.Level7 ? dbf::kLevel7DescriptorStart : dbf::kDescriptorStart;
  if (b.HeaderLength < start + 1 || b.HeaderLength > size)
    return OpenFails(b, kErrNotDbaseFile, NotATable(bare, "Header length is out of range"));
  if (storedCount > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
    return OpenFails(b, kErrNotDbaseFile, NotATable(bare, "Record count is out of range"));
  b.RecordCount = static_cast<int32_t>(storedCount);
  if (b.Level7)
    raw.layout = {dbf::kLevel7DescriptorSize, dbf::kL7DescNameSize, dbf::kL7DescType,
                  dbf::kL7DescLength, dbf::kL7DescDecimals};
  else
    raw.layout = {dbf::kDescriptorSize, dbf::kDescNameSize, dbf::kDescType, dbf::kDescLength,
                  dbf::kDescDecimals};
  const size_t slot = raw.layout.size;
  uint32_t count = static_cast<uint32_t>((b.HeaderLength - start) / slot);
  if (count >= 1 && count <= dbf::kMaxFields) {
    raw.bytes.resize(count * slot);
    size_t done = 0;
    const int code = b.File.ReadAt(start, raw.bytes.data(), raw.bytes.size(), &done);
    if (code != 0 || done < raw.bytes.size())
      return OpenFails(b, IoCode(code, kErrDiskRead), "Error reading " + b.Name + " [Use/OpenDbf]");
    for (uint32_t i = 0; i < count; ++i)
      if (raw.bytes[i * slot] == dbf::kHeaderEnd) {
        count = i;
        break;
      }
  }
  if (count < 1 || count > dbf::kMaxFields)
    return OpenFails(b, kErrNotDbaseFile, NotATable(bare, "Number of fields is out of range"));
  raw.count = count;
  b.LastUpdate = DateStamp(1900 + b.Header[dbf::kUpdateYear], b.Header[dbf::kUpdateMonth],
                           b.Header[dbf::kUpdateDay]);
  return true;
}

// The fields from their raw descriptors (B, G and P read as memo fields),
// each at its offset in the record, and the record length checked against
// them.
bool TakeFields(TDbfFile& b, const TRawDescriptors& raw, const std::string& bare) {
  const TDescriptorLayout& at = raw.layout;
  uint32_t offset = 1;
  for (uint32_t i = 0; i < raw.count; ++i) {
    const uint8_t* d = &raw.bytes[i * at.size];
    TFieldDescriptor f;
    f.Name = FieldName(d, at.nameSize);
    char type = static_cast<char>(d[at.typeAt]);
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(type)));
    if (upper == 'B' || upper == 'G' || upper == 'P') type = 'M';
    f.Type = type;
    f.Length = d[at.lengthAt];
    f.Decimals = d[at.decimalsAt];
    f.Offset = static_cast<uint16_t>(std::min<uint32_t>(offset, 0xFFFF));
    if (std::string_view("CDFLMN").find(type) == std::string_view::npos)
      return OpenFails(b, kErrInvalidFieldType,
                       "Field: " + f.Name + " [" + std::string(1, type) + "] in " + b.Name +
                           " is not a valid field type");
    offset += f.Length;
    b.Fields.push_back(std::move(f));
  }
  if (b.RecordLength < 2)
    return OpenFails(b, kErrNotDbaseFile, NotATable(bare, "Record length is out of range"));
  if (offset > b.RecordLength)
    return OpenFails(b, kErrNotDbaseFile,
                     NotATable(bare, "Field lengths exceed the record length"));
  b.FieldCount = static_cast<uint8_t>(raw.count);
  return true;
}

// The opened table on its first record (or at its end when it has none),
// its count taken from the file's size when the settings ask for it.
void PlaceOnFirstRecord(TDbfFile& b, uint64_t size) {
  b.Raw.assign(b.RecordLength, ' ');
  b.HeaderState = hsClean;
  if (Engine().RecountFromFileSize) {
    int64_t n = CountFromSize(b, size);
    b.RecordCount = static_cast<int32_t>(std::min<int64_t>(n, std::numeric_limits<int32_t>::max()));
  }
  if (b.RecordCount < 1) {
    b.RecordNumber = 0;
    b.AtEnd = b.AtBeginning = true;
  } else {
    b.RecordNumber = 1;
    b.AtEnd = b.AtBeginning = false;
  }
}

}  // namespace

bool OpenDbf(TDbfFile& b) {
  const std::string name = DefaultExtension(AllTrim(b.Name), "DBF");
  const std::string bare = StripExtension(name);
  b.Name = name;
  b.OpenMode = Engine().OpenMode;
  b.Fields.clear();
  b.Raw.clear();
  DropRecordCache(b);
  uint64_t size = 0;
  if (!OpenTableFile(b, size) || !ReadProlog(b)) return false;
  TRawDescriptors raw;
  const bool read =
      b.Db2 ? ReadDb2Descriptors(b, size, bare, raw) : ReadDescriptors(b, size, bare, raw);
  if (!read || !TakeFields(b, raw, bare)) return false;
  PlaceOnFirstRecord(b, size);
  return true;
}

bool GetDbfRecord(TDbfFile& b, int32_t n) {
  if (n < 1 || n > b.RecordCount) {
    SetError(kErrOutOfRange,
             "Invalid record number = " + std::to_string(n) + " (" + b.Name + ")  [GetDbfRecord]");
    return false;
  }
  b.AtEnd = b.AtBeginning = false;
  b.Scratch.resize(b.RecordLength);
  const uint8_t* kept = b.ScanChunks && b.RecordLength > 0 ? ChunkedRecord(b, n) : nullptr;
  if (kept == nullptr && KeepsRecords(b)) {
    kept = KeptRecord(b, n);
    if (kept == nullptr) kept = ReadIntoCache(b, n);
  }
  if (kept != nullptr) {
    std::memcpy(b.Scratch.data(), kept, b.RecordLength);
  } else {
    size_t done = 0;
    int code = b.File.ReadAt(RecordOffset(b, n), b.Scratch.data(), b.RecordLength, &done);
    if (code != 0 || done < b.RecordLength) {
      if (code == 0 && done == 0) b.AtEnd = true;  // nothing at that position
      // The file ends before this record: another process's append failed
      // and took its record back. The known count drops to what the file
      // holds, so that the next walk ends where the records end.
      uint64_t size = 0;
      if (code == 0 && IsShared(b.OpenMode) && b.File.GetSize(&size) == 0) {
        const int64_t held = CountFromSize(b, size);
        if (held < b.RecordCount) b.RecordCount = static_cast<int32_t>(held);
      }
      SetError(IoCode(code, kErrUnexpectedEof), "File:  " + b.Name + "  [GetDbfRecord]");
      return false;
    }
  }
  b.LastRead = n;
  b.Raw.swap(b.Scratch);
  b.RecordNumber = n;
  TranslateForReading(b, b.Raw.data());
  return true;
}

bool PutDbfRecord(TDbfFile& b, int32_t n) {
  const bool append = n > b.RecordCount;
  int64_t target = append ? int64_t{b.RecordCount} + 1 : n;
  const int64_t limit = b.Db2 ? dbf::kDb2MaxRecords : std::numeric_limits<int32_t>::max();
  if (n < 1 || target > limit) {
    SetError(kErrOutOfRange, "Invalid record number = " + std::to_string(target) + " (" + b.Name +
                                 ")  " + "[Replace/Append/PutDbfRecord]");
    return false;
  }
  const uint64_t offset = RecordOffset(b, target);
  // An appended record goes out with the end-of-file byte after it, in the
  // same write: the file ends as a flush would leave it.
  b.Scratch.resize(size_t{b.RecordLength} + 1);
  std::copy(b.Raw.begin(), b.Raw.end(), b.Scratch.begin());
  b.Scratch[b.RecordLength] = dbf::kEndOfFile;
  TranslateForWriting(b, b.Scratch.data());
  const size_t length = append ? b.Scratch.size() : b.RecordLength;
  size_t done = 0;
  NoteRecordWrite();
  int code = b.File.WriteAt(offset, b.Scratch.data(), length, &done);
  if (code != 0 || done < length) {
    // Half a record is not left behind: the table ends again after its last
    // record.
    if (append && done > 0 && b.File.Truncate(offset) == 0) {
      const uint8_t eof = dbf::kEndOfFile;
      b.File.WriteAt(offset, &eof, 1);
    }
    DropRecordCache(b);
    SetError(IoCode(code, kErrDiskWrite), "File:  " + b.Name + " [Replace/Append/PutDbfRecord]");
    return false;
  }
  KeepWritten(b, target, b.Scratch.data());
  if (append) {
    b.RecordCount = static_cast<int32_t>(target);
    b.RecordNumber = static_cast<int32_t>(target);
    b.HeaderState = hsAppended;
    if (Engine().FlushAfterWrite) return FlushDbfHeader(b);
  } else {
    if (b.HeaderState != hsAppended) b.HeaderState = hsChanged;
    if (Engine().FlushAfterWrite) return FlushFile(b.File);
  }
  return true;
}

bool PutDeleteFlag(TDbfFile& b, int32_t n) {
  if (n < 1 || n > b.RecordCount) {
    SetError(kErrOutOfRange, "Invalid record number = " + std::to_string(n) + " (" + b.Name +
                                 ")  [DeleteRec/RecallRec]");
    return false;
  }
  size_t done = 0;
  NoteRecordWrite();
  int code = b.File.WriteAt(RecordOffset(b, n), b.Raw.data(), 1, &done);
  if (code != 0 || done < 1) {
    DropRecordCache(b);
    SetError(IoCode(code, kErrDiskWrite), "File:  " + b.Name + " [DeleteRec/RecallRec]");
    return false;
  }
  if (uint8_t* kept = KeptRecord(b, n)) kept[0] = b.Raw[0];
  if (b.HeaderState != hsAppended) b.HeaderState = hsChanged;
  if (Engine().FlushAfterWrite) return FlushFile(b.File);
  return true;
}

bool ReadStoredDeleteFlag(TDbfFile& b, int32_t n, bool& deleted) {
  uint8_t flag = 0;
  size_t done = 0;
  const int code = b.File.ReadAt(RecordOffset(b, n), &flag, 1, &done);
  if (code != 0 || done < 1) {
    SetError(IoCode(code, kErrUnexpectedEof), "File:  " + b.Name + "  [ReadStoredDeleteFlag]");
    return false;
  }
  deleted = flag == dbf::kDeleted;
  return true;
}

void DropRecordCache(TDbfFile& b) {
  b.CacheFirst = b.CacheCount = 0;
  b.LastRead = 0;
  NoteRecordWrite();
}

uint64_t RecordWriteEpoch() { return UnitState().RecordWriteEpoch; }

void KeepScanChunks(TDbfFile& b, bool on) {
  b.Chunks.clear();
  b.Chunks.shrink_to_fit();
  b.ChunkCounts.clear();
  b.ChunkCounts.shrink_to_fit();
  b.ChunksEpoch = UnitState().RecordWriteEpoch;
  b.ScanChunks = on && b.RecordLength > 0 &&
                 uint64_t{static_cast<uint32_t>(std::max(b.RecordCount, 0))} * b.RecordLength <=
                     kMaxChunkedBytes;
}

bool WriteDbfHeader(TDbfFile& b) {
  int code = RewriteHeader(b);
  if (code != 0) {
    SetError(static_cast<uint16_t>(code), "File:  " + b.Name + " [WriteDbfHeader]");
    return false;
  }
  return true;
}

bool FlushDbfHeader(TDbfFile& b) {
  Engine().LastError = 0;
  int code = SaveHeader(b);
  if (code != 0) {
    SetError(static_cast<uint16_t>(code), "File:  " + b.Name + " [FlushDbfHeader]");
    return false;
  }
  return FlushFile(b.File);
}

bool CloseDbf(TDbfFile& b) {
  Engine().LastError = 0;
  int code = CloseTable(b);
  if (code != 0) {
    SetError(static_cast<uint16_t>(code), "File:  " + b.Name + " [CloseDbf(" + b.Name + ")]");
    return false;
  }
  return true;
}

bool FlushFile(zl::os::File& file) {
  int code = file.Flush();
  if (code != 0) {
    SetError(static_cast<uint16_t>(code), "Unable to flush file [FlushFile]");
    return false;
  }
  return true;
}

namespace {

constexpr const char* kBadFieldDefinition = "Invalid dBASE field definition [CreateDBF]";

// The version byte a new table is written with: the configured default
// (dBASE IV with memo when an extra version byte is set).
uint8_t RequestedVersion() {
  const TEngineState& s = Engine();
  const bool extra = s.ExtraVersion1 != 0 || s.ExtraVersion2 != 0;
  return extra ? dbf::kVersionDb4Memo : s.DbfVersionDefault;
}

// The caller's field definitions checked and made the table's fields: names
// upper-cased and trimmed, lengths fixed by type, offsets in the record.
// False (error 211) for a definition the version cannot store.
bool CheckedFields(const std::vector<TFieldDescriptor>& fields, uint8_t requested,
                   std::vector<TFieldDescriptor>& defs, uint32_t& recordLength) {
  if (fields.empty() || fields.size() > dbf::kMaxFields) {
    SetError(kErrInvalidFieldType, kBadFieldDefinition);
    return false;
  }
  const bool bgpAllowed = requested == dbf::kVersionDb4Memo || requested == dbf::kVersionLevel7Memo;
  recordLength = 1;
  for (const TFieldDescriptor& in : fields) {
    TFieldDescriptor f;
    f.Type = CharUpper(in.Type);
    f.Name = UpperCase(AllTrim(in.Name));
    if (f.Type == 'F' && requested == dbf::kVersionDb3Memo) f.Type = 'N';
    const bool allowed =
        std::string_view("CDFLMN").find(f.Type) != std::string_view::npos ||
        (bgpAllowed && std::string_view("BGP").find(f.Type) != std::string_view::npos);
    if (!allowed || f.Type == 0 || f.Name.empty() || f.Name.size() > dbf::kMaxFieldName) {
      SetError(kErrInvalidFieldType, kBadFieldDefinition);
      return false;
    }
    switch (f.Type) {
      case 'C':
      case 'F':
      case 'N':
        if (in.Length == 0) {
          SetError(kErrInvalidFieldType, kBadFieldDefinition);
          return false;
        }
        f.Length = in.Length;
        break;
      case 'D':
        f.Length = dbf::kDateFieldWidth;
        break;
      case 'L':
        f.Length = 1;
        break;
      default:
        f.Length = dbf::kMemoFieldWidth;
        break;
    }
    f.Decimals = (f.Type == 'N' || f.Type == 'F') ? in.Decimals : 0;
    f.Offset = static_cast<uint16_t>(recordLength);
    recordLength += f.Length;
    defs.push_back(std::move(f));
  }
  return true;
}

// The version byte of the new table: the requested one when it has memo
// fields, else the same form without memo (or the extra version bytes).
uint8_t NewTableVersion(uint8_t requested, bool hasMemo) {
  const TEngineState& s = Engine();
  const bool extra = s.ExtraVersion1 != 0 || s.ExtraVersion2 != 0;
  if (extra) return hasMemo ? s.ExtraVersion2 : s.ExtraVersion1;
  if (hasMemo) return requested;
  return requested == dbf::kVersionLevel7Memo ? dbf::kVersionLevel7 : dbf::kVersionDb3;
}

// The whole header of an empty table: prolog, one descriptor a field, the
// 0x0D that ends them.
std::vector<uint8_t> NewTableHeader(const std::vector<TFieldDescriptor>& defs, uint8_t version,
                                    bool level7, uint32_t recordLength) {
  const size_t descSize = level7 ? dbf::kLevel7DescriptorSize : dbf::kDescriptorSize;
  const size_t descStart = level7 ? dbf::kLevel7DescriptorStart : dbf::kDescriptorStart;
  const size_t headerLength = descStart + defs.size() * descSize + 1;
  std::vector<uint8_t> header(headerLength, 0);
  header[headerLength - 1] = dbf::kHeaderEnd;
  PutLE16(&header[dbf::kHeaderLength], static_cast<uint16_t>(headerLength));
  PutLE16(&header[dbf::kRecordLength], static_cast<uint16_t>(recordLength));
  if (level7)
    std::memcpy(&header[dbf::kPrologSize], dbf::kLevel7Signature, sizeof dbf::kLevel7Signature - 1);
  header[dbf::kVersion] = version;
  for (size_t i = 0; i < defs.size(); ++i) {
    uint8_t* d = &header[descStart + i * descSize];
    std::memcpy(d, defs[i].Name.data(), defs[i].Name.size());
    d[level7 ? dbf::kL7DescType : dbf::kDescType] = static_cast<uint8_t>(defs[i].Type);
    d[level7 ? dbf::kL7DescLength : dbf::kDescLength] = defs[i].Length;
    d[level7 ? dbf::kL7DescDecimals : dbf::kDescDecimals] = defs[i].Decimals;
  }
  return header;
}

// Creates the file (it must not exist) and writes the header; on failure
// nothing is left behind.
bool WriteNewTableFile(TDbfFile& b, const std::vector<uint8_t>& header) {
  b.OpenMode = zl::os::kModeReadWriteExclusive;
  int code = b.File.Create(b.Name, zl::os::kModeReadWriteExclusive);
  size_t done = 0;
  if (code == 0) {
    code = b.File.WriteAt(0, header.data(), header.size(), &done);
    if (code == 0 && done < header.size()) code = kErrDiskWrite;
  }
  if (code != 0) {
    if (b.File.IsOpen()) {
      b.File.Close();
      zl::os::DeleteFile(b.Name);
    }
    SetError(static_cast<uint16_t>(code), "Error writing " + b.Name + ". [CreateDbf]");
    return false;
  }
  return true;
}

}  // namespace

bool CreateDBF(TDbfFile& b, std::string_view tableName,
               const std::vector<TFieldDescriptor>& fields) {
  const TEngineState& s = Engine();
  const uint8_t requested = RequestedVersion();
  const bool level7 = requested == dbf::kVersionLevel7Memo;
  std::vector<TFieldDescriptor> defs;
  uint32_t recordLength = 1;
  if (!CheckedFields(fields, requested, defs, recordLength)) return false;
  const bool hasMemo =
      std::any_of(defs.begin(), defs.end(), [](const auto& f) { return IsMemoType(f.Type); });
  const uint8_t version = NewTableVersion(requested, hasMemo);
  const std::vector<uint8_t> header = NewTableHeader(defs, version, level7, recordLength);

  b.Name = DefaultExtension(AllTrim(tableName), "DBF");
  if (!WriteNewTableFile(b, header)) return false;
  // The table as written, closed at once: closing writes the header again
  // with today's date.
  std::copy(header.begin(), header.begin() + dbf::kPrologSize, b.Header.begin());
  b.Version = version;
  b.Db2 = false;
  b.Level7 = level7;
  b.HasMemo = hasMemo;
  b.HeaderLength = static_cast<uint16_t>(header.size());
  b.RecordLength = static_cast<uint16_t>(recordLength);
  b.FieldCount = static_cast<uint8_t>(defs.size());
  b.Fields = std::move(defs);
  b.RecordCount = 0;
  b.RecordNumber = 0;
  b.HeaderState = hsAppended;
  const int code = CloseTable(b);
  if (code != 0) {
    zl::os::DeleteFile(b.Name);
    SetError(static_cast<uint16_t>(code), "Error writing " + b.Name + ". [CreateDbf]");
    return false;
  }
  if (hasMemo && MemoDriver().CreateMemofile != nullptr) {
    const std::string memoName = ForceExtension(b.Name, MemoExtension(s.DbfVersionDefault));
    Engine().LastError = 0;
    MemoDriver().CreateMemofile(memoName, s.DbfVersionDefault, s.MemoBlockSize, "CreateDBF");
    return Engine().LastError == 0;
  }
  return true;
}

size_t NativeFieldWidth(const TFieldDescriptor& f) {
  switch (f.Type) {
    case 'C':
      return size_t{f.Length} + 1;
    case 'D':
      return 11;
    case 'N':
    case 'F':
      return f.Decimals > 0 ? 8 : 4;
    case 'L':
      return 1;
    default:
      return 4;
  }
}

std::vector<size_t> NativeFieldOffsets(const TDbfFile& b) {
  std::vector<size_t> offsets;
  offsets.reserve(b.Fields.size());
  size_t at = 1;
  for (const TFieldDescriptor& f : b.Fields) {
    offsets.push_back(at);
    at += NativeFieldWidth(f);
  }
  return offsets;
}

size_t NativeRecordSize(const TDbfFile& b) {
  size_t size = 1;
  for (const TFieldDescriptor& f : b.Fields) size += NativeFieldWidth(f) + RememberedSize(f);
  return size;
}

uint32_t StoredMemoBlock(std::string_view raw) {
  const std::string_view t = TrimBlanks(raw);
  size_t i = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return 0;
  uint64_t block = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return 0;
    block = block * 10 + static_cast<uint64_t>(t[i] - '0');
    if (block > 0xFFFFFFFFull) return 0;
  }
  return static_cast<uint32_t>(block);
}

void RawFieldToNative(const TFieldDescriptor& f, const uint8_t* raw, uint8_t* out) {
  const std::string_view text(reinterpret_cast<const char*>(raw + f.Offset), f.Length);
  switch (f.Type) {
    case 'C':
      out[0] = f.Length;
      std::memcpy(out + 1, text.data(), f.Length);
      break;
    case 'D': {
      std::string date = StoredToDate(text).substr(0, 10);
      std::memset(out, 0, 11);
      out[0] = static_cast<uint8_t>(date.size());
      std::memcpy(out + 1, date.data(), date.size());
      break;
    }
    case 'N':
    case 'F':
      if (f.Decimals > 0)
        PutLEDouble(out, StoredDouble(text));
      else
        PutLE32(out, static_cast<uint32_t>(StoredInt(text)));
      break;
    case 'L': {
      const char c = text.empty() ? ' ' : text[0];
      out[0] = (c == 'T' || c == 'Y' || c == 't' || c == 'y') ? 1 : 0;
      break;
    }
    default:
      PutLE32(out, StoredMemoBlock(text));
      break;
  }
}

void RawToNative(const TDbfFile& b, uint8_t* native) {
  const uint8_t* raw = b.Raw.data();
  native[0] = raw[0] == dbf::kDeleted ? 1 : 0;
  size_t at = 1;
  size_t remembered = at;
  for (const TFieldDescriptor& f : b.Fields) remembered += NativeFieldWidth(f);
  for (const TFieldDescriptor& f : b.Fields) {
    RawFieldToNative(f, raw, native + at);
    if (IsNumeric(f)) {
      native[remembered] = 1;
      std::memcpy(native + remembered + 1, raw + f.Offset, f.Length);
      remembered += RememberedSize(f);
    }
    at += NativeFieldWidth(f);
  }
}

void NativeToRaw(TDbfFile& b, const uint8_t* native) {
  uint8_t* raw = b.Raw.data();
  raw[0] = native[0] != 0 ? dbf::kDeleted : dbf::kPresent;
  size_t at = 1;
  size_t remembered = at;
  for (const TFieldDescriptor& f : b.Fields) remembered += NativeFieldWidth(f);
  for (const TFieldDescriptor& f : b.Fields) {
    const uint8_t* in = native + at;
    uint8_t* out = raw + f.Offset;
    switch (f.Type) {
      case 'C':
        PutText(out, f.Length,
                std::string_view(reinterpret_cast<const char*>(in + 1),
                                 std::min<size_t>(in[0], f.Length)));
        break;
      case 'D': {
        const std::string date(reinterpret_cast<const char*>(in + 1), std::min<size_t>(in[0], 10));
        PutText(out, f.Length, IsBlankDateText(date) ? std::string(8, ' ') : DateToStored(date));
        break;
      }
      case 'N':
      case 'F': {
        // An unchanged value keeps the text it was read from.
        const uint8_t* mem = native + remembered;
        const std::string_view stored(reinterpret_cast<const char*>(mem + 1), f.Length);
        bool unchanged = false;
        if (mem[0] == 1) {
          if (f.Decimals > 0) {
            const double v = GetLEDouble(in);
            unchanged = v == StoredDouble(stored);
          } else {
            unchanged = static_cast<int32_t>(GetLE32(in)) == StoredInt(stored);
          }
        }
        if (unchanged)
          std::memcpy(out, stored.data(), f.Length);
        else
          PutNumber(f, in, out);
        remembered += RememberedSize(f);
        break;
      }
      case 'L':
        PutText(out, f.Length, in[0] != 0 ? "T" : "F");
        break;
      default: {
        // A negative memo block number (as blob access gives for 0x83
        // tables) stands for the same block: only its absolute value is
        // stored.
        const int64_t memoBlock = static_cast<int32_t>(GetLE32(in));
        std::string text = StrInt(memoBlock < 0 ? -memoBlock : memoBlock, f.Length);
        if (text.size() > f.Length) text.assign(f.Length, '*');
        PutText(out, f.Length, text);
        break;
      }
    }
    at += NativeFieldWidth(f);
  }
}

}  // namespace zl::storage
