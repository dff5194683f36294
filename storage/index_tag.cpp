// Creating and opening tags: index file names, AddIndexTag, the key
// evaluator and the key text of a record, the table's key source of the bulk build, opening one tag
// with its checks, and the tag listing of a file.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/data/conversions.h"
#include "platform/os/codepage.h"
#include "platform/os/errors.h"
#include "storage/bytes.h"
#include "storage/dates.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/index.h"
#include "storage/index_keys.h"
#include "storage/work_areas.h"
#include "storage/xexpr.h"

namespace zl::storage {

namespace {

const char kAddTagContext[] = " [AddIndexTag()]";
// Bytes of an in-memory tag record, as the free-memory figure counts them.
constexpr int64_t kTagRecordSize = 2070;

// Working pool of an index expression: STR(ID,11) is a common key, and the
// compiler leaves no room for STR's result. Index expressions get room for
// the texts an evaluation stacks (each at most 255 characters).
constexpr uint16_t kIndexPoolSize = 2048;

// Index expressions written by other programs may spell the logical
// literals .TRUE. and .FALSE. (in any case), which the expression language
// knows as .T. and .F.: outside quotes, the long spellings become the short
// ones. The tag header keeps the text as written.
std::string ShortLogicals(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> kSpellings[] = {
      {".TRUE.", ".T."}, {".FALSE.", ".F."}};
  std::string out;
  out.reserve(text.size());
  char quote = 0;  // the quote that opened the current literal
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '.') {
      const auto spelling = std::find_if(
          std::begin(kSpellings), std::end(kSpellings),
          [&](const auto& s) { return UpperCase(text.substr(i, s.first.size())) == s.first; });
      if (spelling != std::end(kSpellings)) {
        out += spelling->second;
        i += spelling->first.size() - 1;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Compiles a key or FOR text for a tag; nullptr on failure (error recorded).
TCompiledExpression* CompileIndexExpression(const std::string& text) {
  TCompiledExpression* expression = ParserDriver().Compile(ShortLogicals(text));
  ReserveWorkingPool(expression, kIndexPoolSize);
  return expression;
}

}  // namespace

// ---- Index files ----

std::string IndexFileName(std::string_view name) {
  std::string text = AllTrim(name);
  const TWorkArea* area = CurrentArea();
  if (text.empty()) return area != nullptr ? ForceExtension(area->Dbf.Name, "MDX") : std::string();
  if (FSplit(text).ext.empty()) text = DefaultExtension(text, "MDX");
  if (text.find_first_of("\\/:") == std::string::npos && area != nullptr)
    text = FSplit(area->Dbf.Name).dir + text;
  return text;
}

int IndexFileMode() {
  const TWorkArea* area = CurrentArea();
  const bool shared = Engine().LockingOn && area != nullptr && !area->Exclusive;
  return shared ? zl::os::kModeReadWriteShared : zl::os::kModeReadWriteExclusive;
}

bool CreateMdxHeader(const std::string& fileName, const std::string& operation) {
  TIndexArea* area = CurrentIndexArea();
  if (area == nullptr) {
    SetError(kErrAreaNotInUse, "No database in use [" + operation + "]");
    return false;
  }
  return CreateMdxHeader(area->Index, fileName, IndexFileMode(), operation);
}

// ---- Keys ----

TKeyCompare ComparatorFor(char keyType, bool descending) {
  switch (keyType) {
    case 'N':
    case 'F':
      return descending ? CompareNumericKeysDescending : CompareNumericKeys;
    case 'D':
      return descending ? CompareDoublesDescending : CompareDoubles;
    default:
      return descending ? CompareBytesDescending : CompareBytes;
  }
}

namespace {

// A character key from its text: a shorter text is padded with blanks, a
// longer one cut (every key of a tag has its key length), in the OEM code
// page for an OEM table.
void CharacterKey(std::string_view text, int length, uint8_t* key) {
  std::memset(key, ' ', static_cast<size_t>(length));
  std::memcpy(key, text.data(), std::min(text.size(), static_cast<size_t>(length)));
  const TWorkArea* area = CurrentArea();
  if (area != nullptr && area->Dbf.Oem)
    zl::os::AnsiToOemBuffer(reinterpret_cast<char*>(key), static_cast<size_t>(length));
}

}  // namespace

bool EvaluateKey(TIndexTag& tag, uint8_t* key) {
  TCompiledExpression* expression = tag.KeyExpression;
  const int length = tag.KeyLength();
  // A key of one character field is the field's text, without running the
  // expression.
  std::string_view characters;
  if (tag.KeyType() == 'C' && expression != nullptr &&
      PlainFieldCharacters(*expression, characters)) {
    CharacterKey(characters, length, key);
    return true;
  }
  const void* value = ParserDriver().Evaluate(expression);
  if (value == nullptr) return false;
  switch (tag.KeyType()) {
    case 'C':
      CharacterKey(ResultText(*tag.KeyExpression), length, key);
      return true;
    case 'N':
    case 'F': {
      double number = 0;
      std::memcpy(&number, value, sizeof number);
      DoubleToNumericKey(key, tag.KeyExpression->Decimals, number);
      return true;
    }
    case 'D': {
      double day = 0;
      std::memcpy(&day, value, sizeof day);
      PutLEDouble(key, day);
      return true;
    }
    default:
      return false;
  }
}

std::string KeyTextOfRecord(TIndexTag& tag) {
  TCompiledExpression* expression = tag.KeyExpression;
  const void* value =
      ParserDriver().Evaluate != nullptr ? ParserDriver().Evaluate(expression) : nullptr;
  if (value == nullptr) return {};
  switch (tag.KeyType()) {
    case 'D': {
      double day = 0;
      std::memcpy(&day, value, sizeof day);
      return JulianToDateText(day);
    }
    case 'N':
    case 'F': {
      double number = 0;
      std::memcpy(&number, value, sizeof number);
      return zl::data::FormatFixedC(number, expression->Decimals, expression->Width);
    }
    default:
      return std::string(ResultText(*expression).substr(0, mdx::kMaxKeyLength));
  }
}

// ---- Key source of the bulk build ----

namespace {

// Reads the table file directly in chunks and makes each record the work
// area's current record (raw and native) so that the expressions read its
// fields; restores the area's record when done. A key that is one
// character field, without FOR condition, is taken from the record's bytes
// as read (what the field gives the expression) without converting the
// record.
class TableKeySource : public TKeySource {
 public:
  TableKeySource(TWorkArea& area, TIndexTag& tag, TCompiledExpression* forExpression,
                 bool& forSatisfied)
      : area_(area),
        tag_(tag),
        for_(forExpression),
        satisfied_(forSatisfied),
        savedRaw_(area.Dbf.Raw),
        savedRecord_(area.Dbf.RecordNumber),
        savedEnd_(area.Dbf.AtEnd),
        savedBeginning_(area.Dbf.AtBeginning) {
    // The native record is kept converted: the build reads records into it.
    SettleNative(area);
    if (area.Native != nullptr) savedNative_.assign(area.Native, area.Native + area.NativeSize);
    const int field = for_ == nullptr && !area.Dbf.ReadHook && tag.KeyType() == 'C' &&
                              tag.KeyExpression != nullptr
                          ? PlainCharacterField(*tag.KeyExpression)
                          : 0;
    if (field > 0) {
      const TFieldDescriptor& f = area.Dbf.Fields[static_cast<size_t>(field) - 1];
      if (f.Offset + size_t{f.Length} <= area.Dbf.RecordLength) plain_ = &f;
    }
  }

  ~TableKeySource() override {
    TDbfFile& dbf = area_.Dbf;
    dbf.Raw = savedRaw_;
    dbf.RecordNumber = savedRecord_;
    dbf.AtEnd = savedEnd_;
    dbf.AtBeginning = savedBeginning_;
    if (!savedNative_.empty()) std::memcpy(area_.Native, savedNative_.data(), savedNative_.size());
  }

  TableKeySource(const TableKeySource&) = delete;
  TableKeySource& operator=(const TableKeySource&) = delete;

  // Longest text an expression gives.
  static constexpr size_t kMaxFieldText = 255;

  int32_t RecordCount() const override { return area_.Dbf.RecordCount; }

  void SetReadAhead(size_t bytes) override {
    const size_t length = std::max<size_t>(area_.Dbf.RecordLength, 1);
    // At least one record per read, however long the records.
    perChunk_ = std::max<size_t>(bytes / length, 1);
  }

  int Produce(int32_t record, uint8_t* key) override {
    TDbfFile& dbf = area_.Dbf;
    const size_t length = dbf.RecordLength;
    if (record >= chunkFirst_ + chunkCount_ && !ReadChunk(record)) return -1;
    const uint8_t* raw = chunk_.data() + static_cast<size_t>(record - chunkFirst_) * length;
    if (plain_ != nullptr) {
      // The field's text is its stored bytes, in ANSI, at most 255 of them.
      char text[kMaxFieldText];
      const size_t n = std::min<size_t>(plain_->Length, kMaxFieldText);
      std::memcpy(text, raw + plain_->Offset, n);
      if (dbf.Oem) zl::os::OemToAnsiBuffer(text, n);
      CharacterKey(std::string_view(text, n), tag_.KeyLength(), key);
      return 1;
    }
    dbf.Raw.assign(raw, raw + length);
    if (length > 1) {
      if (dbf.ReadHook) dbf.ReadHook(dbf.Raw.data() + 1, length - 1);
      if (dbf.Oem) zl::os::OemToAnsiBuffer(reinterpret_cast<char*>(dbf.Raw.data() + 1), length - 1);
    }
    dbf.RecordNumber = record;
    dbf.AtEnd = dbf.AtBeginning = false;
    if (area_.Native != nullptr) RawToNative(dbf, area_.Native);
    if (for_ != nullptr) {
      const void* value = ParserDriver().Evaluate(for_);
      int32_t truth = 0;
      if (value != nullptr) std::memcpy(&truth, value, sizeof truth);
      if (truth == 0) return 0;
      satisfied_ = true;
    }
    if (!EvaluateKey(tag_, key)) std::memset(key, 0, static_cast<size_t>(tag_.KeyLength()));
    return 1;
  }

 private:
  bool ReadChunk(int32_t first) {
    TDbfFile& dbf = area_.Dbf;
    const size_t length = dbf.RecordLength;
    const size_t records =
        std::min<size_t>(perChunk_, static_cast<size_t>(dbf.RecordCount - first + 1));
    chunk_.resize(records * length);
    size_t done = 0;
    const uint64_t offset = dbf.HeaderLength + static_cast<uint64_t>(first - 1) * length;
    int code = dbf.File.ReadAt(offset, chunk_.data(), chunk_.size(), &done);
    if (code != 0 || done != chunk_.size()) {
      SetError(static_cast<uint16_t>(code != 0 ? code : kErrUnexpectedEof),
               "File:  " + dbf.Name + " [MakeIndex]");
      return false;
    }
    chunkFirst_ = first;
    chunkCount_ = static_cast<int32_t>(records);
    return true;
  }

  TWorkArea& area_;
  TIndexTag& tag_;
  TCompiledExpression* for_;
  const TFieldDescriptor* plain_ = nullptr;  // the key's one field, taken from the bytes
  bool& satisfied_;
  size_t perChunk_ = 1;
  std::vector<uint8_t> chunk_;
  int32_t chunkFirst_ = 1;
  int32_t chunkCount_ = 0;
  std::vector<uint8_t> savedRaw_;
  std::vector<uint8_t> savedNative_;
  int32_t savedRecord_;
  bool savedEnd_;
  bool savedBeginning_;
};

}  // namespace

int32_t BuildTag(TIndexTag& tag, TCompiledExpression* forExpression, bool& forSatisfied) {
  forSatisfied = false;
  TWorkArea* area = CurrentArea();
  if (area == nullptr || tag.File == nullptr) {
    SetError(kErrAreaNotInUse, "No database in use [MakeIndex]");
    return -1;
  }
  TBuildLayout layout;
  layout.KeyLength = tag.KeyLength();
  layout.ItemLength = tag.ItemLength();
  layout.MaxKeys = tag.MaxKeys();
  layout.Compare = tag.Compare;
  layout.Unique = tag.Unique();
  TableKeySource source(*area, tag, forExpression, forSatisfied);
  return BuildTree(layout, source, *tag.File);
}

// ---- AddIndexTag ----

namespace {

// Re-opens the table shared when the tag creation re-opened it exclusively.
class ExclusiveReopen {
 public:
  ExclusiveReopen() = default;
  ~ExclusiveReopen() {
    if (!active_) return;
    const int code = ReopenExclusive(false);
    if (code != 0 && Engine().LastError == 0)
      SetError(static_cast<uint16_t>(code), "Cannot_Reopen_Database_Sharable " + table_);
  }
  ExclusiveReopen(const ExclusiveReopen&) = delete;
  ExclusiveReopen& operator=(const ExclusiveReopen&) = delete;

  void Taken(const std::string& table) {
    active_ = true;
    table_ = table;
  }

 private:
  bool active_ = false;
  std::string table_;
};

// Frees a compiled expression through the parser driver.
struct ExpressionHolder {
  TCompiledExpression* expression = nullptr;
  ~ExpressionHolder() {
    if (ParserDriver().Free != nullptr) ParserDriver().Free(expression);
  }
};

}  // namespace

namespace {

// The current area has a table, an open index and room in the index's tag
// table for `name`, and the expression engine is linked in.
bool CanAddTag(TWorkArea* area, TIndexArea* index, const std::string& name) {
  if (area == nullptr || index == nullptr) {
    SetError(kErrAreaNotInUse, "No database in use [AddIndexTag()]  WorkArea = " +
                                   std::to_string(Engine().CurrentArea));
    return false;
  }
  if (ParserDriver().Compile == nullptr) {
    SetError(kErrInvalidParameter, "Expression engine not linked in" + std::string(kAddTagContext));
    return false;
  }
  if (index->Index.Header.size() != mdx::kHeaderSize || !index->Index.File.IsOpen()) {
    SetError(kErrIndexNotOpen, "Index not open. (DBF=" + area->Dbf.Name + ")" + kAddTagContext);
    return false;
  }
  // The tag table has 47 entries; a further tag would overwrite the page
  // after it.
  if (TagCount(index->Index.Header.data()) >= mdx::kMaxTags &&
      FindTagEntry(index->Index.Header.data(), name) == 0) {
    SetError(kErrInvalidParameter,
             "Too many tags: an index file holds at most 47" + std::string(kAddTagContext));
    return false;
  }
  return true;
}

// The FOR condition is a valid condition, and the key text fits its place
// in the tag header.
bool CheckTagTexts(const TTagDescriptor& descriptor, const std::string& forText) {
  if (!forText.empty()) {
    const uint16_t code = ValidateCondition(ShortLogicals(forText));
    if (code != 0) {
      SetError(code, "Invalid FOR expression for " + descriptor.Name + kAddTagContext);
      return false;
    }
  }
  if (descriptor.KeyExpression.size() > mdx::kMaxExpressionLength) {
    SetError(kErrExpressionTooLong,
             "Expression length exceeds 100 bytes" + std::string(kAddTagContext));
    return false;
  }
  return true;
}

// A new tag of the index with its options and key text in its header;
// null when the engine's memory allows no tag record.
std::unique_ptr<TIndexTag> NewTag(TIndexArea& index, const TTagDescriptor& descriptor) {
  if (Engine().FreeMemory < kTagRecordSize) {
    SetError(kErrNoMemory, " to allocate curr_index" + std::string(kAddTagContext));
    return nullptr;
  }
  auto tag = std::make_unique<TIndexTag>();
  tag->File = &index.Index.File;
  tag->Nodes = &index.Index.Nodes;
  uint8_t* tagHeader = tag->Header.data();
  tagHeader[mdx::kTagOptions] = mdx::kOptionAlways |
                                (descriptor.Descending ? mdx::kOptionDescending : 0) |
                                (descriptor.Unique ? mdx::kOptionUnique : 0);
  tagHeader[mdx::kTagUnique] = descriptor.Unique ? 1 : 0;
  std::memcpy(tagHeader + mdx::kTagKeyExpression, descriptor.KeyExpression.data(),
              descriptor.KeyExpression.size());
  tag->Descending = descriptor.Descending;
  return tag;
}

// The key's type, comparator and length from the compiled key (a text key
// is as long as its value on the current record), and the node layout they
// give.
bool SetTagKey(TIndexTag& tag, TCompiledExpression*& key) {
  const char type = key->ResultType;
  if (type != 'C' && type != 'D' && type != 'F' && type != 'N') {
    SetError(kErrInternal, "Wrong parser return type" + std::string(kAddTagContext));
    return false;
  }
  tag.KeyIsChar = type == 'C';
  tag.Compare = ComparatorFor(type, tag.Descending);
  int keyLength = type == 'D' ? mdx::kDateKeyLength : mdx::kNumericKeyLength;
  if (type == 'C') {
    const void* value = ParserDriver().Evaluate(key);
    keyLength = value != nullptr ? static_cast<int>(ResultText(*key).size()) : 0;
  }
  if (keyLength < 1 || keyLength > mdx::kMaxKeyLength) {
    SetError(kErrInvalidSize,
             "Incorrect key length: Must be 1 to 100." + std::string(kAddTagContext));
    return false;
  }
  SetKeyLayout(tag.Header.data(), type, keyLength);
  return true;
}

// Writes the built tag's header on a page appended to the file and enters
// the tag in the index's tag table.
bool RecordTag(TIndexArea& index, TIndexTag& tag, const std::string& name, int32_t root,
               const std::string& forText, bool satisfied) {
  uint8_t* tagHeader = tag.Header.data();
  PutLE32(tagHeader + mdx::kTagRoot, static_cast<uint32_t>(root));
  tagHeader[mdx::kTagHasFor] = forText.empty() ? 0 : 1;
  tagHeader[mdx::kTagForSatisfied] = satisfied ? 1 : 0;
  std::memcpy(tagHeader + mdx::kTagForExpression, forText.data(),
              std::min(forText.size(), mdx::kMaxExpressionLength));
  zl::os::File& file = index.Index.File;
  const int32_t page = AppendPage(file);
  std::array<uint8_t, mdx::kNodeSize> block{};
  std::memcpy(block.data(), tagHeader, mdx::kTagHeaderKept);
  size_t done = 0;
  const int code = page < 0 ? kErrInvalidHandle
                            : file.WriteAt(static_cast<uint64_t>(page) * mdx::kPageSize,
                                           block.data(), block.size(), &done);
  if (page >= 0)
    index.Index.Nodes.Forget(static_cast<uint64_t>(page) * mdx::kPageSize, block.size());
  if (code != 0 || done != block.size()) {
    SetError(static_cast<uint16_t>(code != 0 ? code : zl::os::kDiskFull),
             "Error writing index file: " + index.Index.Name + kAddTagContext);
    return false;
  }
  uint8_t* header = index.Index.Header.data();
  AddTagEntry(header, page, name, tag.KeyExpression->ResultType);
  PutLE32(header + mdx::kLastPage, static_cast<uint32_t>(root + 2));
  index.Index.HeaderChanged = true;
  return true;
}

}  // namespace

bool AddIndexTag(const TTagDescriptor& descriptor, bool reopenExclusive) {
  Engine().LastError = 0;
  TWorkArea* area = CurrentArea();
  TIndexArea* index = CurrentIndexArea();
  const std::string name = StoredTagName(descriptor.Name);
  if (!CanAddTag(area, index, name)) return false;
  const std::string forText = RTrim(descriptor.ForExpression);
  if (!CheckTagTexts(descriptor, forText)) return false;
  // The key compiled (a failure keeps the expression engine's error).
  ExpressionHolder key;
  key.expression = CompileIndexExpression(descriptor.KeyExpression);
  if (key.expression == nullptr) return false;
  // Exclusive use for the build, given back when the tag is made.
  ExclusiveReopen reopen;
  if (reopenExclusive && !area->Exclusive) {
    if (ReopenExclusive(true) != 0) {
      SetError(kErrExclusiveRequired, area->Dbf.Name + kAddTagContext);
      return false;
    }
    reopen.Taken(area->Dbf.Name);
  }
  std::unique_ptr<TIndexTag> tag = NewTag(*index, descriptor);
  if (tag == nullptr || !SetTagKey(*tag, key.expression)) return false;
  ExpressionHolder condition;
  if (!forText.empty()) {
    condition.expression = CompileIndexExpression(forText);
    if (condition.expression == nullptr) return false;
  }
  // The tree built, then the tag recorded.
  tag->KeyExpression = std::exchange(key.expression, nullptr);
  bool satisfied = false;
  const int32_t root = BuildTag(*tag, condition.expression, satisfied);
  // The build wrote its nodes straight to the file.
  index->Index.Nodes.Clear();
  if (root <= 0) return false;
  return RecordTag(*index, *tag, name, root, forText, satisfied);
}

// ---- Opening a tag ----

std::unique_ptr<TIndexTag> OpenTag(int tagNumber) {
  TWorkArea* area = CurrentArea();
  TIndexArea* index = CurrentIndexArea();
  if (area == nullptr || index == nullptr || index->Index.Header.size() != mdx::kHeaderSize)
    return nullptr;
  TIndexFile& file = index->Index;
  const std::string corrupt = CorruptIndexText(file.Name);
  if (Engine().FreeMemory < kTagRecordSize) {
    IndexError(kErrNoMemory, "Insufficient memory to open index: " + file.Name);
    return nullptr;
  }
  auto tag = std::make_unique<TIndexTag>();
  tag->TagNumber = tagNumber;
  tag->File = &file.File;
  tag->Nodes = &file.Nodes;
  if (!ReadTagHeader(file, tagNumber, tag->Header.data())) {
    IndexError(kErrCorruptIndex, corrupt);
    return nullptr;
  }
  tag->FileHeader = tag->Header;
  tag->FileHeaderKnown = true;
  TParserDriver& parser = ParserDriver();
  const std::string keyText = NormalizeExpression(TagKeyExpression(tag->Header.data()));
  const std::string forText = NormalizeExpression(TagForExpression(tag->Header.data()));
  if (parser.Compile != nullptr && !keyText.empty())
    tag->KeyExpression = CompileIndexExpression(keyText);
  if (tag->KeyExpression != nullptr && !forText.empty())
    tag->ForExpression = CompileIndexExpression(forText);
  const char type = tag->KeyExpression != nullptr ? tag->KeyExpression->ResultType : 0;
  if (tag->KeyExpression == nullptr || (!forText.empty() && tag->ForExpression == nullptr) ||
      (type != 'C' && type != 'D' && type != 'F' && type != 'N')) {
    IndexError(kErrCorruptIndex, corrupt);
    return nullptr;
  }
  tag->Header[mdx::kTagKeyType] = static_cast<uint8_t>(type);
  // Every length and page the search takes from the header must fit the
  // key type, the node and the file.
  uint64_t size = 0;
  if (file.File.GetSize(&size) != 0 || !CheckTagHeader(tag->Header.data(), type, size).empty()) {
    IndexError(kErrCorruptIndex, corrupt);
    return nullptr;
  }
  const uint8_t options = tag->Header[mdx::kTagOptions];
  tag->Descending = (options & mdx::kOptionDescending) != 0;
  tag->KeyIsChar = type == 'C';
  tag->Compare = ComparatorFor(type, tag->Descending);
  if (type == 'C' && area->Dbf.RecordCount > 0) {
    // The key of the blank record (past the last one) must not be longer
    // than the key length. A key that trims is shorter there than on the
    // record it was built from; keys are padded to the key length.
    TDbfFile& dbf = area->Dbf;
    SettleNative(*area);
    const std::vector<uint8_t> raw = dbf.Raw;
    std::vector<uint8_t> native;
    if (area->Native != nullptr) {
      native.assign(area->Native, area->Native + area->NativeSize);
      std::memset(area->Native, 0, area->NativeSize);
    }
    std::fill(dbf.Raw.begin(), dbf.Raw.end(), ' ');
    const int32_t record = dbf.RecordNumber;
    dbf.RecordNumber = dbf.RecordCount + 1;
    const void* value = parser.Evaluate(tag->KeyExpression);
    const size_t length = value != nullptr ? ResultText(*tag->KeyExpression).size() : 0;
    dbf.Raw = raw;
    dbf.RecordNumber = record;
    if (!native.empty()) std::memcpy(area->Native, native.data(), native.size());
    if (length > static_cast<size_t>(tag->KeyLength())) {
      IndexError(kErrInvalidSize, "Incorrect key length: Must be 1 to 100. " + file.Name);
      return nullptr;
    }
  }
  return tag;
}

// ---- Listing ----

void GetMdxTagNames(zl::data::TStringList& list, std::string_view fileName) {
  list.Clear();
  const std::string name = IndexFileName(fileName);
  if (name.empty() || !FileExists(name)) return;
  TIndexFile index;
  index.Name = name;
  if (index.File.Open(name, zl::os::kModeReadShared) != 0) return;
  index.Header.assign(mdx::kHeaderSize, 0);
  size_t done = 0;
  if (index.File.ReadAt(0, index.Header.data(), mdx::kHeaderSize, &done) != 0 ||
      done != mdx::kHeaderSize)
    return;
  std::vector<std::string> lines;
  MdxTagListing(index, lines);
  for (std::string& line : lines) list.Add(std::move(line));
}

}  // namespace zl::storage
