// Result sets and result columns: the rows that one SELECT produces, as
// typed columns over fixed-size records, kept in memory up to a limit and
// past it in a mapped "~xq" temporary file (TMemResultSet), or all in such
// a file (TFileResultSet).
//
// Record layout, the same in both storages (numbers little-endian):
//   bytes 0-3   source reference: a handle of the source row's bookmark in
//               the set's bookmark store, 0 for none, or a negative mark
//   per column  a 2-byte null flag (0 null, 0xFFFF value present), then the
//               value area: a string column its declared size rounded up to
//               even (the text, zero-terminated when shorter), a float 8
//               bytes (IEEE double), an integer 4 (signed), a Boolean 2
//               (1 True, 0 False)
// A new record is all zeros: no source row, every column null.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/fields.h"
#include "platform/data/variant.h"
#include "sql/qbaseexpr.h"
#include "sql/qexpryacc.h"
#include "sql/xqbase_bookmarks.h"
#include "sql/xqbase_mapfile.h"

namespace zl::sql {

class TResultSet;
class TxqFields;
class TxqSortList;

// One result column. Values are read and written through the current record
// of the owning set; the base class refuses every kind ("Cannot read field
// as ...", "Cannot assign field as ..."), each subclass serves its own and
// converts for some others. A null column (or no current record) reads as
// Null, '', 0 or False. Every store marks the column not null. Expressions
// that name the column read it as a TResultColumn.
class TxqField : public TResultColumn {
 public:
  TxqField(TxqFields& fields, std::int32_t field_no, TExprType data_type)
      : fields_(fields), data_type_(data_type), field_no_(field_no) {}
  TxqField(const TxqField&) = delete;
  TxqField& operator=(const TxqField&) = delete;
  ~TxqField() override = default;

  TxqFields& Fields() const { return fields_; }
  TResultSet& ResultSet() const;
  // The SELECT column's name, and its expression text; lookups match either.
  const std::string& FieldName() const { return field_name_; }
  void SetFieldName(std::string name) { field_name_ = std::move(name); }
  const std::string& AlternateName() const { return alternate_name_; }
  void SetAlternateName(std::string name) { alternate_name_ = std::move(name); }
  TExprType DataType() const override { return data_type_; }
  // Bytes of the value copied in and out (declared size for strings).
  std::uint16_t DataSize() const { return data_size_; }
  // Position of the null flag in the record.
  std::int32_t Offset() const { return offset_; }
  // The column in the bytes of a record (TResultSet::CurrentRecordBytes):
  // whether it holds a value, its value area, and marking it as holding
  // one.
  bool HasValueIn(const std::uint8_t* record) const {
    return record[offset_] != 0 || record[offset_ + 1] != 0;
  }
  std::uint8_t* ValueIn(std::uint8_t* record) const { return record + offset_ + 2; }
  const std::uint8_t* ValueIn(const std::uint8_t* record) const { return record + offset_ + 2; }
  void MarkPresentIn(std::uint8_t* record) const {
    record[offset_] = 0xFF;
    record[offset_ + 1] = 0xFF;
  }
  // The query's field takes the source field's display label.
  bool UseDisplayLabel() const { return use_display_label_; }
  void SetUseDisplayLabel(bool value) { use_display_label_ = value; }
  // A flag that the statement analyzer keeps here.
  bool AnalyzerFlag() const { return analyzer_flag_; }
  void SetAnalyzerFlag(bool value) { analyzer_flag_ = value; }
  // The source dataset's field when the column reads one field as it is.
  data::TField* SourceField() const { return source_field_; }
  void SetSourceField(data::TField* field) { source_field_ = field; }
  // The CAST target's token code (xqtok::tkCHAR ..., 0: none) and a CAST to
  // CHAR's length.
  std::uint16_t CastType() const { return cast_type_; }
  void SetCastType(std::uint16_t value) { cast_type_ = value; }
  std::uint16_t CastLength() const { return cast_length_; }
  void SetCastLength(std::uint16_t value) { cast_length_ = value; }
  // 1-based place in the column list when added.
  std::int32_t FieldNo() const { return field_no_; }

