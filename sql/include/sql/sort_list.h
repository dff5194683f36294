// Sort keys and sort lists: the SQL engine sorts result rows (ORDER BY,
// GROUP BY, DISTINCT, TRANSFORM) and indexes joined tables with them.
//
// A sort list holds fixed-size records: a 4-byte source reference (a result
// record number, or in bookmark mode a handle of a dataset bookmark), then
// the typed keys. It is sorted in place over all keys and searched by binary
// search on its first key. TMemSortList keeps its records in memory,
// TFileSortList in a mapped "~xq" temporary file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/variant.h"
#include "sql/bookmark_store.h"
#include "sql/expr_tree.h"
#include "sql/mapped_file.h"

namespace zl::sql {

class TSortFields;
class TSortList;

// One sort key: its type, the bytes it takes in a record, its place there and
// its direction. The subclasses read and write their own kind through the
// current record of the list and convert texts; every other kind raises
// "Cannot read field as ..." or "Cannot assign field as ...". Without a
// current record a getter gives the empty value and a setter does nothing.
class TSortField {
 public:
  TSortField(TSortFields& fields, TExprType data_type) : fields_(fields), data_type_(data_type) {}
  TSortField(const TSortField&) = delete;
  TSortField& operator=(const TSortField&) = delete;
  virtual ~TSortField() = default;

  TSortFields& Fields() const { return fields_; }
  TSortList& SortList() const;
  TExprType DataType() const { return data_type_; }
  // Bytes the key takes in a record (a string key: its length + 1).
  std::int32_t DataSize() const { return data_size_; }
  bool Descending() const { return descending_; }
  // Position of the key in the record.
  std::int32_t Offset() const { return offset_; }

  virtual std::string GetAsString();
  virtual void SetAsString(std::string_view value);
  virtual double GetAsFloat();
  virtual void SetAsFloat(double value);
  virtual std::int32_t GetAsInteger();
  virtual void SetAsInteger(std::int32_t value);
  virtual bool GetAsBoolean();
  virtual void SetAsBoolean(bool value);

 protected:
  // Copies the key's bytes of the current record out; false when none.
  bool ReadKey(void* buffer);
  // Copies the key's bytes into the current record.
  void WriteKey(const void* buffer);

 private:
  friend class TSortList;
  TSortFields& fields_;
  TExprType data_type_;
  std::int32_t data_size_ = 0;
  bool descending_ = false;
  std::int32_t offset_ = 0;
};

// A text key: the text zero-terminated and zero-padded, cut to DataSize - 1
// bytes (and at a zero byte). Compared byte by byte.
class TSortStringField : public TSortField {
 public:
  explicit TSortStringField(TSortFields& fields) : TSortField(fields, ttString) {}
  std::string GetAsString() override;
  void SetAsString(std::string_view value) override;
};

// A float key: an IEEE double (-0.0 is stored as 0.0, so that equal values
// have equal bytes). Texts are read and written by the format settings;
// "Invalid floating point value <text>" for a text that is no number.
class TSortFloatField : public TSortField {
 public:
  explicit TSortFloatField(TSortFields& fields) : TSortField(fields, ttFloat) {}
  std::string GetAsString() override;
  void SetAsString(std::string_view value) override;
  double GetAsFloat() override;
  void SetAsFloat(double value) override;
};

// An integer key: signed 32 bits. Texts are decimal; "Invalid integer value
// <text>" for a text that is no 32-bit integer.
class TSortIntegerField : public TSortField {
 public:
  explicit TSortIntegerField(TSortFields& fields) : TSortField(fields, ttInteger) {}
  std::string GetAsString() override;
  void SetAsString(std::string_view value) override;
  std::int32_t GetAsInteger() override;
  void SetAsInteger(std::int32_t value) override;
};

// A Boolean key: a 16-bit 0 or 1. Text in: empty or a leading part of
// "FALSE" is False, a leading part of "TRUE" is True (any case), else
// "Invalid boolean value <text>"; text out: "T" or "F".
class TSortBooleanField : public TSortField {
 public:
  explicit TSortBooleanField(TSortFields& fields) : TSortField(fields, ttBoolean) {}
  std::string GetAsString() override;
  void SetAsString(std::string_view value) override;
  bool GetAsBoolean() override;
  void SetAsBoolean(bool value) override;
};

// The keys of a sort list, in key order; owns them.
class TSortFields {
 public:
  explicit TSortFields(TSortList& sort_list) : sort_list_(sort_list) {}
  TSortFields(const TSortFields&) = delete;
  TSortFields& operator=(const TSortFields&) = delete;

