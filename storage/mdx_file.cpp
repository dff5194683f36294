// The MDX index file format: header, tag table, tag headers, nodes, the
// open-time checks and the tree checker.
#include "storage/mdx_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <set>

#include "storage/bytes.h"
#include "storage/drivers.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"

namespace zl::storage {

namespace {

// Text of a NUL-ended field of at most `size` bytes.
std::string FieldText(const uint8_t* p, size_t size) {
  // memchr looks for the first NUL only inside the field, so a field with no NUL yields all `size`
  // bytes. For example, "ABC\0\0" with size 5 gives "ABC".
  const void* end = std::memchr(p, 0, size);
  size_t n = end != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(end) - p) : size;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Copies a text into a NUL-ended field of `size` bytes (cut to size - 1).
void PutFieldText(uint8_t* p, size_t size, std::string_view text) {
  // The whole field is zeroed first, so the bytes after the text are NUL. At most size - 1 bytes
  // are copied, so the last byte always stays NUL. For example, a 15-character text in an 11-byte
  // field keeps 10 characters.
  std::memset(p, 0, size);
  std::memcpy(p, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

// ---- Records ----

TIndexTag::~TIndexTag() {
  // The key and FOR expressions are released only through the parser driver's Free. When the
  // driver has no Free, nothing is released here.
  TParserDriver& parser = ParserDriver();
  if (parser.Free != nullptr) {
    parser.Free(KeyExpression);
    parser.Free(ForExpression);
  }
}

// The first two bytes of EmptyNode hold 0xFFFF, little-endian.
TIndexArea::TIndexArea() { PutLE16(EmptyNode.data(), 0xFFFF); }

// ---- Node copies ----

void TNodeCache::SetEnabled(bool enabled, bool watched) {
  // Clear runs before the flags change, so copies kept before a disable are never found after a
  // later enable. Watching is on only while copying is enabled.
  Clear();
  enabled_ = enabled;
  watched_ = enabled && watched;
  if (!enabled) {
    slots_ = {};
    where_ = {};
    free_ = {};
  }
}

// SlotOf gives a 1-based slot number, with 0 meaning no copy. Marking the slot Recent spares it on
// the clock hand's next pass. The pointer is into the slot itself, so a later Keep that reuses the
// slot changes what it points at.
const uint8_t* TNodeCache::Find(int32_t page) {
  const uint32_t at = SlotOf(page);
  if (at == 0) return nullptr;
  Slot& slot = slots_[at - 1];
  slot.Recent = true;
  return slot.Node.data();
}

void TNodeCache::Keep(int32_t page, const uint8_t* node) {
  // Nothing is kept while disabled or for a negative page.
  if (!enabled_ || page < 0) return;
  // In a damaged file a node overlaps the pages next to its own: their
  // copies no longer hold what the file holds.
  Drop(page - 1);
  Drop(page + 1);
  // Slots are chosen in this order: a freed slot first, then a new slot while fewer than
  // kNodeCacheNodes exist, and only then the clock replaces one.
  uint32_t at = SlotOf(page);
  if (at == 0) {
    if (!free_.empty()) {
      at = free_.back() + 1;
      free_.pop_back();
    } else if (slots_.size() < kNodeCacheNodes) {
      slots_.emplace_back();
      at = static_cast<uint32_t>(slots_.size());
    } else {
      // The first slot the clock hand finds unused since it last passed.
      while (slots_[hand_].Recent) {
        slots_[hand_].Recent = false;
        hand_ = (hand_ + 1) % slots_.size();
      }
      at = static_cast<uint32_t>(hand_) + 1;
      hand_ = (hand_ + 1) % slots_.size();
      // The replaced page loses its entry. kept_ drops here and rises again below, so a
      // replacement leaves the count unchanged.
      where_[static_cast<size_t>(slots_[at - 1].Page)] = 0;
      --kept_;
    }
    // where_ is indexed directly by page number, with 0 meaning no copy. For example, page 40 with
    // where_ of size 10 grows it to 41 entries.
    if (static_cast<size_t>(page) >= where_.size()) where_.resize(static_cast<size_t>(page) + 1, 0);
    where_[static_cast<size_t>(page)] = at;
    ++kept_;
  }
  // A page that already had a copy is overwritten in its own slot.
  Slot& slot = slots_[at - 1];
  slot.Page = page;
  slot.Recent = true;
  // Exactly kNodeSize bytes are copied, so `node` must hold a whole node.
  std::memcpy(slot.Node.data(), node, mdx::kNodeSize);
}

void TNodeCache::Forget(uint64_t offset, uint64_t size) {
  // Nothing needs to be dropped when no copies exist or the range is empty.
  if (kept_ == 0 || size == 0) return;
  // The nodes from the one before the first byte's page up to the one at
  // the last byte's page, among the pages that have copies.
  const uint64_t first = offset / mdx::kPageSize == 0 ? 0 : offset / mdx::kPageSize - 1;
  // Pages past the end of where_ have no copies, so the loop stops there.
  const uint64_t last = std::min<uint64_t>((offset + size - 1) / mdx::kPageSize, where_.size());
  for (uint64_t page = first; page <= last; ++page) Drop(static_cast<int32_t>(page));
}

// The hand is reset too, because it indexes slots_, which is now empty.
void TNodeCache::Clear() {
  slots_.clear();
  where_.clear();
  kept_ = 0;
  free_.clear();
  hand_ = 0;
}

// The slot's bytes stay, but where_ no longer points at it, and the slot goes onto free_ for the
// next Keep.
void TNodeCache::Drop(int32_t page) {
  const uint32_t at = SlotOf(page);
  if (at == 0) return;
  free_.push_back(at - 1);
  where_[static_cast<size_t>(page)] = 0;
  --kept_;
}

// ---- Errors ----

void IndexError(uint16_t code, const std::string& context) {
  // The error is always recorded. It is raised, with the code's text and the context on separate
  // lines, only while the engine's ErrorsOn is off.
  SetError(code, context);
  if (!Engine().ErrorsOn) RaiseEngineError(ErrorText(code) + "\r\n" + context);
}

// ---- File header and tag table ----

void FillMdxHeader(uint8_t* header, std::string_view fileName) {
  // The header starts zeroed, so every field not set below is 0. tm_year counts years since 1900
  // and tm_mon counts from 0, hence the + 1.
  std::memset(header, 0, mdx::kHeaderSize);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const uint8_t date[mdx::kDateSize] = {static_cast<uint8_t>(local.tm_year),
                                        static_cast<uint8_t>(local.tm_mon + 1),
                                        static_cast<uint8_t>(local.tm_mday)};
  header[mdx::kSignature] = mdx::kSignatureValue;
  std::memcpy(header + mdx::kCreated, date, mdx::kDateSize);
  // Only the name part of the path is stored, cut to the field's size.
  PutFieldText(header + mdx::kFileName, mdx::kFileNameSize, FSplit(fileName).name);
  PutLE16(header + mdx::kHeaderPagesPerNode, mdx::kPagesPerNode);
  PutLE16(header + mdx::kHeaderNodeSize, static_cast<uint16_t>(mdx::kNodeSize));
  header[mdx::kProductionFlag] = 1;
  header[mdx::kTagSlots] = mdx::kTagSlotsValue;
  PutLE16(header + mdx::kTagEntryLength, static_cast<uint16_t>(mdx::kTagEntrySize));
  std::memcpy(header + mdx::kCreatedCopy, date, mdx::kDateSize);
}

// An existing file is opened and its header read unchecked. A missing file is created with a fresh
// header. On any failure the file is closed, Header is emptied and the error is recorded without
// raising.
bool CreateMdxHeader(TIndexFile& index, const std::string& fileName, int mode,
                     const std::string& operation) {
  if (Engine().FreeMemory < static_cast<int64_t>(mdx::kHeaderSize)) {
    SetError(kErrNoMemory, " to allocate index header buffer [" + operation + "]");
    return false;
  }
  index.Header.assign(mdx::kHeaderSize, 0);
  index.HeaderChanged = false;
  index.Name = fileName;
  index.Nodes.SetEnabled(false);
  const std::string context = "Index file: " + fileName + " [" + operation + "]";
  if (FileExists(fileName)) {
    int code = index.File.Open(fileName, mode);
    size_t done = 0;
    if (code == 0) code = index.File.ReadAt(0, index.Header.data(), mdx::kHeaderSize, &done);
    // A file shorter than a header counts as a corrupt index.
    if (code == 0 && done < mdx::kHeaderSize) code = kErrCorruptIndex;
    if (code != 0) {
      index.File.Close();
      index.Header.clear();
      SetError(static_cast<uint16_t>(code), context);
      return false;
    }
    return true;
  }
  FillMdxHeader(index.Header.data(), fileName);
  int code = index.File.Create(fileName, mode);
  if (code == 0) code = index.File.WriteAt(0, index.Header.data(), mdx::kHeaderSize);
  if (code != 0) {
    index.File.Close();
    index.Header.clear();
    // The file just created is removed, so a failed create leaves no partial index behind.
    zl::os::DeleteFile(fileName);
    SetError(static_cast<uint16_t>(code), context);
    return false;
  }
  return true;
}

bool WriteMdxHeader(TIndexFile& index) {
  // An unchanged header, or one emptied after a failed open, is not written.
  if (!index.HeaderChanged || index.Header.size() != mdx::kHeaderSize) return true;
  int code = index.File.WriteAt(0, index.Header.data(), mdx::kHeaderSize);
  // Copies overlapping the header are dropped even when the write fails, since the bytes on disk
  // are then unknown.
  index.Nodes.Forget(0, mdx::kHeaderSize);
  if (code != 0) {
    SetError(static_cast<uint16_t>(code),
             "Error writing index header: " + index.Name + " [WriteMdxHeader]");
    return false;
  }
  // The flag is cleared only after a good write, so a later call tries again.
  index.HeaderChanged = false;
  return true;
}

// The count is a single byte (0 to 255). Callers clamp it to kMaxTags before indexing.
int TagCount(const uint8_t* header) { return header[mdx::kTagCount]; }

std::string TagEntryName(const uint8_t* header, int i) {
  return FieldText(header + TagEntryOffset(i) + mdx::kEntryName, mdx::kEntryNameSize);
}

int32_t TagHeaderPage(const uint8_t* header, int i) {
  return static_cast<int32_t>(GetLE32(header + TagEntryOffset(i) + mdx::kEntryHeaderPage));
}

std::string StoredTagName(std::string_view name) {
  std::string text = AllTrim(name);
  if (text.size() > mdx::kMaxTagName) text.resize(mdx::kMaxTagName);
  return UpperCase(text);
}

// A linear search that compares against names in stored form, so callers pass StoredTagName
// output. It returns the 1-based entry number, or 0 when no entry matches.
int FindTagEntry(const uint8_t* header, std::string_view storedName) {
  const int count = std::min(TagCount(header), mdx::kMaxTags);
  for (int i = 1; i <= count; ++i) {
    if (TagEntryName(header, i) == storedName) return i;
  }
  return 0;
}

// This returns false only for a new name when the table is full. For example, with count 3,
// replacing entry 1 copies entry 3 into slot 1, clears slot 3, and writes the new entry as number
// 3.
bool AddTagEntry(uint8_t* header, int32_t headerPage, std::string_view storedName, char keyType) {
  int count = std::min(TagCount(header), mdx::kMaxTags);
  const int existing = FindTagEntry(header, storedName);
  if (existing == 0 && count >= mdx::kMaxTags) return false;
  if (existing != 0) {
    // The last entry takes the place of the one replaced.
    if (existing != count) {
      std::memcpy(header + TagEntryOffset(existing), header + TagEntryOffset(count),
                  mdx::kTagEntrySize);
    }
    std::memset(header + TagEntryOffset(count), 0, mdx::kTagEntrySize);
    --count;
  }
  ++count;
  header[mdx::kTagCount] = static_cast<uint8_t>(count);
  uint8_t* entry = header + TagEntryOffset(count);
  // The entry is cleared so no stale tree links survive until RebuildNameTree sets them.
  std::memset(entry, 0, mdx::kTagEntrySize);
  PutLE32(entry + mdx::kEntryHeaderPage, static_cast<uint32_t>(headerPage));
  PutFieldText(entry + mdx::kEntryName, mdx::kEntryNameSize, storedName);
  entry[mdx::kEntryMarker] = mdx::kEntryMarkerValue;
  entry[mdx::kEntryKeyType] = static_cast<uint8_t>(keyType);
  // The links depend on every name, so the tree is built again from scratch.
  RebuildNameTree(header);
  return true;
}

// Entries form a binary tree ordered by the raw name field. Entry 0's right link names the root
// (entry 1), and Back names the parent. For example, names B, A, C at entries 1, 2, 3 give A as
// the left child of 1 and C as its right.
void RebuildNameTree(uint8_t* header) {
  const int count = std::min(TagCount(header), mdx::kMaxTags);
  // With no entries, the old links are left untouched.
  if (count < 1) return;
  for (int i = 0; i <= mdx::kMaxTags; ++i) {
    uint8_t* entry = header + TagEntryOffset(i);
    entry[mdx::kEntryLeft] = entry[mdx::kEntryRight] = entry[mdx::kEntryBack] = 0;
  }
  header[TagEntryOffset(0) + mdx::kEntryRight] = 1;
  for (int k = 2; k <= count; ++k) {
    const uint8_t* name = header + TagEntryOffset(k) + mdx::kEntryName;
    int node = 1;
    for (;;) {
      uint8_t* at = header + TagEntryOffset(node);
      // The whole field is compared, including the NUL padding PutFieldText leaves, and equal
      // names go right.
      const bool right = std::memcmp(name, at + mdx::kEntryName, mdx::kEntryNameSize) >= 0;
      uint8_t& child = at[right ? mdx::kEntryRight : mdx::kEntryLeft];
      if (child == 0) {
        child = static_cast<uint8_t>(k);
        header[TagEntryOffset(k) + mdx::kEntryBack] = static_cast<uint8_t>(node);
        break;
      }
      node = child;
    }
  }
}

// ---- Tag headers ----

void SetKeyLayout(uint8_t* tagHeader, char keyType, int keyLength) {
  // Item length and keys per node come from the key length, and the date flag is 1 only for 'D'.
  // These are the same values CheckTagHeader and TreeChecker::CheckHeader require.
  const int item = mdx::ItemLength(keyLength);
  tagHeader[mdx::kTagKeyType] = static_cast<uint8_t>(keyType);
  PutLE16(tagHeader + mdx::kTagKeyLength, static_cast<uint16_t>(keyLength));
  PutLE16(tagHeader + mdx::kTagItemLength, static_cast<uint16_t>(item));
  PutLE16(tagHeader + mdx::kTagMaxKeys, static_cast<uint16_t>(mdx::MaxKeys(item)));
  PutLE16(tagHeader + mdx::kTagDateFlag, keyType == 'D' ? 1 : 0);
}

std::string TagKeyExpression(const uint8_t* tagHeader) {
  return FieldText(tagHeader + mdx::kTagKeyExpression, mdx::kExpressionSize);
}

std::string TagForExpression(const uint8_t* tagHeader) {
  return FieldText(tagHeader + mdx::kTagForExpression, mdx::kExpressionSize);
}

// Only the first kTagHeaderKept bytes of the tag's header page are read.
bool ReadTagHeader(TIndexFile& index, int tag, uint8_t* tagHeader) {
  return ReadPage(index.File, TagHeaderPage(index.Header.data(), tag), tagHeader,
                  mdx::kTagHeaderKept);
}

// ---- Nodes ----

bool ReadPage(zl::os::File& file, int32_t page, uint8_t* buffer, size_t size) {
  // Page 0 and negative pages are refused, so the file header is never read as a node.
  if (page <= 0) return false;
  size_t done = 0;
  int code = file.ReadAt(static_cast<uint64_t>(page) * mdx::kPageSize, buffer, size, &done);
  // A short read fails just like an error code.
  return code == 0 && done == size;
}

int32_t AppendPage(zl::os::File& file) {
  uint64_t size = 0;
  if (file.GetSize(&size) != 0) return -1;
  // A file that does not end on a whole node gets its next node after the
  // partial one, never over it.
  const uint64_t blocks = (size + mdx::kNodeSize - 1) / mdx::kNodeSize;
  // For example, a file 3.5 nodes long gives blocks = 4, and the new node starts at page 4 *
  // kPagesPerNode.
  return static_cast<int32_t>(blocks * mdx::kPagesPerNode);
}

// ---- Listing ----

bool MdxTagListing(TIndexFile& index, std::vector<std::string>& lines) {
  // Each tag gives two lines: "NAME,descending,unique,key" with T or F flags, then its FOR
  // expression, which may be empty. An unreadable tag header stops the listing, keeping the lines
  // already added.
  const int count = std::min(TagCount(index.Header.data()), mdx::kMaxTags);
  std::array<uint8_t, mdx::kTagHeaderKept> tag{};
  for (int i = 1; i <= count; ++i) {
    if (!ReadTagHeader(index, i, tag.data())) return false;
    const uint8_t options = tag[mdx::kTagOptions];
    lines.push_back(TagEntryName(index.Header.data(), i) +
                    ((options & mdx::kOptionDescending) != 0 ? ",T," : ",F,") +
                    ((options & mdx::kOptionUnique) != 0 ? "T," : "F,") +
                    TagKeyExpression(tag.data()));
    lines.push_back(TagForExpression(tag.data()));
  }
  return true;
}

// ---- Opening ----

namespace {

// Characters that the expression lexer collects into one name or number.
bool JoinsWord(char c) {
  // The cast keeps bytes above 127 valid for isalnum.
  const unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) != 0 || c == '.' || c == '_';
}

}  // namespace

// Outside literals, blanks are dropped and letters upper-cased; both quote kinds become a double
// quote, and literal text is kept as is. For example, "upper( name ) + 'ab'" becomes
// UPPER(NAME)+"ab". An unclosed literal runs to the end.
std::string NormalizeExpression(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char quote = 0;      // the quote that opened the current literal
  bool blank = false;  // blanks were dropped since the last character
  for (char c : text) {
    if (quote != 0) {
      // Only the quote that opened the literal closes it, so the other quote kind stays inside as
      // text.
      if (c == quote) {
        out += '"';
        quote = 0;
      } else {
        out += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    // One blank stays where dropping it would join two words into one
    // (".NOT. DELETED()" must not become the name ".NOT.DELETED").
    if (blank && !out.empty() && JoinsWord(out.back()) && JoinsWord(c)) out += ' ';
    blank = false;
    if (c == '"' || c == '\'') {
      out += '"';
      quote = c;
    } else {
      out += CharUpper(c);
    }
  }
  return out;
}

// Only the file and its header are checked here; tags are checked elsewhere. Errors go through
// IndexError, so a failure may raise. Size and read failures use code 222, and an open failure
// keeps its own code.
bool OpenMdxFile(TIndexFile& index, const std::string& fileName, int mode) {
  const std::string context = "Unable to open index: " + fileName + " [OpenIndex/Set_Index_To]";
  index.Name = fileName;
  index.HeaderChanged = false;
  index.Nodes.SetEnabled(false);
  auto fail = [&](uint16_t code) {
    index.File.Close();
    index.Header.clear();
    IndexError(code, context);
    return false;
  };
  int code = index.File.Open(fileName, mode);
  if (code != 0) return fail(static_cast<uint16_t>(code));
  uint64_t size = 0;
  // A file whose size cannot be read, or that is below kMinOpenSize, is refused before the header
  // is read.
  if (index.File.GetSize(&size) != 0 || size < mdx::kMinOpenSize) return fail(222);
  index.Header.assign(mdx::kHeaderSize, 0);
  size_t done = 0;
  code = index.File.ReadAt(0, index.Header.data(), mdx::kHeaderSize, &done);
  if (code != 0 || done < mdx::kHeaderSize) return fail(222);
  return true;
}

std::string CorruptIndexText(const std::string& fileName) {
  return "Invalid dBASE key expression or corrupted index file " + fileName;
}

// This returns an empty string when the layout is usable, or else text naming the first bad field.
// For example, type 'C' with key length 0 sets expected to -1, giving "key length 0".
std::string CheckTagHeader(const uint8_t* tagHeader, char keyType, uint64_t fileSize) {
  const int keyLength = GetLE16(tagHeader + mdx::kTagKeyLength);
  const int itemLength = GetLE16(tagHeader + mdx::kTagItemLength);
  const int maxKeys = GetLE16(tagHeader + mdx::kTagMaxKeys);
  const uint32_t root = GetLE32(tagHeader + mdx::kTagRoot);
  const uint32_t freePage = GetLE32(tagHeader + mdx::kTagFreePage);
  int expected = 0;
  switch (keyType) {
    case 'C':
      expected = keyLength >= 1 && keyLength <= mdx::kMaxKeyLength ? keyLength : -1;
      break;
    case 'N':
    case 'F':
      expected = mdx::kNumericKeyLength;
      break;
    case 'D':
      expected = mdx::kDateKeyLength;
      break;
    default:
      return "key type " + std::string(1, keyType) + " unknown";
  }
  if (keyLength != expected) return "key length " + std::to_string(keyLength);
  if (itemLength != mdx::ItemLength(keyLength)) return "item length " + std::to_string(itemLength);
  if (maxKeys < 1 || maxKeys > mdx::MaxKeys(itemLength))
    return "keys per node " + std::to_string(maxKeys);
  // A page number names a whole node (two pages) that lies after the file
  // header and inside the file.
  const uint64_t pages = fileSize / mdx::kPageSize;
  auto inside = [&](uint32_t page) {
    return page >= static_cast<uint32_t>(mdx::kFirstNodePage) && page + uint64_t{2} <= pages;
  };
  if (!inside(root)) return "root page " + std::to_string(root);
  // A free page of 0 means there is no free list.
  if (freePage != 0 && !inside(freePage)) return "free page " + std::to_string(freePage);
  return {};
}

// ---- Checking a tag's tree ----

namespace {

// Walks a tag's tree depth first and checks it.
class TreeChecker {
 public:
  TreeChecker(zl::os::File& file, const uint8_t* tagHeader, TKeyCompare compare,
              int32_t recordCount, bool byRecord, TTreeCheck& result)
      : file_(file),
        header_(tagHeader),
        compare_(compare),
        recordCount_(recordCount),
        byRecord_(byRecord),
        result_(result) {
    // The key type is taken from the tag header itself.
    keyType_ = static_cast<char>(tagHeader[mdx::kTagKeyType]);
    keyLength_ = GetLE16(tagHeader + mdx::kTagKeyLength);
    itemLength_ = GetLE16(tagHeader + mdx::kTagItemLength);
    maxKeys_ = GetLE16(tagHeader + mdx::kTagMaxKeys);
    options_ = tagHeader[mdx::kTagOptions];
    unique_ = tagHeader[mdx::kTagUnique] != 0;
    dateFlag_ = GetLE16(tagHeader + mdx::kTagDateFlag);
    root_ = static_cast<int32_t>(GetLE32(tagHeader + mdx::kTagRoot));
  }

  // The size must be known before CheckHeader. If it cannot be read, it stays 0 and the root check
  // fails.
  void Run() {
    file_.GetSize(&fileSize_);
    if (!CheckHeader()) return;
    pages_ = static_cast<int64_t>(fileSize_ / mdx::kPageSize);
    Bounds bounds;
    // The root counts as depth 1.
    Visit(root_, 1, bounds);
  }

 private:
  // Smallest and largest key of a subtree (empty when it holds none).
  struct Bounds {
    std::vector<uint8_t> min;
    std::vector<uint8_t> max;
  };

  // Only the first failure's text is kept. Returning false lets callers write return Fail(...).
  bool Fail(const std::string& text) {
    if (result_.Error.empty()) result_.Error = text;
    return false;
  }

  bool CheckHeader() {
    const std::string layout = CheckTagHeader(header_, keyType_, fileSize_);
    if (!layout.empty()) return Fail(layout);
    // Beyond what a reader needs: the fields exactly as this engine writes
    // them.
    if (maxKeys_ != mdx::MaxKeys(itemLength_))
      return Fail("keys per node " + std::to_string(maxKeys_));
    // The flag must be exactly 1 for date keys and 0 otherwise, as SetKeyLayout writes it.
    if (dateFlag_ != (keyType_ == 'D' ? 1 : 0)) return Fail("date flag");
    if ((options_ & mdx::kOptionAlways) == 0) return Fail("option bits");
    if (unique_ != ((options_ & mdx::kOptionUnique) != 0)) return Fail("unique flag");
    return true;
  }

  std::string At(int32_t page) { return " (page " + std::to_string(page) + ")"; }

  bool Visit(int32_t page, int depth, Bounds& bounds) {
    // Nodes start on positive, even pages, and the whole node must lie inside the file. For
    // example, with pages_ 10, page 8 passes and page 10 fails.
    if (page <= 0 || page % 2 != 0 || page + 2 > pages_) return Fail("page out of file" + At(page));
    // A page seen twice means a cycle or a shared child. Refusing it also makes the recursion end.
    if (!visited_.insert(page).second) return Fail("page reached twice" + At(page));
    std::array<uint8_t, mdx::kNodeSize> node{};
    if (!ReadPage(file_, page, node.data(), node.size())) return Fail("unreadable" + At(page));
    ++result_.Nodes;
    result_.MaxDepth = std::max(result_.MaxDepth, depth);
    const int n = NodeKeyCount(node.data());
    if (n < 0 || n > maxKeys_) return Fail("key count " + std::to_string(n) + At(page));
    if (NodeIsLeaf(node.data(), itemLength_)) return VisitLeaf(node.data(), n, page, bounds);
    // An inner node with n keys has n + 1 children. Separator i must be at least child i's largest
    // key and at most child i+1's smallest key. For example, separator "M" over a child whose
    // largest key is "N" fails.
    for (int i = 0; i <= n; ++i) {
      Bounds child;
      if (!Visit(NodeNumber(node.data(), i, itemLength_), depth + 1, child)) return false;
      // An empty subtree gives no bounds, so it is checked against neither separator.
      if (child.max.empty()) continue;
      if (i < n) {
        const uint8_t* sep = NodeEntry(node.data(), i, itemLength_) + mdx::kEntryKey;
        if (compare_(child.max.data(), sep, keyLength_) > 0)
          return Fail("separator " + std::to_string(i) + " below its subtree" + At(page));
      }
      if (i > 0) {
        const uint8_t* sep = NodeEntry(node.data(), i - 1, itemLength_) + mdx::kEntryKey;
        if (compare_(child.min.data(), sep, keyLength_) < 0)
          return Fail("separator " + std::to_string(i - 1) + " above the next subtree" + At(page));
      }
      // Children are visited left to right, so the node's minimum comes from its first non-empty
      // child and its maximum from its last.
      if (bounds.min.empty()) bounds.min = child.min;
      bounds.max = child.max;
    }
    return true;
  }

  // last_ carries over from leaf to leaf, so the order is checked across the whole tree, not just
  // within one node. A negative recordCount_ means there is no upper bound on record numbers. For
  // example, with byRecord_ set, key "A" at record 5 followed by "A" at record 3 fails.
  bool VisitLeaf(const uint8_t* node, int n, int32_t page, Bounds& bounds) {
    for (int i = 0; i < n; ++i) {
      const uint8_t* entry = NodeEntry(node, i, itemLength_);
      const int32_t record = static_cast<int32_t>(GetLE32(entry + mdx::kEntryNumber));
      const uint8_t* key = entry + mdx::kEntryKey;
      if (record < 1 || (recordCount_ >= 0 && record > recordCount_))
        return Fail("record " + std::to_string(record) + " out of range" + At(page));
      if (!records_.insert(record).second)
        return Fail("record " + std::to_string(record) + " twice" + At(page));
      // The first key in the tree has nothing before it to compare with.
      if (!last_.empty()) {
        const int c = compare_(last_.data(), key, keyLength_);
        if (c > 0) return Fail("keys out of order at record " + std::to_string(record) + At(page));
        if (c == 0 && unique_) return Fail("equal keys in a unique tag" + At(page));
        if (c == 0 && byRecord_ && lastRecord_ >= record)
          return Fail("equal keys not by record number" + At(page));
      }
      // Exactly keyLength_ bytes of the key are kept.
      last_.assign(key, key + keyLength_);
      lastRecord_ = record;
      if (bounds.min.empty()) bounds.min = last_;
      bounds.max = last_;
      // Records and keys are collected in tree order, with KeyBytes growing by keyLength_ bytes
      // per key.
      result_.Records.push_back(record);
      result_.KeyBytes.append(reinterpret_cast<const char*>(key), keyLength_);
      ++result_.Keys;
    }
    return true;
  }

  zl::os::File& file_;
  const uint8_t* header_;
  TKeyCompare compare_;
  int32_t recordCount_;
  bool byRecord_;
  TTreeCheck& result_;
  char keyType_ = 0;
  int keyLength_ = 0;
  int itemLength_ = 0;
  int maxKeys_ = 0;
  uint8_t options_ = 0;
  bool unique_ = false;
  int dateFlag_ = 0;
  int32_t root_ = 0;
  uint64_t fileSize_ = 0;
  int64_t pages_ = 0;
  // Pages reached so far.
  std::set<int32_t> visited_;
  // Record numbers met so far in any leaf.
  std::set<int32_t> records_;
  // The previous key in tree order, empty until the first key is met.
  std::vector<uint8_t> last_;
  int32_t lastRecord_ = 0;
};

}  // namespace

// The checker fills `result` while it walks. After a failure, Error holds the first failure's text
// and the counts cover only what was walked before it.
TTreeCheck CheckTagTree(zl::os::File& file, const uint8_t* tagHeader, TKeyCompare compare,
                        int32_t recordCount, bool equalKeysByRecord) {
  TTreeCheck result;
  TreeChecker(file, tagHeader, compare, recordCount, equalKeysByRecord, result).Run();
  return result;
}

}  // namespace zl::storage