  virtual data::Variant GetAsVariant();
  // Stores a value read as the column's kind; Null or Empty clears it.
  virtual void SetAsVariant(const data::Variant& value) = 0;
  std::string GetAsString() override;
  virtual void SetAsString(std::string_view value);
  double GetAsFloat() override;
  virtual void SetAsFloat(double value);
  std::int32_t GetAsInteger() override;
  virtual void SetAsInteger(std::int32_t value);
  bool GetAsBoolean() override;
  virtual void SetAsBoolean(bool value);
  // Stores the empty value, then marks the column null.
  virtual void Clear() = 0;
  // Stores an expression's value through the setter of the expression's
  // type; a NULL value leaves the column as it is.
  void SetFromExpression(TExpression& expression);
  // Assigns the value to a dataset field through the field's type class
  // (text, float, integer, Boolean); a NULL value leaves the field as it
  // is.
  void AssignTo(data::TField& field);

  // Copies the value's DataSize bytes out; false when null or no record.
  bool GetData(void* buffer);
  // Copies DataSize bytes in and marks the column not null.
  void SetData(const void* buffer);
  bool GetIsNull() override;
  void SetNull();
  // The display size: the source field's Size for a text field, its
  // DataSize for another, else this column's DataSize.
  int ColWidth() const;

 private:
  friend class TResultSet;
  TxqFields& fields_;
  std::string field_name_;
  std::string alternate_name_;
  TExprType data_type_;
  std::uint16_t data_size_ = 0;
  std::int32_t offset_ = 0;
  bool use_display_label_ = false;
  bool analyzer_flag_ = false;
  data::TField* source_field_ = nullptr;
  std::uint16_t cast_type_ = 0;
  std::uint16_t cast_length_ = 0;
  std::int32_t field_no_;
};

// A text column: GetAsString gives the stored text (at most DataSize bytes,
// up to a zero byte), SetAsString cuts the text to DataSize bytes. Numbers
// and Booleans go through their texts ("T"/"F"); an empty text reads as 0.
class TxqStringField : public TxqField {
 public:
  TxqStringField(TxqFields& fields, std::int32_t field_no) : TxqField(fields, field_no, ttString) {}
  data::Variant GetAsVariant() override;
  void SetAsVariant(const data::Variant& value) override;
  std::string GetAsString() override;
  void SetAsString(std::string_view value) override;
  double GetAsFloat() override;
  void SetAsFloat(double value) override;
  std::int32_t GetAsInteger() override;
  void SetAsInteger(std::int32_t value) override;
  // True when the text starts with T, t, Y or y.
  bool GetAsBoolean() override;
  void SetAsBoolean(bool value) override;
  void Clear() override;
};

// A float column. An empty text clears it; GetAsInteger rounds, halves to
// even.
class TxqFloatField : public TxqField {
 public:
  TxqFloatField(TxqFields& fields, std::int32_t field_no) : TxqField(fields, field_no, ttFloat) {}
  data::Variant GetAsVariant() override;
  void SetAsVariant(const data::Variant& value) override;
  std::string GetAsString() override;
  void SetAsString(std::string_view value) override;
  double GetAsFloat() override;
  void SetAsFloat(double value) override;
  std::int32_t GetAsInteger() override;
  void SetAsInteger(std::int32_t value) override;
  void Clear() override;
};

// An integer column. An empty text stores 0 (not null): copying a row
// through texts relies on it. SetAsFloat rounds, halves to even.
class TxqIntegerField : public TxqField {
 public:
  TxqIntegerField(TxqFields& fields, std::int32_t field_no)
      : TxqField(fields, field_no, ttInteger) {}
  data::Variant GetAsVariant() override;
  void SetAsVariant(const data::Variant& value) override;
  std::string GetAsString() override;
  void SetAsString(std::string_view value) override;
  double GetAsFloat() override;
  void SetAsFloat(double value) override;
  std::int32_t GetAsInteger() override;
  void SetAsInteger(std::int32_t value) override;
  void Clear() override;
};

// A Boolean column: texts "T"/"F" out; in, an empty text or a leading part of
// "FALSE" is False and a leading part of "TRUE" is True (any case).
class TxqBooleanField : public TxqField {
 public:
  TxqBooleanField(TxqFields& fields, std::int32_t field_no)
      : TxqField(fields, field_no, ttBoolean) {}
  data::Variant GetAsVariant() override;
  void SetAsVariant(const data::Variant& value) override;
  std::string GetAsString() override;
  void SetAsString(std::string_view value) override;
  bool GetAsBoolean() override;
  void SetAsBoolean(bool value) override;
  void Clear() override;
};

// The columns of a result set, owned, in order.
class TxqFields {
 public:
  explicit TxqFields(TResultSet& result_set) : result_set_(result_set) {}
  TxqFields(const TxqFields&) = delete;
  TxqFields& operator=(const TxqFields&) = delete;