  TSortList& SortList() const { return sort_list_; }
  // Appends a key of the class of the type (not yet placed in the record:
  // use TSortList::AddField).
  TSortField& Add(TExprType data_type);
  int Count() const { return static_cast<int>(items_.size()); }
  // The key at a 0-based index.
  TSortField& GetItem(int index) const;
  // Frees every key.
  void Clear() { items_.clear(); }

 private:
  TSortList& sort_list_;
  std::vector<std::unique_ptr<TSortField>> items_;
};

// The sort list. Records are numbered from 1 in their current order; the
// current record is the one that key accessors and the source reference
// work on. Sorting and Exchange move references to records, never their
// bytes.
class TSortList {
 public:
  // In bookmark mode the source reference of each record is a dataset
  // bookmark kept in the list's bookmark store (SetSourceBookmark).
  explicit TSortList(bool bookmark_mode);
  TSortList(const TSortList&) = delete;
  TSortList& operator=(const TSortList&) = delete;
  virtual ~TSortList() = default;

  TSortFields& Fields() { return fields_; }
  // Appends a key: a string key takes data_size + 1 bytes, a float 8, an
  // integer 4, a Boolean 2; it goes at the end of the record. Keys are added
  // while the list holds no record (else ExQueryError).
  TSortField& AddField(TExprType data_type, std::int32_t data_size, bool descending);
  // Bytes of a record: 4 with no key.
  std::int32_t RecordSize() const { return record_size_; }
  // The dataset whose bookmarks the list holds (bookmark mode); not owned.
  data::TDataSet* DataSet() const { return dataset_; }
  void SetDataSet(data::TDataSet* dataset) { dataset_ = dataset; }

  // The current record, 1-based; -1 when none.
  std::int32_t Recno() const { return recno_; }
  // Makes a record current; "Recno out of range" outside 1..record count.
  void SetRecno(std::int32_t value);

  // True when two records hold the same bytes in every key (the source
  // reference is not compared).
  bool IsEqual(std::int32_t recno1, std::int32_t recno2);
  // Sorts the records by all keys at once, each in its direction; records
  // equal in every key keep their order. O(n log n).
  void SortByAllKeys();

  // Collects the records whose first key equals `value`, which is first read
  // as the key's type (a Null value as the type's empty value); a value that
  // cannot be read so matches nothing. The list must be sorted.
  void Filter(const data::Variant& value);
  // Makes the first match current; with no match both flags are set.
  void FirstMatch();
  // Makes the next match current; after the last one the end flag is set.
  void NextMatch();
  bool MatchBof() const { return match_bof_; }
  bool MatchEof() const { return match_eof_; }
  // The record numbers that the last Filter found, in list order.
  const std::vector<std::int32_t>& Matches() const { return matches_; }

  // Bookmark mode: stores a bookmark as the current record's source
  // reference (releasing the one it held) and reads it back (empty when
  // none).
  void SetSourceBookmark(const data::TBookmark& bookmark);
  data::TBookmark GetSourceBookmark();

  // The current record's bytes (nullptr when none); valid until the list
  // changes.
  const std::uint8_t* ActiveBuffer() { return Current(); }
  // Copies a key's bytes of the current record into buffer; false when
  // there is no current record.
  virtual bool GetFieldData(TSortField& key, void* buffer);
  // Copies a key's bytes from buffer into the current record.
  virtual void SetFieldData(TSortField& key, const void* buffer) = 0;
  // The current record's source reference (0 when there is no current
  // record); the setter does nothing then.
  virtual void SetSourceRecno(std::int32_t value) = 0;
  virtual std::int32_t GetSourceRecno();
  virtual std::int32_t GetRecordCount() const = 0;
  // Appends a zero record and makes it current.
  virtual void Insert() = 0;
  // Swaps the places of two records.
  virtual void Exchange(std::int32_t recno1, std::int32_t recno2) = 0;
  // Removes every record and every key.
  virtual void Clear();

