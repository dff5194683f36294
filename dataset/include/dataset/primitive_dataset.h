// TPrimitiveDataSet: the record-buffer protocol of the class library's dataset
// turned into calls of abstract, integer-returning primitives. It knows
// nothing of tables: TTableDataSet (table_dataset.h) implements the primitives on the
// work areas of the storage engine.
//
// Record buffer, parts in this order:
//   1. record data, RecordDataSize() bytes, laid out by the implementation;
//   2. the calculated-field area (per calculated field a has-value byte and
//      its data);
//   3. one 4-byte slot per blob field;
//   4. record information, 6 bytes: record number (32-bit), a reserved byte,
//      the bookmark flag;
//   5. the bookmark, BookmarkSize() bytes (the table: the record number);
//   6. what the implementation keeps beside a record, PrimitiveGetRecordExtraSize()
//      bytes (none by default).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"

namespace zl::dataset {

// Results of the primitives; any other non-zero value is an engine error code.
inline constexpr int kPrimitiveOk = 0;
inline constexpr int kPrimitiveOpenFailed = 1401;  // the table failed to open
inline constexpr int kPrimitiveBof = 1402;         // before the first record
inline constexpr int kPrimitiveEof = 1403;         // after the last record
inline constexpr int kPrimitiveNoFileName = 1404;  // no file name is set
// The record was deleted by another user after it was read; nothing was
// written.
inline constexpr int kPrimitiveRecordGone = 1405;

// Bytes of the record information part of a record buffer.
inline constexpr int kRecordInfoSize = 6;

// The dataset protocol over primitives. Descendants implement the Primitive*
// operations and InternalInitFieldDefs; their destructors call
// CloseOnDestroy().
class TPrimitiveDataSet : public zl::data::TDataSet {
 public:
  TPrimitiveDataSet() = default;

  // Text of a primitive's code for the "Dataset error: " message; default:
  // the code in decimal.
  virtual std::string GetErrorMessage(int code);
  // True when the table holds no visible record; default: the dataset shows
  // no row.
  virtual bool IsEmptyTable();

  // Turns a primitive's result into an exception: 1401..1403 give
  // "Dataset error: <code>", 1404 "Missing DbfFilename property", any other
  // non-zero code "Dataset error: " + GetErrorMessage(code), raised as
  // ERecordGone for 1405.
  void RaiseCode(int code);

  bool GetFieldData(zl::data::TField& field, void* buffer) override;
  void SetFieldData(zl::data::TField& field, const void* buffer) override;
  bool IsSequenced() override { return !Filtered(); }
  bool BookmarkValid(const zl::data::TBookmark& bookmark) override;
  int CompareBookmarks(const zl::data::TBookmark& bookmark1,
                       const zl::data::TBookmark& bookmark2) override;
  using zl::data::TDataSet::Locate;
  bool Locate(std::string_view key_fields, const std::vector<zl::data::Variant>& key_values,
              zl::data::TLocateOptions options) override;
  std::vector<zl::data::Variant> Lookup(std::string_view key_fields,
                                        const std::vector<zl::data::Variant>& key_values,
                                        std::string_view result_fields) override;