  TResultSet& ResultSet() const { return result_set_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // The column at a 0-based index.
  TxqField& Items(int index) const;
  // The first column whose FieldName equals the name ignoring case, else the
  // first whose AlternateName does; nullptr when none.
  TxqField* FindField(std::string_view name) const;
  // Appends a column of the class of the type, FieldNo = count + 1 (not yet
  // placed in the record: use TResultSet::AddField).
  TxqField& Add(TExprType data_type);
  // Frees one column (0-based); the others keep their places in the record.
  void Delete(int index);
  void Clear() { items_.clear(); }

 private:
  TResultSet& result_set_;
  std::vector<std::unique_ptr<TxqField>> items_;
};

// The result set: columns, then records appended one by one; the current
// record (RecNo, 1-based) is the one the columns read and write.
class TResultSet {
 public:
  TResultSet() : fields_(*this) {}
  TResultSet(const TResultSet&) = delete;
  TResultSet& operator=(const TResultSet&) = delete;
  virtual ~TResultSet() = default;

  TxqFields& Fields() { return fields_; }
  std::int32_t GetRecNo() const { return recno_; }
  // Nothing when value is RecNo; else "Recno out of range" outside
  // 1..record count.
  void SetRecNo(std::int32_t value);
  // Bytes of a record: 4 with no column.
  std::int32_t RecordSize() const { return record_size_; }
  // The dataset whose rows the source bookmarks name; not owned.
  data::TDataSet* SourceDataSet() const { return source_dataset_; }
  void SetSourceDataSet(data::TDataSet* dataset) { source_dataset_ = dataset; }
  // Whether the records are the rows of a plain SELECT (set by the run;
  // grouping clears it). Kept for the query component.
  bool IsSelect() const { return is_select_; }
  void SetIsSelect(bool value) { is_select_ = value; }

  TxqField* FindField(std::string_view name) const { return fields_.FindField(name); }
  // The column of a name; "Field <name> was not found" when none.
  TxqField& FieldByName(std::string_view name) const;
  // Adds a column at the end of the record. A CAST target decides the type
  // (CHAR a string of CastLength bytes, INTEGER, BOOLEAN, the float kinds);
  // `size` is a string column's declared size. Columns are added while the
  // set holds no record; a column of more than 65,535 bytes is refused.
  TxqField& AddField(std::string field_name, std::string alternate_name, bool use_display_label,
                     std::uint16_t cast_length, std::uint16_t cast_type, bool analyzer_flag,
                     data::TField* source_field, std::int32_t size, TExprType data_type);

  // The current record's bytes as laid out above (null without a current
  // record), for reading and filling its columns in place: a column's null
  // flag at its Offset, its value area after it. Valid until another record
  // is read or written; StoreCurrentRecord keeps changes made through it.
  std::uint8_t* CurrentRecordBytes() {
    const std::int32_t index = CurrentIndex();
    return index < 0 ? nullptr : LoadRecord(index);
  }
  void StoreCurrentRecord() {
    const std::int32_t index = CurrentIndex();
    if (index >= 0) StoreRecord(index);
  }

