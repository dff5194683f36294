// TDbfFileDataSet and TDbfTable: one DBF file with its production MDX index and
// its memo file, opened (and created when missing) from the component's
// settings; writes under record and append locks with retry events; seeks
// through the active index; memo fields read and written as streams
// (TMemoBlobStream).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/table_dataset_component.h"
#include "platform/data/streams.h"
#include "platform/data/strings.h"

namespace zl::dataset {

// When the table component builds its production index at open.
enum class TCreateIndexType : std::uint8_t {
  ciNotFound,      // when the index file is missing or unreadable
  ciAlways,        // at every open
  ciVerifyHeader,  // when the file's tags differ from IndexList
  ciNever,         // never: the index is opened as it is
};

// One tag of IndexList: name, key and FOR expressions, descending and
// unique flags.
struct TIndexListTag {
  std::string Name;
  std::string KeyExpression;
  std::string ForExpression;
  bool Descending = false;
  bool Unique = false;
};

// The tags of an IndexList: pairs of lines "name,descending,unique,key"
// (a flag is on when it is "T"; everything after the third comma is the key)
// and the FOR condition (empty for none); a last unpaired line is ignored.
std::vector<TIndexListTag> ParseIndexList(const zl::data::TStringList& lines);

class TDbfFileDataSet;

// Events of the component.
using TBeforeMakeIndexEvent = std::function<void(const std::string& name, bool& can_make)>;
using TAfterMakeIndexEvent = std::function<void(const std::string& name)>;
using TLockFailedEvent = std::function<void(TDbfFileDataSet& sender, bool& retry)>;

// The stream over one memo field of the dataset's active record.
class TMemoBlobStream : public zl::data::TStream {
 public:
  TMemoBlobStream(zl::data::TField& field, TDbfFileDataSet& dataset,
                  zl::data::TBlobStreamMode mode);
  ~TMemoBlobStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, zl::data::TSeekOrigin origin) override;
  // The memo's size is its content: it cannot be set.
  void SetSize(std::int64_t size) override;

 private:
  // The memo block number slot of the field in the active buffer.
  char* Slot();

  zl::data::TField& field_;
  TDbfFileDataSet& dataset_;
  // The block number the row held when the stream was opened; it goes back
  // when a write fails.
  std::int32_t old_block_ = 0;
  bool modified_ = false;
  // A write came up short (the descriptor could not be opened, or a write
  // failed).
  bool failed_ = false;
  zl::data::TBlobStreamMode mode_;
};

// The table component over one file.
class TDbfFileDataSet : public TTableDataSetComponent {
 public:
  TDbfFileDataSet();
  ~TDbfFileDataSet() override;

  TCreateIndexType CreateIndex() const { return create_index_; }
  void SetCreateIndex(TCreateIndexType mode) { create_index_ = mode; }
  void SetCreateIfNotFound(bool on) { create_if_not_found_ = on; }
  bool Exclusive() const { return exclusive_; }
  // Stores the switch; an open dataset is closed and opened again.
  void SetExclusive(bool on);
  // Tags of the production index, two lines per tag (see ParseIndexList).
  zl::data::TStringList& IndexList() { return index_list_; }

  TBeforeMakeIndexEvent OnBeforeMakeIndex;
  TAfterMakeIndexEvent OnAfterMakeIndex;
  TLockFailedEvent OnALockFailedOnInsert;
  TLockFailedEvent OnRLockFailedOnDelete;
  TLockFailedEvent OnRLockFailedOnPost;
  TLockFailedEvent OnRLockFailedOnRestore;

  // Opens DbfFileName (created first when missing) and its index.
  bool OpenTable() override;
  // Engine writes under their lock; a refused lock asks the operation's
  // event whether to try again, else shows "Lock failed [...]" and reports
  // the write as failed (1201 for an insert, 1200 for the others).
  int s_AppendWithLock() override;
  int s_DeleteWithLock() override;
  int s_RestoreWithLock() override;
  int s_ReplaceWithLock() override;
  bool IsLive() override;

  // Undeletes the current record under its lock; raises when it fails.
  void Restore();

  // Takes the table's append lock for a run of appends, retrying as an
  // append does but without its event or warning: the appends of the run
  // then keep the lock instead of taking and releasing it each, and the
  // record count is looked at once. Any other write of the dataset, and an
  // append whose record is hidden, end the run first. False when the lock
  // could not be had: each append then takes it itself.
  bool HoldAppendLock();
  // Ends the run and releases the lock (nothing when none is held).
  void ReleaseAppendLock();
  bool AppendLockHeld() const { return append_lock_held_; }

  bool IsSequenced() override;
  // With an index order whose key is the located field (and a case-sensitive
  // search), seeks the index; otherwise the row-by-row locate.
  using TTableDataSetComponent::Locate;
  bool Locate(std::string_view key_fields, const std::vector<zl::data::Variant>& key_values,
              zl::data::TLocateOptions options) override;
  std::unique_ptr<zl::data::TStream> CreateBlobStream(zl::data::TField& field,
                                                      zl::data::TBlobStreamMode mode) override;
  // Seeks a key (cut to 100 characters) in the active index: Find as a
  // prefix, FindExact as the whole key. The dataset then shows the record
  // found, or its last record when the seek ended past the end; the result
  // is the seek's found flag.
  bool Find(std::string_view key);
  bool FindExact(std::string_view key);

 private:
  friend class TMemoBlobStream;

  // The engine command of a write under lock.
  enum class LockedWrite { kAppend, kDelete, kReplace, kRestore };
  int WriteWithLock(LockedWrite kind);
  // Opens (and builds when asked) the production index; never fails.
  void OpenIndex();
  // The production index file beside the table.
  std::string IndexFile() const;
  // True when another process has the table open (its semaphore file is
  // of today).
  bool OtherProcessUsesTable() const;
  // True when the tags stored in the index file are those of IndexList.
  bool IndexMatchesList(const std::string& file) const;
  // Builds the index from IndexList and opens it.
  void BuildIndex(const std::string& file);
  bool FindKey(std::string_view key, bool exact, const char* procedure);
  // True when the controlling tag's key is the field `name` alone.
  bool OrderKeyIsField(std::string_view name);

  TCreateIndexType create_index_ = TCreateIndexType::ciNotFound;
  bool create_if_not_found_ = true;
  bool exclusive_ = false;
  zl::data::TStringList index_list_;
  // A run of appends holds the append lock (HoldAppendLock).
  bool append_lock_held_ = false;
};

// The table component a form places.
class TDbfTable : public TDbfFileDataSet {};

}  // namespace zl::dataset