 protected:
  // ===== The primitives =====
  virtual int PrimitiveSetToBegin() = 0;
  virtual int PrimitiveSetToEnd() = 0;
  virtual int PrimitiveOpen() = 0;
  virtual int PrimitiveClose() = 0;
  virtual int PrimitiveGetRecordCount() = 0;
  virtual int PrimitiveForceReread() = 0;
  virtual int PrimitiveAppendRecord(char* buffer) = 0;
  virtual int PrimitiveInsertRecord(char* buffer) = 0;
  virtual int PrimitiveDeleteRecord() = 0;
  virtual int PrimitiveInitRecord(char* buffer) = 0;
  virtual int PrimitivePostRecord(char* buffer) = 0;
  // Size of the record data part.
  virtual std::uint16_t PrimitiveGetRecordBufferSize() = 0;
  // Size of the part the implementation keeps after the bookmark.
  virtual int PrimitiveGetRecordExtraSize() { return 0; }
  // Reads the current / next / prior record into buffer (nullptr: only
  // checks the position) and gives its record number.
  virtual int PrimitiveGetRecord(char* buffer, std::int32_t& record_number) = 0;
  virtual int PrimitiveGetNextRecord(char* buffer, std::int32_t& record_number) = 0;
  virtual int PrimitiveGetPriorRecord(char* buffer, std::int32_t& record_number) = 0;
  // A data field's value of a record buffer in the field-data exchange form
  // (dest may be nullptr); is_blank tells a missing value.
  virtual int PrimitiveGetFieldData(zl::data::TField& field, char* record, bool& is_blank,
                                    void* dest) = 0;
  // Stores a data field's value (nullptr clears it).
  virtual int PrimitiveSetFieldData(zl::data::TField& field, char* record, const void* source) = 0;
  virtual int PrimitiveGoToRecord(std::int32_t record_number) = 0;
  virtual bool PrimitiveLocate(std::string_view key_fields,
                               const std::vector<zl::data::Variant>& key_values,
                               zl::data::TLocateOptions options) = 0;
  virtual bool PrimitiveLookup(std::string_view key_fields,
                               const std::vector<zl::data::Variant>& key_values,
                               std::string_view result_fields,
                               std::vector<zl::data::Variant>& result) = 0;
  virtual std::uint16_t PrimitiveGetBookmarkSize() = 0;
  virtual int PrimitiveGoToBookmark(const zl::data::TBookmark& bookmark) = 0;
  // Writes the current record's bookmark into `bookmark` (BookmarkSize bytes).
  virtual int PrimitiveSetToBookmark(char* bookmark) = 0;
  virtual int PrimitiveCompareBookmarks(const zl::data::TBookmark& bookmark1,
                                        const zl::data::TBookmark& bookmark2, int& result) = 0;

  // ===== Layout =====
  int RecordDataSize() const { return record_data_size_; }
  int BookmarkSize() const { return bookmark_size_; }
  int ExtraOffset() const { return extra_offset_; }
  // Fills a buffer's record information and bookmark as GetRecord does for
  // the record it read, for a row a scan cursor read (which has no
  // calculated fields).
  void SetRowInfo(char* buffer, std::int32_t record_number);
  // Record number kept in a buffer's record information.
  static std::int32_t BufferRecordNumber(const char* buffer, int info_offset);
  std::int32_t BufferRecordNumber(const char* buffer) const {
    return BufferRecordNumber(buffer, info_offset_);
  }

  // ===== The protocol of TDataSet =====
  int RecordBufferSize() override { return buffer_size_; }
  int GetRecordSize() override { return record_data_size_; }
  zl::data::TGetResult GetRecord(char* buffer, zl::data::TGetMode mode, bool check) override;
  void InternalInitRecord(char* buffer) override;
  zl::data::TBookmark GetBookmarkData(const char* buffer) override;
  void SetBookmarkData(char* buffer, const zl::data::TBookmark& bookmark) override;
  zl::data::TBookmarkFlag GetBookmarkFlag(const char* buffer) override;
  void SetBookmarkFlag(char* buffer, zl::data::TBookmarkFlag flag) override;
  void InternalFirst() override { RaiseCode(PrimitiveSetToBegin()); }
  void InternalLast() override { RaiseCode(PrimitiveSetToEnd()); }
  void InternalGotoBookmark(const zl::data::TBookmark& bookmark) override;
  void InternalDelete() override { RaiseCode(PrimitiveDeleteRecord()); }
  void InternalPost() override;
  void InternalEdit() override;
  void InternalRefresh() override { RaiseCode(PrimitiveForceReread()); }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override { return cursor_open_; }
  void OpenCursor() override;
  void CloseCursor() override;
  void ClearCalcFields(char* buffer) override;
  int GetRecNo() override;
  int GetRecordCount() override;
  void InternalSetRecNo(int value) override;

 private:
  int record_data_size_ = 0;
  int blob_slots_offset_ = 0;
  int info_offset_ = 0;
  int bookmark_offset_ = 0;
  int bookmark_size_ = 0;
  int extra_offset_ = 0;
  int buffer_size_ = 0;
  bool cursor_open_ = false;
};

}  // namespace zl::dataset
