// TMemoryDataSet: a dataset over rows of Variants kept in memory. It
// implements the record-buffer protocol in full and is the reference that the
// dataset contract test runs on; it also lets the SQL engine be tested
// without tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/dataset.h"

namespace zl::data {

// Rows of values, one per field definition, in the kind of the definition's
// type (String, Integer, Double, Boolean, Date; String bytes for blobs; Null
// for a null value). Field definitions are set with FieldDefs() before Open.
// Rows live with the object: they stay when the dataset closes.
//
// Record buffer: per field definition a has-value byte and its field data
// (nothing more for blob fields, whose values stay in the rows), then the
// calculated-field area, then the bookmark (the row's 32-bit id) and the flag.
// Bookmarks are row ids, stable while rows are inserted and deleted.
//
// The filter text is not read (this dataset has no expression language);
// Filtered applies OnFilterRecord.
class TMemoryDataSet : public TDataSet {
 public:
  TMemoryDataSet();
  ~TMemoryDataSet() override;

  // Appends a row without events or cursor move (values converted to the
  // definitions' kinds; missing values are Null). Allowed open or closed.
  void AppendRow(std::vector<Variant> values);
  // The stored rows.
  int RowCount() const { return static_cast<int>(rows_.size()); }
  const std::vector<Variant>& Row(int index) const;
  // Removes every row; an open dataset shows empty.
  void EmptyRows();

  // A dataset that refuses changes (GetCanModify false).
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }

  // Test hook: the next write (post or delete) fails with
  // EDatabaseError carrying this text, changing nothing.
  void FailNextWrite(std::string message) { fail_next_write_ = std::move(message); }

  bool GetFieldData(TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
  bool IsSequenced() override { return !Filtered(); }
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) override;

 protected:
  int RecordBufferSize() override { return buffer_size_; }
  int GetRecordSize() override { return data_size_; }
  TGetResult GetRecord(char* buffer, TGetMode mode, bool check) override;
  void InternalInitRecord(char* buffer) override;
  TBookmark GetBookmarkData(const char* buffer) override;
  void SetBookmarkData(char* buffer, const TBookmark& bookmark) override;
  TBookmarkFlag GetBookmarkFlag(const char* buffer) override;
  void SetBookmarkFlag(char* buffer, TBookmarkFlag flag) override;
  void InternalFirst() override { cursor_ = -1; }
  void InternalLast() override { cursor_ = RowCount(); }
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  void InternalDelete() override;
  void InternalPost() override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalCancel() override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override {}
  bool IsCursorOpen() override { return cursor_open_; }
  bool GetCanModify() override { return !read_only_; }
  void ClearCalcFields(char* buffer) override;
  int GetRecNo() override;
  int GetRecordCount() override;
  void InternalSetRecNo(int value) override;

 private:
  friend class MemoryBlobStream;

  struct StoredRow {
    std::uint32_t id = 0;
    std::vector<Variant> values;
  };

  // Index of the row with this id, -1 when none.
  int IndexOfId(std::uint32_t id) const;
  std::uint32_t BufferId(const char* buffer) const;
  void RowToBuffer(const StoredRow& row, char* buffer);
  // Fills buffer with a row and its calculated fields; true when the filter
  // shows the row.
  bool RowShown(const StoredRow& row, char* buffer);
  std::vector<Variant> BufferToValues(const char* buffer, const StoredRow* old_row) const;
  Variant StoredValue(int def_index, const Variant& value) const;
  void CheckWrite();
  // The current value of a blob field for the active record.
  std::string BlobValue(int def_index);
  void StoreBlob(TField& field, int def_index, std::string bytes);

  std::vector<StoredRow> rows_;
  std::uint32_t next_id_ = 1;
  int cursor_ = -1;
  bool cursor_open_ = false;
  bool read_only_ = false;
  std::string fail_next_write_;
  // Layout, computed at open.
  std::vector<int> offsets_;
  int data_size_ = 0;
  int calc_offset_ = 0;
  int info_offset_ = 0;
  int buffer_size_ = 0;
  // Row index a pending insert goes before.
  int insert_before_ = 0;
  // Blob values written while editing or inserting, per field definition.
  std::vector<std::optional<std::string>> pending_blobs_;
};

}  // namespace zl::data
