// The query's fields over its result set: field definitions from the result
// columns, the record buffer's layout, and the copying of values between
// result records, record buffers and fields.
#include <algorithm>
#include <cstring>

#include "platform/data/dataset_messages.h"
#include "platform/data/messages.h"
#include "sql/xqlex_tokens.h"
#include "sql/xqmiscel.h"
#include "sql/xquery.h"

namespace zl::sql {

namespace {

using data::TFieldType;

bool IsDateTimeType(TFieldType type) {
  return type == TFieldType::ftDate || type == TFieldType::ftTime || type == TFieldType::ftDateTime;
}

// The part of a name after its first '.', without square brackets; the
// name itself when it has no '.'.
std::string AfterQualifier(const std::string& name) {
  // Only the first '.' splits the name, so "a.b.c" gives "b.c". Brackets are dropped only from the
  // part after the dot: "t.[Name]" gives "Name", while "[Name]" comes back unchanged.
  std::size_t dot = name.find('.');
  if (dot == std::string::npos) return name;
  std::string rest;
  for (char c : name.substr(dot + 1)) {
    if (c != '[' && c != ']') rest += c;
  }
  return rest;
}

// The field type and size of a result column: the source field's type
// (currency and BCD kinds as currency, FMT-BCD as float, text kinds as
// strings), else the CAST target's, else the column's own.
void ColumnFieldType(TxqField& column, TFieldType& type, int& size) {
  // size stays 0 for the fixed-size types; only strings and blobs get a size.
  size = 0;
  // A column with a source field takes its type from that field alone, and the CAST and the
  // column's own type are not consulted.
  if (data::TField* source = column.SourceField()) {
    type = source->DataType();
    if (type == TFieldType::ftFloat) {
      auto* number = dynamic_cast<data::TFloatField*>(source);
      if (number != nullptr && number->Currency()) type = TFieldType::ftCurrency;
    } else if (type == TFieldType::ftBCD) {
      type = TFieldType::ftCurrency;
    } else if (type == TFieldType::ftFMTBcd) {
      type = TFieldType::ftFloat;
    } else if (data::IsStringType(type)) {
      type = TFieldType::ftString;
      // A source string field of size 0 still gets a one-character field.
      size = source->Size() != 0 ? source->Size() : 1;
    } else if (data::IsBlobType(type)) {
      size = source->Size();
    }
    return;
  }
  // Reached only when there is no source field. A CAST to any token not listed falls through to
  // the column's own type.
  switch (column.CastType()) {
    case xqtok::tkCHAR:
      type = TFieldType::ftString;
      size = column.CastLength();
      return;
    case xqtok::tkINTEGER:
      type = TFieldType::ftInteger;
      return;
    case xqtok::tkBOOLEAN:
      type = TFieldType::ftBoolean;
      return;
    case xqtok::tkDATE:
      type = TFieldType::ftDate;
      return;
    case xqtok::tkTIME:
      type = TFieldType::ftTime;
      return;
    case xqtok::tkDATETIME:
      type = TFieldType::ftDateTime;
      return;
    case xqtok::tkFLOAT:
      type = TFieldType::ftFloat;
      return;
    case xqtok::tkMONEY:
      type = TFieldType::ftCurrency;
      return;
    default:
      break;
  }
  // For a data type outside these four, type keeps whatever the caller set, which is ftUnknown in
  // InternalInitFieldDefs.
  switch (column.DataType()) {
    case ttString:
      type = TFieldType::ftString;
      size = column.DataSize();
      return;
    case ttFloat:
      type = TFieldType::ftFloat;
      return;
    case ttInteger:
      type = TFieldType::ftInteger;
      return;
    case ttBoolean:
      type = TFieldType::ftBoolean;
      return;
  }
}

// A date-time value as milliseconds on the day count from 1 January of
// year 1, and back.
double ToMSecs(double value) { return data::TimeStampToMSecs(data::DateTimeToTimeStamp(value)); }
// FromMSecs undoes ToMSecs. StoreColumn converts date slots with ToMSecs, and ReadSlot and
// WriteColumn go back with FromMSecs.
double FromMSecs(double msecs) { return data::TimeStampToDateTime(data::MSecsToTimeStamp(msecs)); }

}  // namespace

// --- Field definitions ------------------------------------------------------------------

void TxQueryDataSet::InternalInitFieldDefs() {
  data::TFieldDefs& defs = FieldDefs();
  // Cleared first so that calling this again rebuilds the definitions instead of appending to
  // them.
  defs.Clear();
  // Persistent fields, when present and not default fields, decide the definitions. The result
  // columns are used only otherwise, and with no result set no definitions are made.
  if (Fields().Count() > 0 && !DefaultFields()) {
    // Persistent fields: one definition per data field, in order.
    for (int i = 0; i < Fields().Count(); ++i) {
      data::TField& field = Fields()[i];
      // Calculated and other non-data fields have no column, so they get no definition.
      if (field.FieldKind() != data::TFieldKind::fkData) continue;
      defs.Add(field.FieldName(), field.DataType(), field.Size());
    }
    return;
  }
  if (!result_set_) return;
  TxqFields& columns = result_set_->Fields();
  for (int i = 0; i < columns.Count(); ++i) {
    TxqField& column = columns.Items(i);
    std::string name = RemoveSquareBrackets(column.FieldName());
    // A column with no name, or only brackets, is defined as "NULL", and repeats become "NULL_1"
    // and so on.
    if (name.empty()) name = "NULL";
    // The handler may change the name before the qualifier is cut and duplicates are numbered.
    if (OnQueryFieldName) OnQueryFieldName(Self(), i, name);
    std::string field_name = AfterQualifier(name);
    // Duplicates are numbered by appending the suffix to the full name before cutting the
    // qualifier. Columns "a.ID" and "b.ID" give "ID" and then AfterQualifier("b.ID_1") = "ID_1";
    // if "ID_1" is taken too, n moves on to 2.
    for (int n = 1; defs.IndexOf(field_name) >= 0; ++n) {
      field_name = AfterQualifier(name + "_" + std::to_string(n));
    }
    TFieldType type = TFieldType::ftUnknown;
    int size = 0;
    ColumnFieldType(column, type, size);
    defs.Add(field_name, type, size);
  }
}

// --- Record buffer layout -----------------------------------------------------------------

void TxQueryDataSet::LayOutBuffer() {
  // Recomputed from scratch. Each slot starts where the previous one ended, with no padding, which
  // is why every slot access goes through memcpy. Example: a string column of width 10, a float
  // and an integer give offsets 0, 11 and 19 and a record_data_size_ of 23. Each buffer holds the
  // bookmark info and then the calculated fields after record_data_size_.
  slots_.clear();
  record_data_size_ = 0;
  if (!result_set_) return;
  TxqFields& columns = result_set_->Fields();
  for (int i = 0; i < columns.Count(); ++i) {
    TxqField& column = columns.Items(i);
    data::TField* source = column.SourceField();
    Slot slot;
    slot.offset = record_data_size_;
    switch (column.DataType()) {
      case ttString:
        slot.kind = SlotKind::kString;
        // One byte more than the column width, for the terminating zero that StoreColumn always
        // writes.
        slot.size = column.ColWidth() + 1;
        break;
      case ttFloat: {
        slot.kind = SlotKind::kFloat;
        slot.size = 8;
        // A float slot marked with a date kind holds milliseconds, converted by StoreColumn with
        // ToMSecs. The kind comes from the source field's type, or from the CAST when there is no
        // source field.
        TFieldType date_type = TFieldType::ftUnknown;
        if (source != nullptr) {
          date_type = source->DataType();
        } else if (column.CastType() == xqtok::tkDATE) {
          date_type = TFieldType::ftDate;
        } else if (column.CastType() == xqtok::tkTIME) {
          date_type = TFieldType::ftTime;
        } else if (column.CastType() == xqtok::tkDATETIME) {
          date_type = TFieldType::ftDateTime;
        }
        if (date_type == TFieldType::ftDate) slot.date = DateKind::kDate;
        if (date_type == TFieldType::ftTime) slot.date = DateKind::kTime;
        if (date_type == TFieldType::ftDateTime) slot.date = DateKind::kDateTime;
        break;
      }
      case ttInteger: {
        slot.kind = SlotKind::kInteger;
        // The slot takes the source field's width when that is 1 or 2 bytes, and 4 otherwise,
        // including for columns without a source field.
        int size = source != nullptr ? source->DataSize() : 4;
        slot.size = size == 1 || size == 2 ? size : 4;
        break;
      }
      case ttBoolean:
        slot.kind = SlotKind::kBoolean;
        // Booleans are kept as a 2-byte word, holding 0 or 0xFFFF.
        slot.size = 2;
        break;
    }
    record_data_size_ += slot.size;
    slots_.push_back(slot);
  }
}

int TxQueryDataSet::BufferOffset(int column) const {
  // at() throws std::out_of_range for a column that has no slot.
  return slots_.at(static_cast<std::size_t>(column)).offset;
}

// Maps each persistent data field to its column by FieldNo - 1; fields with no column or no source
// field are left as they are. Display formats are copied only when both fields are numeric, or
// both are date-time.
void TxQueryDataSet::CopySourceFieldSettings() {
  if (!result_set_) return;
  TxqFields& columns = result_set_->Fields();
  for (int i = 0; i < Fields().Count(); ++i) {
    data::TField& field = Fields()[i];
    if (field.FieldKind() != data::TFieldKind::fkData) continue;
    int index = field.FieldNo() - 1;
    if (index < 0 || index >= columns.Count()) continue;
    TxqField& column = columns.Items(index);
    data::TField* source = column.SourceField();
    if (source == nullptr) continue;
    if (column.UseDisplayLabel()) field.SetDisplayLabel(source->DisplayLabel());
    auto* number = dynamic_cast<data::TNumericField*>(&field);
    auto* source_number = dynamic_cast<data::TNumericField*>(source);
    if (number != nullptr && source_number != nullptr) {
      number->SetDisplayFormat(source_number->DisplayFormat());
    }
    auto* date = dynamic_cast<data::TDateTimeField*>(&field);
    auto* source_date = dynamic_cast<data::TDateTimeField*>(source);
    if (date != nullptr && source_date != nullptr) {
      date->SetDisplayFormat(source_date->DisplayFormat());
    }
  }
}

// --- Result records into buffers -------------------------------------------------------------

void TxQueryDataSet::StoreColumn(int column_index, const std::uint8_t* record, char* buffer) {
  // Needs LayOutBuffer to have run for the current result set, and column_index must have a slot.
  TxqField& column = result_set_->Fields().Items(column_index);
  const Slot& slot = slots_[static_cast<std::size_t>(column_index)];
  char* dest = buffer + slot.offset;
  // A NULL value (or no record) is stored as the empty text, 0 or False.
  static constexpr std::uint8_t kZeros[8] = {};
  const bool present = record != nullptr && column.HasValueIn(record);
  const std::uint8_t* value = present ? column.ValueIn(record) : kZeros;
  switch (slot.kind) {
    case SlotKind::kString: {
      // The text up to its zero byte, cut to the slot, zero-padded.
      const auto* text = reinterpret_cast<const char*>(value);
      // The length is capped by both the column's data size and slot.size - 1, so at least one
      // zero byte always follows the text. An absent value gives length 0 and an all-zero slot.
      const std::size_t length =
          present ? strnlen(text, std::min<std::size_t>(column.DataSize(), slot.size - 1)) : 0;
      std::memcpy(dest, text, length);
      std::memset(dest + length, 0, static_cast<std::size_t>(slot.size) - length);
      break;
    }
    case SlotKind::kFloat: {
      double number;
      std::memcpy(&number, value, sizeof number);
      // A date-time value of 0 is stored as 0 rather than converted, so GetFieldData can report it
      // as NULL. A NULL date-time also arrives here as 0 from kZeros.
      if (slot.date != DateKind::kNone && !(slot.date == DateKind::kDateTime && number == 0)) {
        number = ToMSecs(number);
      }
      std::memcpy(dest, &number, sizeof number);
      break;
    }
    case SlotKind::kInteger: {
      std::int32_t number;
      std::memcpy(&number, value, sizeof number);
      // The value is cast down to the slot's width, so a 1- or 2-byte slot keeps only what that
      // type holds.
      if (slot.size == 1) {
        auto small = static_cast<std::int8_t>(number);
        std::memcpy(dest, &small, 1);
      } else if (slot.size == 2) {
        auto small = static_cast<std::int16_t>(number);
        std::memcpy(dest, &small, 2);
      } else {
        std::memcpy(dest, &number, 4);
      }
      break;
    }
    case SlotKind::kBoolean: {
      std::uint16_t word;
      std::memcpy(&word, value, sizeof word);
      // Any nonzero word becomes 0xFFFF, so every true value is stored the same way.
      word = word != 0 ? 0xFFFF : 0;
      std::memcpy(dest, &word, 2);
      break;
    }
  }
}

// Repositions the result set to index as a side effect. The data slots are filled before the
// calculated fields are cleared and recomputed, so GetCalcFields sees this record's values.
// Without a result set every slot is stored as NULL.
void TxQueryDataSet::FillBuffer(char* buffer, std::int32_t index) {
  PositionResultSet(index);
  // Every column from the record's bytes, read once.
  const std::uint8_t* record = result_set_ ? result_set_->CurrentRecordBytes() : nullptr;
  for (int i = 0; i < static_cast<int>(slots_.size()); ++i) StoreColumn(i, record, buffer);
  // The bookmark is the record index itself.
  SetBookmarkData(buffer, data::BookmarkFromInt32(index));
  SetBookmarkFlag(buffer, data::TBookmarkFlag::bfCurrent);
  ClearCalcFields(buffer);
  GetCalcFields(buffer);
}

// --- Field reads and writes ----------------------------------------------------------------

TxqField* TxQueryDataSet::ColumnOf(const data::TField& field) const {
  // FieldNo is 1-based. Returns null when the field number has no column or no slot, for example
  // when the slots were laid out for fewer columns.
  if (!result_set_) return nullptr;
  int index = field.FieldNo() - 1;
  if (index < 0 || index >= result_set_->Fields().Count() ||
      index >= static_cast<int>(slots_.size())) {
    return nullptr;
  }
  return &result_set_->Fields().Items(index);
}

// Converts a slot into the field's native buffer layout. Slots whose kind matches the field's type
// are copied directly, and the date path is taken when either side is a date. Any other pairing
// goes through a Variant. buffer must hold the field's full data size.
void TxQueryDataSet::ReadSlot(int column_index, const char* record, const data::TField& field,
                              void* buffer) {
  const Slot& slot = slots_[static_cast<std::size_t>(column_index)];
  const char* src = record + slot.offset;
  const TFieldType type = field.DataType();
  auto* out = static_cast<char*>(buffer);
  if (data::IsStringType(type) && slot.kind == SlotKind::kString) {
    // The copy is capped by the slot's text and by the field's size, and a zero byte is written
    // after it, so out needs field.Size() + 1 bytes.
    std::size_t limit = std::min<std::size_t>(static_cast<std::size_t>(slot.size - 1),
                                              static_cast<std::size_t>(field.Size()));
    std::size_t length = strnlen(src, limit);
    std::memcpy(out, src, length);
    out[length] = '\0';
    return;
  }
  // A marked slot already holds milliseconds. An unmarked float read by a date-type field holds a
  // date number and is converted here first.
  if (slot.kind == SlotKind::kFloat && (IsDateTimeType(type) || slot.date != DateKind::kNone)) {
    double value;
    std::memcpy(&value, src, sizeof value);
    double msecs = slot.date != DateKind::kNone ? value : ToMSecs(value);
    data::TTimeStamp stamp = data::MSecsToTimeStamp(msecs);
    if (type == TFieldType::ftDate) {
      // ftDate takes the day count and ftTime the milliseconds of the day from the time stamp,
      // while ftDateTime keeps the milliseconds as a double.
      std::memcpy(out, &stamp.Date, sizeof stamp.Date);
      return;
    }
    if (type == TFieldType::ftTime) {
      std::memcpy(out, &stamp.Time, sizeof stamp.Time);
      return;
    }
    if (type == TFieldType::ftDateTime) {
      std::memcpy(out, &msecs, sizeof msecs);
      return;
    }
    // A non-date field over a date slot, such as a float field, gets the date number back through
    // FromMSecs, not milliseconds.
    data::VariantToFieldData(type, field.Size(), data::Variant(FromMSecs(msecs)), out);
    return;
  }
  if (slot.kind == SlotKind::kFloat &&
      (type == TFieldType::ftFloat || type == TFieldType::ftCurrency)) {
    std::memcpy(out, src, 8);
    return;
  }
  if (slot.kind == SlotKind::kBoolean && type == TFieldType::ftBoolean) {
    std::memcpy(out, src, 2);
    return;
  }
  // Copied directly only when the widths match. A 4-byte slot read by a 2-byte ftSmallint field
  // goes through the Variant below.
  if (slot.kind == SlotKind::kInteger && slot.size == field.DataSize() &&
      (type == TFieldType::ftInteger || type == TFieldType::ftSmallint ||
       type == TFieldType::ftWord || type == TFieldType::ftAutoInc)) {
    std::memcpy(out, src, static_cast<std::size_t>(slot.size));
    return;
  }
  // The slot and the field differ in kind (persistent fields of another
  // type): through a Variant.
  data::Variant value;
  switch (slot.kind) {
    case SlotKind::kString:
      value = data::Variant(std::string(src, strnlen(src, static_cast<std::size_t>(slot.size))));
      break;
    case SlotKind::kFloat: {
      double number;
      std::memcpy(&number, src, sizeof number);
      value = data::Variant(number);
      break;
    }
    case SlotKind::kInteger: {
      std::int32_t number = 0;
      if (slot.size == 1) {
        std::int8_t small;
        std::memcpy(&small, src, 1);
        number = small;
      } else if (slot.size == 2) {
        std::int16_t small;
        std::memcpy(&small, src, 2);
        number = small;
      } else {
        std::memcpy(&number, src, 4);
      }
      value = data::Variant(number);
      break;
    }
    case SlotKind::kBoolean: {
      std::uint16_t word;
      std::memcpy(&word, src, 2);
      value = data::Variant(word != 0);
      break;
    }
  }
  data::VariantToFieldData(type, field.Size(), value, out);
}

// Returns false for NULL. For a data field it repositions the result set to the buffer's record to
// test whether the stored value is present, so the result set's current record changes. With a
// null buffer it only answers whether the value is present.
bool TxQueryDataSet::GetFieldData(data::TField& field, void* buffer) {
  char* record = GetActiveRecordBuffer();
  if (record == nullptr || !result_set_) return false;
  if (field.FieldKind() != data::TFieldKind::fkData) {
    // Calculated fields live after the data slots and the bookmark info.
    return GetCalcFieldData(record + record_data_size_ + kBookmarkInfoSize, field, buffer);
  }
  TxqField* column = ColumnOf(field);
  if (column == nullptr) return false;
  // The null state lives in the buffer's own record.
  std::int32_t index = BufferIndex(record);
  // A buffer whose index lies outside the result's records reads as NULL.
  if (index < 0 || index >= record_count_) return false;
  PositionResultSet(index);
  const std::uint8_t* stored = result_set_->CurrentRecordBytes();
  if (stored == nullptr || !column->HasValueIn(stored)) return false;
  const int column_index = field.FieldNo() - 1;
  const Slot& slot = slots_[static_cast<std::size_t>(column_index)];
  // A stored date-time of 0 counts as NULL, matching StoreColumn, which keeps 0 unconverted.
  if (slot.date == DateKind::kDateTime) {
    double value;
    std::memcpy(&value, record + slot.offset, sizeof value);
    if (value == 0) return false;
  }
  if (buffer != nullptr) ReadSlot(column_index, record, field, buffer);
  return true;
}

// Turns a field's native buffer data into the column's value. A null buffer makes the column NULL.
void TxQueryDataSet::WriteColumn(TxqField& column, const data::TField& field, const void* buffer) {
  if (buffer == nullptr) {
    column.Clear();
    return;
  }
  const auto* bytes = static_cast<const char*>(buffer);
  switch (field.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftGuid:
      column.SetAsString(
          std::string_view(bytes, strnlen(bytes, static_cast<std::size_t>(field.DataSize()))));
      return;
    case TFieldType::ftSmallint: {
      std::int16_t value;
      std::memcpy(&value, bytes, 2);
      column.SetAsInteger(value);
      return;
    }
    case TFieldType::ftWord: {
      // Read unsigned, so 65535 stays 65535 instead of becoming -1.
      std::uint16_t value;
      std::memcpy(&value, bytes, 2);
      column.SetAsInteger(value);
      return;
    }
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: {
      std::int32_t value;
      std::memcpy(&value, bytes, 4);
      column.SetAsInteger(value);
      return;
    }
    case TFieldType::ftBoolean: {
      std::uint16_t value;
      std::memcpy(&value, bytes, 2);
      column.SetAsBoolean(value != 0);
      return;
    }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
      double value;
      std::memcpy(&value, bytes, 8);
      column.SetAsFloat(value);
      return;
    }
    case TFieldType::ftDate: {
      data::TTimeStamp stamp;
      // The buffer holds the day count, and only the time stamp's Date part is filled from it.
      std::memcpy(&stamp.Date, bytes, 4);
      column.SetAsFloat(data::TimeStampToDateTime(stamp));
      return;
    }
    case TFieldType::ftTime: {
      std::int32_t msecs;
      std::memcpy(&msecs, bytes, 4);
      // Milliseconds of the day become a fraction of a day, so noon gives 0.5.
      column.SetAsFloat(static_cast<double>(msecs) / data::kMSecsPerDay);
      return;
    }
    case TFieldType::ftDateTime: {
      double msecs;
      std::memcpy(&msecs, bytes, 8);
      column.SetAsFloat(FromMSecs(msecs));
      return;
    }
    default:
      column.SetAsVariant(data::FieldDataToVariant(field.DataType(), field.Size(), buffer));
      return;
  }
}

