// TDbfFileDataSet: the production index at open (opened, verified, built),
// seeks through the active index and the locate that uses them.
#include <algorithm>

#include "dataset/table_component.h"
#include "messages.h"
#include "platform/os/hooks.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/index.h"
#include "storage/index_driver.h"
#include "storage/index_nav.h"
#include "storage/index_semaphore.h"
#include "storage/mdx_file.h"
#include "storage/work_areas.h"

namespace zl::dataset {

namespace st = zl::storage;

namespace {

// True for the errors of opening an index that a rebuild mends: file not
// found, corrupted file, version mismatch.
bool RebuildMends(std::uint16_t code) {
  return code == st::kErrFileNotFound || code == st::kErrCorruptIndex ||
         code == st::kErrIndexVersion;
}

// Opens an index file with the engine's errors only recorded: the index
// unit raises its open errors when ErrorsOn is off, and the code is what
// counts here.
void SetIndexToQuietly(const std::string& file) {
  try {
    st::SetIndexTo(file);
  } catch (const st::EStorageError&) {
    // LastError holds the code.
  }
}

// Shows the host's progress display while the index is built and removes
// it however the build ends.
class IndexProgress {
 public:
  IndexProgress(bool show, const std::string& file) : show_(show) {
    if (!show_) return;
    zl::os::Host().ProgressBegin(msg::kIndexing + file + "...");
    st::SetIndexProgressProc(&st::IndexProgressToHost, 100);
  }
  ~IndexProgress() {
    if (!show_) return;
    st::SetIndexProgressProc(nullptr, 0);
    zl::os::Host().ProgressEnd();
  }
  IndexProgress(const IndexProgress&) = delete;
  IndexProgress& operator=(const IndexProgress&) = delete;

 private:
  bool show_;
};

}  // namespace

std::string TDbfFileDataSet::IndexFile() const {
  // The index takes the case of the table's extension ("article.dbf" gives
  // "article.mdx").
  const std::string ext = st::FSplit(DbfFileName()).ext;
  const bool lower = ext.size() > 1 && std::none_of(ext.begin() + 1, ext.end(),
                                                    [](char c) { return st::CharLower(c) != c; });
  return st::ForceExtension(DbfFileName(), lower ? "mdx" : "MDX");
}

// True when another process has the table open: its semaphore file exists
// with today's date. One of an earlier day is left over and removed.
bool TDbfFileDataSet::OtherProcessUsesTable() const {
  const std::string semaphore = st::SemaphoreFileName();
  if (!st::FileExists(semaphore)) return false;
  if (st::FileDateIsToday(semaphore)) return true;
  st::EraseFile(semaphore);
  return false;
}

bool TDbfFileDataSet::IndexMatchesList(const std::string& file) const {
  zl::data::TStringList stored;
  st::GetMdxTagNames(stored, file);
  if (stored.Count() != index_list_.Count()) return false;
  for (int i = 0; i < stored.Count(); ++i) {
    if (st::UpperCase(stored[i]) != st::UpperCase(index_list_[i])) return false;
  }
  return true;
}

void TDbfFileDataSet::BuildIndex(const std::string& file) {
  bool can_make = true;
  if (OnBeforeMakeIndex) OnBeforeMakeIndex(file, can_make);
  if (!can_make) {
    st::SetMdxFlag(false);
    return;
  }
  std::vector<st::TTagDescriptor> descriptors;
  for (const TIndexListTag& tag : ParseIndexList(index_list_)) {
    descriptors.push_back({tag.Name.substr(0, 10), tag.KeyExpression.substr(0, 220),
                           tag.ForExpression.substr(0, 220), tag.Descending, tag.Unique});
  }
  {
    IndexProgress progress(ShowProgress(), file);
    st::MakeIndex(descriptors, file);
  }
  if (OnAfterMakeIndex) OnAfterMakeIndex(file);
  if (st::Engine().LastError == 0) st::SetIndexTo(file);
}

void TDbfFileDataSet::OpenIndex() {
  st::TEngineState& e = st::Engine();
  TCreateIndexType mode = create_index_;
  if (index_list_.Count() >= 2) {
    st::SetMdxFlag(true);
  } else if (st::GetMdxFlag()) {
    mode = TCreateIndexType::ciNever;
  } else {
    return;
  }
  const std::string file = IndexFile();
  if (mode == TCreateIndexType::ciNever) {
    st::SetIndexTo(file);
    return;
  }
  const bool errors_on = st::SetErrorsOn(false);
  if (st::FileExists(file)) {
    if ((mode == TCreateIndexType::ciAlways || mode == TCreateIndexType::ciVerifyHeader) &&
        OtherProcessUsesTable()) {
      mode = TCreateIndexType::ciNotFound;
    }
    e.LastError = 0;
  } else {
    mode = TCreateIndexType::ciAlways;
  }
  if (mode == TCreateIndexType::ciVerifyHeader) {
    mode = IndexMatchesList(file) ? TCreateIndexType::ciNotFound : TCreateIndexType::ciAlways;
  }
  if (mode == TCreateIndexType::ciNotFound) {
    e.LastError = 0;
    SetIndexToQuietly(file);
    if (RebuildMends(e.LastError)) {
      mode = TCreateIndexType::ciAlways;
      e.LastError = 0;
    }
  }
  st::SetErrorsOn(errors_on);
  if (mode == TCreateIndexType::ciAlways) BuildIndex(file);
}

// ---- Seeks
// -----------------------------------------------------------------------------------------------

bool TDbfFileDataSet::FindKey(std::string_view key, bool exact, const char* procedure) {
  const std::string text(key.substr(0, 100));
  SelectWorkArea(procedure);
  const bool was_exact = exact ? st::SetExactOn() : false;
  const bool found = st::Find(text);
  if (exact && !was_exact) st::SetExactOff();
  SelectWorkArea(procedure);
  if (!st::dEOF()) {
    RefreshAfterVisibilityChange();
  } else {
    Last();
  }
  return found;
}

bool TDbfFileDataSet::Find(std::string_view key) { return FindKey(key, false, "Find"); }
bool TDbfFileDataSet::FindExact(std::string_view key) { return FindKey(key, true, "FindExact"); }

bool TDbfFileDataSet::OrderKeyIsField(std::string_view name) {
  if (!st::IndexActive()) return false;
  const st::TIndexArea* area = st::CurrentIndexArea();
  if (area == nullptr || area->Tags[1] == nullptr) return false;
  const st::TIndexTag& tag = *area->Tags[1];
  if (!st::AllTrim(st::TagForExpression(tag.Header.data())).empty()) return false;
  return st::NormalizeExpression(st::TagKeyExpression(tag.Header.data())) ==
         st::UpperCase(st::AllTrim(name));
}

bool TDbfFileDataSet::Locate(std::string_view key_fields,
                             const std::vector<zl::data::Variant>& key_values,
                             zl::data::TLocateOptions options) {
  if (Active() && key_values.size() == 1 && !options.CaseInsensitive &&
      key_fields.find(';') == std::string_view::npos) {
    SelectWorkArea("Locate");
    if (OrderKeyIsField(key_fields)) {
      CheckBrowseMode();
      GetFieldList(key_fields);
      const zl::data::TBookmark before = GetBookmark();
      DoBeforeScroll();
      const std::string text = key_values[0].AsString();
      const bool found = options.PartialKey ? Find(text) : FindExact(text);
      // A key that is not there leaves the cursor where it stood.
      if (!found && !before.empty()) GotoBookmark(before);
      return found;
    }
  }
  return TTableDataSetComponent::Locate(key_fields, key_values, options);
}

}  // namespace zl::dataset
