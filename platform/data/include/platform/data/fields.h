// The field classes of the class library: field types, the field-data
// exchange forms that datasets write into their record buffers, TField and
// its kinds, the field list of a dataset, and the field definitions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/streams.h"
#include "platform/data/variant.h"

namespace zl::data {

class TDataSet;
class TField;

// The data types of fields and field definitions. Field classes exist for the
// kinds the engines use (see CreateDefaultField); the other values name types
// that other datasets may report.
enum class TFieldType : std::uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftGuid,
  ftFMTBcd,
};

// The name of a field type ("String", "Integer", ...), used in messages.
const char* FieldTypeName(TFieldType type);
// True for the types whose value lives outside the record buffer and is read
// through a blob stream (bytes, blobs, memos, graphics, OLE, cursors, ...).
bool IsBlobType(TFieldType type);
// True for ftString, ftFixedChar, ftWideString and ftGuid.
bool IsStringType(TFieldType type);

// --- Field-data exchange forms -----------------------------------------------
// What a dataset's GetFieldData copies out of and SetFieldData copies into a
// record buffer for each type; every engine uses these forms.
//   ftString, ftFixedChar, ftGuid  Size + 1 bytes: the text, zero-terminated
//   ftSmallint                     2 bytes, signed 16-bit
//   ftWord                         2 bytes, unsigned 16-bit
//   ftInteger, ftAutoInc           4 bytes, signed 32-bit
//   ftBoolean                      2 bytes, 16-bit word: 0 false, else true
//                                  (written as 0xFFFF)
//   ftFloat, ftCurrency            8 bytes, IEEE double
//   ftDate                         4 bytes, signed 32-bit day number counted
//                                  from 1 January of year 1 (day 1)
//   ftTime                         4 bytes, signed 32-bit milliseconds since
//                                  midnight
//   ftDateTime                     8 bytes, double: milliseconds on the same
//                                  day count (day number * 86400000 + time)
//   blob types                     nothing (read through CreateBlobStream)
// Every value is in the machine's byte order (the buffers never leave the
// process).

// Day number of 30 December 1899, day 0 of a TDateTime.
inline constexpr std::int32_t kDateDelta = 693594;
// Milliseconds in a day.
inline constexpr std::int32_t kMSecsPerDay = 86400000;

// A date-time split into day number and milliseconds since midnight.
struct TTimeStamp {
  std::int32_t Time = 0;  // milliseconds since midnight
  std::int32_t Date = 0;  // day number, 1 January of year 1 = 1
};

// Splits a TDateTime; the time is rounded to the millisecond (a time that
// rounds to midnight of the next day carries into the day).
TTimeStamp DateTimeToTimeStamp(TDateTime value);
// Joins a time stamp back into a TDateTime.
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
// A time stamp as milliseconds on the day count (the ftDateTime form).
double TimeStampToMSecs(const TTimeStamp& stamp);
// Milliseconds on the day count back into a time stamp.
TTimeStamp MSecsToTimeStamp(double msecs);

// Bytes of field data a field of this type and size exchanges (0 for blobs
// and ftUnknown).
int FieldDataSize(TFieldType type, int size);
// Writes a value into the exchange form of a type: size bytes of dest are
// overwritten. A Null or Empty value writes zeros and returns false.
bool VariantToFieldData(TFieldType type, int size, const Variant& value, void* dest);
// Reads the exchange form of a type as a Variant (String, Integer, Double,
// Boolean or Date).
Variant FieldDataToVariant(TFieldType type, int size, const void* data);

// --- Fields ------------------------------------------------------------------

// What a field holds: a value of the record (fkData), a value computed in
// OnCalcFields (fkCalculated), or one the dataset computes itself
// (fkInternalCalc).
enum class TFieldKind : std::uint8_t { fkData, fkCalculated, fkInternalCalc };

// How a blob stream opens a blob field's value.
enum class TBlobStreamMode : std::uint8_t { bmRead, bmWrite, bmReadWrite };