 protected:
  // The bytes of the record at a 0-based place; valid until the next write.
  virtual const std::uint8_t* RecordBytes(std::int32_t index) = 0;
  // Puts the records in a new order: place i receives the record that was
  // at place order[i].
  virtual void Reorder(const std::vector<std::uint32_t>& order) = 0;
  // The current record's bytes, to read and change (nullptr when none).
  virtual std::uint8_t* Current() = 0;
  // "Recno out of range" unless 1 <= recno <= record count.
  void CheckRecno(std::int32_t recno) const;
  // Records came, went, moved or had a key written: Filter's copy of the
  // first keys is made again at its next search.
  void KeysChanged() { first_keys_valid_ = false; }

  std::int32_t recno_ = -1;
  std::int32_t record_size_ = 4;

 private:
  TSortFields fields_;
  bool bookmark_mode_;
  data::TDataSet* dataset_ = nullptr;
  TBookmarkStore bookmarks_;
  std::vector<std::int32_t> matches_;
  // The first key of every record in list order, side by side: Filter's
  // binary search reads it instead of the scattered records (a list filtered
  // once per row of another table is searched many times).
  std::vector<std::uint8_t> first_keys_;
  bool first_keys_valid_ = false;
  std::size_t match_index_ = 0;
  bool match_bof_ = true;
  bool match_eof_ = true;
};

// A sort list in memory.
class TMemSortList : public TSortList {
 public:
  explicit TMemSortList(bool bookmark_mode) : TSortList(bookmark_mode) {}

  void SetFieldData(TSortField& key, const void* buffer) override;
  void SetSourceRecno(std::int32_t value) override;
  std::int32_t GetRecordCount() const override {
    return static_cast<std::int32_t>(records_.size());
  }
  void Insert() override;
  void Exchange(std::int32_t recno1, std::int32_t recno2) override;
  void Clear() override;

 protected:
  std::uint8_t* Current() override;
  const std::uint8_t* RecordBytes(std::int32_t index) override { return records_[index]; }
  void Reorder(const std::vector<std::uint32_t>& order) override;

 private:
  // Records are carved out of large blocks, one allocation for many.
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
  std::size_t block_capacity_ = 0;  // bytes of the last block
  std::size_t block_used_ = 0;      // of which records took so many
  std::vector<std::uint8_t*> records_;
};

// A sort list in a mapped "~xq" temporary file: records go one after the
// other at the end of the bytes written; the list keeps, in its order, their
// places in that sequence (a record's 64-bit offset follows from it) and a
// copy of the current record. The file is deleted with the list.
class TFileSortList : public TSortList {
 public:
  TFileSortList(bool bookmark_mode, std::uint64_t map_size);

  const std::string& FileName() const { return file_.FileName(); }

  // Changes the record buffer and writes the whole record back.
  void SetFieldData(TSortField& key, const void* buffer) override;
  void SetSourceRecno(std::int32_t value) override;
  std::int32_t GetRecordCount() const override { return static_cast<std::int32_t>(slots_.size()); }
  // Writes a zero record after the highest byte written.
  void Insert() override;
  void Exchange(std::int32_t recno1, std::int32_t recno2) override;
  // Empties the list; the bytes in the file are not reused.
  void Clear() override;

 protected:
  // Reads the current record into the list's record buffer (again only
  // when another record was read since).
  std::uint8_t* Current() override;
  const std::uint8_t* RecordBytes(std::int32_t index) override;
  void Reorder(const std::vector<std::uint32_t>& order) override;

 private:
  // Writes the record buffer back over the current record.
  void WriteBack();
  // The file offset of the record at a 0-based place.
  std::uint64_t OffsetOf(std::int32_t index) const {
    return first_offset_ + std::uint64_t{slots_[index]} * static_cast<std::uint64_t>(record_size_);
  }

  TTempMapFile file_;
  std::uint64_t first_offset_ = 0;    // where the first record went
  std::vector<std::uint32_t> slots_;  // per place, the record's number in the file
  std::vector<std::uint8_t> buffer_;
  // The offset of the record the buffer holds, if any.
  static constexpr std::uint64_t kNoOffset = UINT64_MAX;
  std::uint64_t buffer_offset_ = kNoOffset;
};

}  // namespace zl::sql