// Checks the dataset state and the field before any write, and reports failures through
// DatabaseError. Calculated fields go into the calculated area. Data fields are validated, written
// into the result record at the buffer's index, and then the buffer's slot is refreshed from that
// record.
void TxQueryDataSet::SetFieldData(data::TField& field, const void* buffer) {
  const data::TDataSetState state = State();
  if (!IsWriteState(state)) DatabaseError(data::dsmsg::kNotEditing);
  char* record = GetActiveRecordBuffer();
  if (record == nullptr || !result_set_) DatabaseError(data::dsmsg::kNotEditing);
  if (field.FieldKind() != data::TFieldKind::fkData) {
    SetCalcFieldData(record + record_data_size_ + kBookmarkInfoSize, field, buffer);
  } else {
    if (state == data::TDataSetState::dsCalcFields) DatabaseError(data::dsmsg::kNotEditing);
    // A read-only field can still be set while key or filter values are being entered.
    if (field.ReadOnly() && state != data::TDataSetState::dsSetKey &&
        state != data::TDataSetState::dsFilter) {
      DatabaseError(data::msg::Fill(data::dsmsg::kFieldReadOnly, {field.DisplayName()}));
    }
    TxqField* column = ColumnOf(field);
    std::int32_t index = BufferIndex(record);
    if (column == nullptr || index < 0 || index >= record_count_) {
      DatabaseError(data::dsmsg::kRecordNotFound);
    }
    // Validation runs before the result set is positioned or the column written.
    field.Validate(buffer);
    // The value goes into the buffer's own record, then the buffer takes
    // it back as the column holds it (cut to its size, as a date number).
    PositionResultSet(index);
    WriteColumn(*column, field, buffer);
    StoreColumn(field.FieldNo() - 1, result_set_->CurrentRecordBytes(), record);
  }
  // No field-change event is sent in the calc-fields, filter or new-value states.
  if (state != data::TDataSetState::dsCalcFields && state != data::TDataSetState::dsFilter &&
      state != data::TDataSetState::dsNewValue) {
    DataEvent(data::TDataEvent::deFieldChange, &field);
  }
}

}  // namespace zl::sql