// Event of a field (OnValidate, OnChange).
using TFieldNotifyEvent = std::function<void(TField&)>;

// One column of a dataset: reads and writes the current record's value through
// its dataset's GetFieldData / SetFieldData in the exchange form of its type.
// A field belongs to one dataset's field list.
class TField {
 public:
  explicit TField(TFieldType type);
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;
  virtual ~TField();

  // Owner and identity.
  TDataSet* DataSet() const { return dataset_; }
  const std::string& FieldName() const { return field_name_; }
  void SetFieldName(std::string name) { field_name_ = std::move(name); }
  // 1-based position of the field's definition; 0 or below for calculated
  // fields and fields not bound to a definition.
  int FieldNo() const { return field_no_; }
  TFieldType DataType() const { return data_type_; }
  TFieldKind FieldKind() const { return field_kind_; }
  void SetFieldKind(TFieldKind kind);
  bool IsCalculated() const { return field_kind_ != TFieldKind::fkData; }
  // Position in the dataset's field list.
  int Index() const;

  // Size: string length for strings, the definition's size otherwise (see
  // CheckTypeSize). DataSize: bytes of field data exchanged (FieldDataSize).
  int Size() const { return size_; }
  void SetSize(int size);
  virtual int DataSize() const { return FieldDataSize(data_type_, size_); }

  // Display label, the field name when none is set.
  const std::string& DisplayLabel() const;
  void SetDisplayLabel(std::string label) { display_label_ = std::move(label); }
  // The name shown to the user in messages: the display label.
  const std::string& DisplayName() const { return DisplayLabel(); }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }
  // True for fields whose value is read through a blob stream.
  virtual bool IsBlob() const { return false; }
  // True when the field can be written: not read-only, a data field of a
  // dataset that can be modified, or a calculated field.
  bool CanModify() const;

  // Offset of a calculated field's has-value byte in the record buffer's
  // calculated-field area (set when the dataset binds its fields).
  int Offset() const { return offset_; }

  // Value access. Reading a type the field does not convert to, or writing
  // one, raises EDatabaseError "Impossible d'accéder au champ ..."; a null
  // value reads as '' / 0 / false / day 0.
  bool IsNull() const;
  virtual std::string AsString() const;
  virtual void SetAsString(const std::string& value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  virtual std::int32_t AsInteger() const;
  virtual void SetAsInteger(std::int32_t value);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool value);
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime value);
  // Null when null; else the value in the Variant kind of the field.
  virtual Variant AsVariant() const;
  // Null and Empty clear the field; other values are converted.
  virtual void SetAsVariant(const Variant& value);
  // Makes the field null.
  virtual void Clear() { SetData(nullptr); }

  // Texts: the edit text (Text) and the display text (DisplayText); both are
  // AsString unless a kind says otherwise. Setting Text sets AsString.
  std::string Text() const { return GetText(false); }
  std::string DisplayText() const { return GetText(true); }
  void SetText(const std::string& text) { SetAsString(text); }

  // Copies the value of another field (Null stays Null; a blob's bytes).
  virtual void Assign(const TField& source);

  // Raw access used by the field kinds and by datasets: the field data of the
  // current record in the exchange form (false when null; buffer may be null
  // to test only), and the write of new field data (null clears).
  bool GetData(void* buffer) const;
  void SetData(const void* buffer);

  // Called by a dataset's SetFieldData before it stores new data: runs
  // OnValidate, during which the field reads the new data.
  void Validate(const void* buffer);
  // Called by the dataset after a value changed: runs OnChange.
  void Change();

  // Checks a size for the field kind (EDatabaseError "Taille de champ
  // incorrecte"): 0 only, except where a kind allows more.
  virtual void CheckTypeSize(int size) const;

  TFieldNotifyEvent OnValidate;
  TFieldNotifyEvent OnChange;

 protected:
  virtual std::string GetText(bool display_text) const;
  // Raises the access error for a conversion the field does not offer.
  [[noreturn]] void AccessError(const char* type_name) const;
  // Raises the range error for a number outside min..max.
  [[noreturn]] void RangeError(const std::string& value, const std::string& min,
                               const std::string& max) const;

 private:
  friend class TFields;
  friend class TDataSet;

  TDataSet* dataset_ = nullptr;
  std::string field_name_;
  std::string display_label_;
  TFieldType data_type_;
  TFieldKind field_kind_ = TFieldKind::fkData;
  int field_no_ = 0;
  int size_ = 0;
  int offset_ = 0;
  bool visible_ = true;
  bool read_only_ = false;
  bool required_ = false;
  // Set while OnValidate runs: GetData reads this buffer.
  const void* validating_ = nullptr;
  bool validating_active_ = false;
};