  // Copies a column's value out of the current record; false when it is
  // null or there is no current record.
  virtual bool GetFieldData(TxqField& column, void* buffer);
  // Copies a value into the current record and marks it not null.
  virtual void SetFieldData(TxqField& column, const void* buffer);
  // False without a current record; else whether the column is null.
  virtual bool GetIsNull(TxqField& column);
  virtual void SetNull(TxqField& column);
  virtual std::int32_t GetRecordCount() const = 0;
  // Puts the records in the order of a sort list whose source references
  // are record numbers (each at most once; records it does not name are
  // dropped). "Recno out of range" for a number that names no record.
  virtual void SortWithList(TxqSortList& sort_list);
  // Removes every record, freeing their source bookmarks.
  virtual void ClearRecords() = 0;
  // Appends a zero record (all columns null) and makes it current.
  virtual void Insert() = 0;
  // Removes the current record (freeing its source bookmark); RecNo stays,
  // or goes to the new last record.
  virtual void Delete() = 0;
  // Frees every column and record.
  virtual void ClearAll();
  // Stores the source row's bookmark with the current record (freeing the
  // one it held); an empty bookmark stores none.
  virtual void SetSourceBookmark(const data::TBookmark& bookmark);
  // The current record's source bookmark; empty for none or a mark.
  virtual data::TBookmark GetSourceBookmark();
  // Frees the current record's source bookmark and stores none.
  virtual void FreeSourceBookmark();

  // Stores a mark (a negative number such as kDeleteMark, or 0 for none) as
  // the current record's source reference, freeing the bookmark it held.
  void SetSourceMark(std::int32_t mark);
  // The current record's raw source reference: a bookmark handle (> 0), a
  // mark (< 0) or 0.
  std::int32_t SourceReference();
  // Removes every record marked with kDeleteMark in one pass; the others
  // keep their order. Returns the former numbers of the records kept, in
  // their new order (for TColumnList::ReorderAggregates). RecNo stays, or
  // goes to the new last record.
  std::vector<std::int32_t> DeleteMarkedRecords();

 protected:
  // The bytes of the record at a 0-based place, for reading and changing;
  // valid until the next call of either.
  virtual std::uint8_t* LoadRecord(std::int32_t index) = 0;
  // Keeps the changes made to the bytes LoadRecord gave for this record.
  virtual void StoreRecord(std::int32_t index) = 0;
  // Puts the records in a new order: place i receives the record that was
  // at place order[i]; records not named are dropped.
  virtual void Reorder(const std::vector<std::uint32_t>& order) = 0;
  // Asks the processor to fetch the record at a 0-based place into its
  // caches (a walk through a sorted set meets its records out of order).
  virtual void Prefetch(std::int32_t) {}
  // The bookmarks of the records are all released.
  void ReleaseAllBookmarks() { bookmarks_.Clear(); }
  // Releases the bookmark of the record at a 0-based place.
  void ReleaseBookmark(std::int32_t index);
  // The current record's place, or -1.
  std::int32_t CurrentIndex() const {
    return recno_ >= 1 && recno_ <= GetRecordCount() ? recno_ - 1 : -1;
  }
  // Frees the columns: the record holds only its source reference again.
  void ClearColumns();

  std::int32_t recno_ = -1;

 private:
  void WriteSourceReference(std::int32_t value);

  TxqFields fields_;
  std::int32_t record_size_ = 4;
  data::TDataSet* source_dataset_ = nullptr;
  bool is_select_ = true;
  TBookmarkStore bookmarks_;
};

// Records of one size back to back in a mapped "~xq" temporary file, from
// where the first one of a run went; a record is worked on in a scratch
// copy, read again only when another record was read since. The file is
// deleted with the object.
class TResultRecordFile {
 public:
  explicit TResultRecordFile(std::uint64_t map_size) : file_(map_size) {}
  TResultRecordFile(const TResultRecordFile&) = delete;
  TResultRecordFile& operator=(const TResultRecordFile&) = delete;

  const std::string& FileName() const { return file_.FileName(); }
  // Starts a new run: the next record goes after every byte written so far
  // (the bytes of earlier records are not reused) and is numbered 0.
  void Restart();
  // Appends a zero record of `size` bytes, which the scratch copy holds;
  // returns its number in the run.
  std::uint32_t Append(std::int32_t size);
  // The scratch copy of record `n`, to read and change.
  std::uint8_t* Load(std::uint32_t n, std::int32_t size);
  // Writes the scratch copy back over record `n`, which it holds.
  void Store(std::uint32_t n, std::int32_t size);

 private:
  std::uint64_t PositionOf(std::uint32_t n, std::int32_t size) const {
    return first_position_ + std::uint64_t{n} * static_cast<std::uint64_t>(size);
  }