// Text fields (ftString, ftFixedChar, ftGuid): Size characters at most. A
// fixed-char field reads without trailing blanks.
class TStringField : public TField {
 public:
  explicit TStringField(TFieldType type = TFieldType::ftString);
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  std::int32_t AsInteger() const override;
  void SetAsInteger(std::int32_t value) override;
  // True when the text starts with T, t, Y or y; writes "T" or "F".
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  Variant AsVariant() const override;
  // Sizes 0 to 8192.
  void CheckTypeSize(int size) const override;
};

// The base of the number fields: the display format that displays read
// (a dataset that copies fields, such as the query, passes it on).
class TNumericField : public TField {
 public:
  explicit TNumericField(TFieldType type) : TField(type) {}
  const std::string& DisplayFormat() const { return display_format_; }
  void SetDisplayFormat(std::string format) { display_format_ = std::move(format); }

 private:
  std::string display_format_;
};

// Integer fields: ftInteger and ftAutoInc (32-bit), ftSmallint (16-bit),
// ftWord (unsigned 16-bit). Values outside the kind's range raise the range
// error; floats are rounded to the nearest integer, halves to even.
class TIntegerField : public TNumericField {
 public:
  explicit TIntegerField(TFieldType type = TFieldType::ftInteger);
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  std::int32_t AsInteger() const override;
  void SetAsInteger(std::int32_t value) override;
  Variant AsVariant() const override;
  std::int64_t MinValue() const;
  std::int64_t MaxValue() const;
};

// 16-bit signed integer field.
class TSmallintField : public TIntegerField {
 public:
  TSmallintField() : TIntegerField(TFieldType::ftSmallint) {}
};

// 16-bit unsigned integer field.
class TWordField : public TIntegerField {
 public:
  TWordField() : TIntegerField(TFieldType::ftWord) {}
};

// Auto-increment field (32-bit, read-only for the user by convention).
class TAutoIncField : public TIntegerField {
 public:
  TAutoIncField() : TIntegerField(TFieldType::ftAutoInc) {}
};

// Float field (ftFloat); Currency marks one that shows money.
class TFloatField : public TNumericField {
 public:
  explicit TFloatField(TFieldType type = TFieldType::ftFloat);
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  std::int32_t AsInteger() const override;
  void SetAsInteger(std::int32_t value) override;
  Variant AsVariant() const override;
  bool Currency() const { return currency_; }
  void SetCurrency(bool currency) { currency_ = currency; }

 private:
  bool currency_ = false;
};

// Currency field: a float field of type ftCurrency with Currency set.
class TCurrencyField : public TFloatField {
 public:
  TCurrencyField();
};

// Boolean field; its texts are "True" and "False". Setting a text accepts any
// leading part of either, ignoring case ('' clears).
class TBooleanField : public TField {
 public:
  TBooleanField();
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  Variant AsVariant() const override;
};

// Date, time and date-time fields (ftDate, ftTime, ftDateTime). Texts follow
// the process-wide format settings; '' clears. DisplayFormat is kept for
// displays, as for number fields.
class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TFieldType type = TFieldType::ftDateTime);
  const std::string& DisplayFormat() const { return display_format_; }
  void SetDisplayFormat(std::string format) { display_format_ = std::move(format); }
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  Variant AsVariant() const override;

 private:
  std::string display_format_;
};

// Date field.
class TDateField : public TDateTimeField {
 public:
  TDateField() : TDateTimeField(TFieldType::ftDate) {}
};

// Time field.
class TTimeField : public TDateTimeField {
 public:
  TTimeField() : TDateTimeField(TFieldType::ftTime) {}
};

// Blob field (ftBlob and the other blob types): the value is read and written
// through the dataset's CreateBlobStream.
class TBlobField : public TField {
 public:
  explicit TBlobField(TFieldType type = TFieldType::ftBlob);
  bool IsBlob() const override { return true; }
  // The whole value as bytes.
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  Variant AsVariant() const override;
  // Empties the value (a write stream closed without writing).
  void Clear() override;
  void Assign(const TField& source) override;
  // Writes the value into a stream at its position.
  void SaveToStream(TStream& stream) const;
  // Replaces the value with a stream's bytes from its position to its end.
  void LoadFromStream(TStream& stream);
  // Size of the value in bytes.
  std::int64_t BlobSize() const;
  // Any size of 0 or more.
  void CheckTypeSize(int size) const override;
};

// Memo field: a text blob (ftMemo).
class TMemoField : public TBlobField {
 public:
  TMemoField() : TBlobField(TFieldType::ftMemo) {}
};

// Creates the field of a type: a new object of the kind that reads and writes
// that type.
using TFieldClass = std::unique_ptr<TField> (*)(TFieldType type);
// The default kinds: TStringField for the string types, TIntegerField for
// ftInteger/ftSmallint/ftWord/ftAutoInc, TFloatField for ftFloat,
// TCurrencyField for ftCurrency, TBooleanField, TDateTimeField (and TDateField,
// TTimeField), TMemoField for ftMemo and ftFmtMemo, TBlobField for the other
// blob types; nullptr for a type without a kind.
std::unique_ptr<TField> CreateDefaultField(TFieldType type);

// The fields of a dataset, in order; owns them.
class TFields {
 public:
  explicit TFields(TDataSet* dataset) : dataset_(dataset) {}
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  int Count() const { return static_cast<int>(fields_.size()); }
  // The field at an index (EListError outside 0..Count()-1).
  TField& operator[](int index) const;
  // Appends a field and makes it the dataset's; returns it. A field name
  // already present raises "Nom de champ dupliqué '%s'".
  TField& Add(std::unique_ptr<TField> field);
  // Removes and frees one field.
  void Remove(TField& field);
  // Frees every field.
  void Clear();
  int IndexOf(const TField& field) const;
  // The field of that name, ignoring case; nullptr when none.
  TField* FindField(std::string_view name) const;

 private:
  TDataSet* dataset_;
  std::vector<std::unique_ptr<TField>> fields_;
};

// --- Field definitions -------------------------------------------------------

// Definition of one column as the dataset's storage reports it.
struct TFieldDef {
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0;
  int Precision = 0;
  bool Required = false;
  // 1-based position (set by TFieldDefs::Add).
  int FieldNo = 0;
};

// The field definitions of a dataset.
class TFieldDefs {
 public:
  int Count() const { return static_cast<int>(defs_.size()); }
  // The definition at an index (EListError outside 0..Count()-1).
  TFieldDef& operator[](int index);
  const TFieldDef& operator[](int index) const;
  // Appends a definition with FieldNo = Count() + 1.
  TFieldDef& Add(std::string name, TFieldType type, int size = 0, bool required = false);
  void Clear() { defs_.clear(); }
  // Index of the definition of that name, ignoring case; -1 when none.
  int IndexOf(std::string_view name) const;
  // The definition of that name; EDatabaseError "Champ '%s' non trouvé".
  const TFieldDef& Find(std::string_view name) const;

 private:
  std::vector<TFieldDef> defs_;
};

}  // namespace zl::data