  TxqTempMapFile file_;
  std::uint64_t first_position_ = 0;  // where the run's first record went
  std::uint32_t count_ = 0;           // records of the run
  std::vector<std::uint8_t> scratch_;
  // The position of the record the scratch copy holds, if any.
  static constexpr std::uint64_t kNoPosition = UINT64_MAX;
  std::uint64_t scratch_position_ = kNoPosition;
  // The end of the last record read: a record read next to it is read
  // through the view, one met elsewhere through the file.
  std::uint64_t last_read_end_ = kNoPosition;
};

// A result set whose records are kept in memory, many to a block. Past its
// memory limit, the records that follow go one after another into a mapped
// "~xq" temporary file (made when the first of them comes, deleted with the
// records), so that a large result holds little of the process's memory.
// The set keeps, in its order, each record's slot: its number among the
// records in memory, or past them its number in the file.
class TMemResultSet : public TResultSet {
 public:
  // Records beyond `memory_limit` bytes (0: no limit) go to a file whose
  // first view is `map_size` bytes.
  explicit TMemResultSet(std::uint64_t memory_limit = 0,
                         std::uint64_t map_size = kDefaultMappedFileSize)
      : memory_limit_(memory_limit), map_size_(map_size) {}

  // The file of the records past the memory limit; empty while there is
  // none.
  std::string FileName() const { return file_ ? file_->FileName() : std::string(); }
  std::uint64_t MemoryLimit() const { return memory_limit_; }
  // Changes the memory limit while the set holds no record.
  void SetMemoryLimit(std::uint64_t bytes) {
    if (GetRecordCount() == 0) memory_limit_ = bytes;
  }

  std::int32_t GetRecordCount() const override { return static_cast<std::int32_t>(slots_.size()); }
  void ClearRecords() override;
  void Insert() override;
  void Delete() override;
  void ClearAll() override;

 protected:
  std::uint8_t* LoadRecord(std::int32_t index) override;
  void StoreRecord(std::int32_t index) override;
  void Reorder(const std::vector<std::uint32_t>& order) override;
  void Prefetch(std::int32_t index) override;

 private:
  // The bytes of a record kept in memory.
  std::uint8_t* MemoryRecord(std::uint32_t slot) const {
    return blocks_[slot / block_records_].get() +
           std::size_t{slot % block_records_} * static_cast<std::size_t>(RecordSize());
  }
  // Room for one more record in memory, or false when the limit is reached.
  bool MakeMemoryRoom();

  // The bytes of a block of records in memory.
  static constexpr std::uint64_t kBlockBytes = 64 * 1024;

  std::uint64_t memory_limit_;
  std::uint64_t map_size_;
  // Records in memory: blocks of block_records_ records each; the first
  // memory_records_ slots are used, of at most memory_capacity_ (set by the
  // first record, from the record size).
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
  std::uint32_t block_records_ = 0;
  std::uint32_t memory_records_ = 0;
  std::uint32_t memory_capacity_ = 0;
  // The records past the limit: slot memory_capacity_ + n is record n of
  // the file.
  std::unique_ptr<TResultRecordFile> file_;
  std::vector<std::uint32_t> slots_;
};

// A result set whose records all lie back to back in a mapped "~xq"
// temporary file; the set keeps, in its order, their numbers in that
// sequence. The file is deleted by ClearAll and with the set (after
// ClearAll the set makes a new one at its next Insert).
class TFileResultSet : public TResultSet {
 public:
  explicit TFileResultSet(std::uint64_t map_size = kDefaultMappedFileSize);

  // The temporary file's name; empty after ClearAll.
  std::string FileName() const { return file_ ? file_->FileName() : std::string(); }

  std::int32_t GetRecordCount() const override { return static_cast<std::int32_t>(slots_.size()); }
  // Empties the set as ClearAll does its records (the file's bytes are not
  // reused).
  void ClearRecords() override;
  void Insert() override;
  void Delete() override;
  void ClearAll() override;

 protected:
  std::uint8_t* LoadRecord(std::int32_t index) override;
  void StoreRecord(std::int32_t index) override;
  void Reorder(const std::vector<std::uint32_t>& order) override;

 private:
  std::uint64_t map_size_;
  std::unique_ptr<TResultRecordFile> file_;
  std::vector<std::uint32_t> slots_;  // per place, the record's number in the file
};

}  // namespace zl::sql
