// Field classes, field-data exchange forms, the field list and the field
// definitions.
#include <cmath>
#include <cstring>

#include "platform/data/conversions.h"
#include "platform/data/dataset.h"
#include "platform/data/dataset_messages.h"
#include "platform/data/exceptions.h"
#include "platform/data/fields.h"
#include "platform/data/messages.h"
#include "platform/data/strings.h"

namespace zl::data {

namespace {

// Copies a value of a plain type out of / into raw field data.
template <class T>
T Load(const void* data) {
  // Copies through memcpy because record bytes carry no alignment guarantee for T; data must hold
  // at least sizeof(T) bytes.
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

template <class T>
void Store(void* data, T value) {
  // Writes exactly sizeof value bytes and leaves any bytes after them as they were, so callers
  // that zero a buffer first keep the unused tail at zero.
  std::memcpy(data, &value, sizeof value);
}

// Rounds to the nearest integer, halves to even, as the class library does.
double RoundEven(double value) { return std::nearbyint(value); }

// Strips leading and trailing bytes at or below the space code, so control characters go as well;
// text that is all blank gives an empty string.
std::string TrimText(std::string_view text) {
  // The casts to unsigned char keep bytes above 127 from reading as negative and being trimmed as
  // blanks.
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

// A zeroed buffer of a field's data size, on the stack for the usual sizes
// so that reading or writing a text allocates nothing but the text.
class FieldBuffer {
 public:
  // Sizes above 512 switch data_ to a zeroed heap string; otherwise only the first size bytes of
  // local_ are zeroed, which is all a caller may touch.
  explicit FieldBuffer(std::size_t size) {
    if (size > sizeof local_) {
      heap_.assign(size, '\0');
      data_ = heap_.data();
    } else {
      std::memset(local_, 0, size);
    }
  }
  // A copy would keep data_ pointing into the source's local_ array, so copying is ruled out.
  FieldBuffer(const FieldBuffer&) = delete;
  FieldBuffer& operator=(const FieldBuffer&) = delete;
  char* data() { return data_; }

 private:
  // 512 bytes covers string fields up to 511 characters, since their data size adds one byte for
  // the terminator.
  char local_[512];
  std::string heap_;
  char* data_ = local_;
};

}  // namespace

// --- Type facts ----------------------------------------------------------------

const char* FieldTypeName(TFieldType type) {
  // Indexed by the numeric value of TFieldType, so each name must sit at the position of its
  // enumerator.
  static constexpr const char* kNames[] = {
      "Unknown",     "String",  "Smallint",  "Integer",    "Word",     "Boolean",    "Float",
      "Currency",    "BCD",     "Date",      "Time",       "DateTime", "Bytes",      "VarBytes",
      "AutoInc",     "Blob",    "Memo",      "Graphic",    "FmtMemo",  "ParadoxOle", "DBaseOle",
      "TypedBinary", "Cursor",  "FixedChar", "WideString", "Largeint", "ADT",        "Array",
      "Reference",   "DataSet", "Guid",      "FMTBcd"};
  auto i = static_cast<std::size_t>(type);
  // Any value past the table, including a negative one that wraps to a huge size_t, yields
  // "Unknown" instead of reading beyond the array.
  return i < std::size(kNames) ? kNames[i] : "Unknown";
}

// Only these seven kinds count as blobs; ftWideString and the other variable kinds do not.
bool IsBlobType(TFieldType type) {
  switch (type) {
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftTypedBinary:
      return true;
    default:
      return false;
  }
}

bool IsStringType(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
         type == TFieldType::ftWideString || type == TFieldType::ftGuid;
}

// Gives the byte count of a field's record data: text kinds add one byte for the terminator (size
// 20 gives 21), Boolean takes a 2-byte word, Date and Time take 4, and DateTime is an 8-byte
// double. Blobs and all other kinds report 0.
int FieldDataSize(TFieldType type, int size) {
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftGuid:
      return size + 1;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
      return 2;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
      return 4;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime:
    case TFieldType::ftLargeint:
      return 8;
    default:
      return 0;
  }
}

// --- Time stamps -----------------------------------------------------------------

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  // trunc cuts toward zero and the fraction is taken as an absolute value, so a negative value
  // keeps a positive time of day. For example, -1.25 gives whole -1, a time of a quarter of
  // kMSecsPerDay and a date of kDateDelta - 1.
  double whole = std::trunc(value);
  auto time = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * kMSecsPerDay));
  auto date = static_cast<std::int64_t>(whole) + kDateDelta;
  // Rounding a fraction just under one day can give exactly kMSecsPerDay; that is moved into the
  // date so Time stays below one day.
  if (time >= kMSecsPerDay) {  // rounds up to the next midnight
    time -= kMSecsPerDay;
    ++date;
  }
  return TTimeStamp{static_cast<std::int32_t>(time), static_cast<std::int32_t>(date)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  // Mirrors the fabs in DateTimeToTimeStamp: on negative day counts the fraction is subtracted, so
  // Date kDateDelta - 1 with a quarter-day Time comes back as -1.25.
  double days = static_cast<double>(stamp.Date) - kDateDelta;
  double fraction = static_cast<double>(stamp.Time) / kMSecsPerDay;
  return days >= 0 ? days + fraction : days - fraction;
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
  // Counts from the stamp's own day zero, not from kDateDelta, so the result matches what
  // MSecsToTimeStamp takes back.
  return static_cast<double>(stamp.Date) * kMSecsPerDay + stamp.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  // floor rather than trunc keeps the remaining time non-negative for negative totals; the
  // rounding carry below works as in DateTimeToTimeStamp.
  double days = std::floor(msecs / kMSecsPerDay);
  double time = std::round(msecs - days * kMSecsPerDay);
  if (time >= kMSecsPerDay) {
    time -= kMSecsPerDay;
    days += 1;
  }
  return TTimeStamp{static_cast<std::int32_t>(time), static_cast<std::int32_t>(days)};
}

// --- Exchange forms ------------------------------------------------------------------

bool VariantToFieldData(TFieldType type, int size, const Variant& value, void* dest) {
  // dest must hold FieldDataSize bytes. It is zeroed over that whole size first, so a clear value
  // leaves all zeros, and the false return tells the caller the value is null. Kinds not handled
  // below still return true with nothing written.
  int bytes = FieldDataSize(type, size);
  std::memset(dest, 0, static_cast<std::size_t>(bytes));
  if (value.IsClear()) return false;
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftGuid: {
      // A text is copied from where it is; other kinds go through their text.
      const std::string* stored = value.StringValue();
      const std::string converted = stored != nullptr ? std::string() : value.AsString();
      const std::string& text = stored != nullptr ? *stored : converted;
      // At most size bytes are copied, so longer text is cut and the extra byte stays zero as the
      // terminator.
      std::memcpy(dest, text.data(),
                  std::min<std::size_t>(text.size(), static_cast<std::size_t>(size)));
      break;
    }
    case TFieldType::ftSmallint:
      Store<std::int16_t>(dest, static_cast<std::int16_t>(value.AsInteger()));
      break;
    case TFieldType::ftWord:
      Store<std::uint16_t>(dest, static_cast<std::uint16_t>(value.AsInteger()));
      break;
    case TFieldType::ftBoolean:
      // True is stored with every bit set; readers treat any nonzero word as true.
      Store<std::uint16_t>(dest, value.AsBoolean() ? 0xFFFF : 0);
      break;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      Store<std::int32_t>(dest, value.AsInteger());
      break;
    case TFieldType::ftLargeint:
      Store<std::int64_t>(dest, value.AsInt64());
      break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      Store<double>(dest, value.AsFloat());
      break;
    case TFieldType::ftDate:
      // ftDate keeps only the day number, so the time of day is dropped.
      Store<std::int32_t>(dest, DateTimeToTimeStamp(value.AsDateTime()).Date);
      break;
    case TFieldType::ftTime:
      // ftTime keeps only the milliseconds into the day, so the date is dropped.
      Store<std::int32_t>(dest, DateTimeToTimeStamp(value.AsDateTime()).Time);
      break;
    case TFieldType::ftDateTime:
      // DateTime is stored as milliseconds from the stamp's day zero, in a double;
      // FieldDataToVariant undoes this with MSecsToTimeStamp.
      Store<double>(dest, TimeStampToMSecs(DateTimeToTimeStamp(value.AsDateTime())));
      break;
    default:
      break;
  }
  return true;
}

Variant FieldDataToVariant(TFieldType type, int size, const void* data) {
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftGuid: {
      const char* text = static_cast<const char*>(data);
      // strnlen is bounded by size, so a text that fills all size bytes with no terminator is
      // still read safely up to size.
      return Variant(std::string(text, strnlen(text, static_cast<std::size_t>(size))));
    }
    case TFieldType::ftSmallint:
      return Variant(static_cast<int>(Load<std::int16_t>(data)));
    case TFieldType::ftWord:
      return Variant(static_cast<int>(Load<std::uint16_t>(data)));
    case TFieldType::ftBoolean:
      return Variant(Load<std::uint16_t>(data) != 0);
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
      return Variant(static_cast<int>(Load<std::int32_t>(data)));
    case TFieldType::ftLargeint:
      return Variant(Load<std::int64_t>(data));
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return Variant(Load<double>(data));
    case TFieldType::ftDate:
      // Time 0 makes a stored date read back as midnight of that day.
      return Variant::FromDateTime(TimeStampToDateTime(TTimeStamp{0, Load<std::int32_t>(data)}));
    case TFieldType::ftTime:
      return Variant::FromDateTime(
          TimeStampToDateTime(TTimeStamp{Load<std::int32_t>(data), kDateDelta}));
    case TFieldType::ftDateTime:
      return Variant::FromDateTime(TimeStampToDateTime(MSecsToTimeStamp(Load<double>(data))));
    default:
      // Blob and other kinds have no fixed layout and read as null here.
      return Variant::Null();
  }
}

// --- TField --------------------------------------------------------------------------

TField::TField(TFieldType type) : data_type_(type) {}

TField::~TField() = default;

void TField::SetFieldKind(TFieldKind kind) { field_kind_ = kind; }

// Returns -1 when the field has no dataset; otherwise it finds the field's position in the
// dataset's list by a linear search.
int TField::Index() const { return dataset_ ? dataset_->Fields().IndexOf(*this) : -1; }

// The check runs first, so an invalid size throws and leaves size_ unchanged.
void TField::SetSize(int size) {
  CheckTypeSize(size);
  size_ = size;
}

// The base class accepts only size 0; field classes that carry a size override this check.
void TField::CheckTypeSize(int size) const {
  if (size != 0) throw EDatabaseError(dsmsg::kInvalidFieldSize);
}

const std::string& TField::DisplayLabel() const {
  // An empty label falls back to the field name.
  return display_label_.empty() ? field_name_ : display_label_;
}

// A read-only flag always wins; calculated fields can change even without a dataset; any other
// field follows its dataset and is unmodifiable without one.
bool TField::CanModify() const {
  if (read_only_) return false;
  if (IsCalculated()) return true;
  return dataset_ != nullptr && dataset_->CanModify();
}

bool TField::GetData(void* buffer) const {
  // While Validate is running, reads come from the pending buffer, so an OnValidate handler sees
  // the proposed value; a null pending buffer reads as a null field. A null buffer argument only
  // asks whether a value is present.
  if (validating_active_) {
    if (validating_ == nullptr) return false;
    if (buffer != nullptr) std::memcpy(buffer, validating_, static_cast<std::size_t>(DataSize()));
    return true;
  }
  if (dataset_ == nullptr) throw EDatabaseError(msg::Fill(dsmsg::kFieldNoDataSet, {DisplayName()}));
  // The dataset's reader takes a non-const field, hence the const_cast; fields with no dataset
  // have already thrown above.
  return dataset_->GetFieldData(const_cast<TField&>(*this), buffer);
}

void TField::SetData(const void* buffer) {
  if (dataset_ == nullptr) throw EDatabaseError(msg::Fill(dsmsg::kFieldNoDataSet, {DisplayName()}));
  dataset_->SetFieldData(*this, buffer);
}

void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  // The guard resets both members on every way out, including an exception thrown by OnValidate,
  // so later reads go back to the dataset.
  struct Reset {
    TField& f;
    ~Reset() {
      f.validating_active_ = false;
      f.validating_ = nullptr;
    }
  } reset{*this};
  // These are set before the handler runs so that GetData, called from inside it, takes the
  // pending path.
  validating_ = buffer;
  validating_active_ = true;
  OnValidate(*this);
}

void TField::Change() {
  if (OnChange) OnChange(*this);
}

// Passing a null buffer makes GetData report presence without copying any bytes.
bool TField::IsNull() const { return !GetData(nullptr); }

void TField::AccessError(const char* type_name) const {
  throw EDatabaseError(msg::Fill(dsmsg::kFieldAccessError, {DisplayName(), type_name}));
}

void TField::RangeError(const std::string& value, const std::string& min,
                        const std::string& max) const {
  throw EDatabaseError(msg::Fill(dsmsg::kFieldRangeError, {value, DisplayName(), min, max}));
}

// The base accessors all throw through AccessError, which never returns; each field class
// overrides only the conversions it supports.
std::string TField::AsString() const { AccessError("String"); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
std::int32_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(std::int32_t) { AccessError("Integer"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }

Variant TField::AsVariant() const {
  // The base variant form is the field's text, and null when no value is present.
  if (IsNull()) return Variant::Null();
  return Variant(AsString());
}

void TField::SetAsVariant(const Variant& value) {
  // A clear variant clears the field rather than being converted.
  if (value.IsClear()) {
    Clear();
    return;
  }
  switch (data_type_) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
      // Double and date variants on integer kinds go through SetAsFloat, so the field class
      // applies its own rounding and range check to the fraction.
      if (value.Type() == VarType::Double || value.Type() == VarType::Date) {
        SetAsFloat(value.AsFloat());
      } else {
        SetAsInteger(value.AsInteger());
      }
      break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      SetAsFloat(value.AsFloat());
      break;
    case TFieldType::ftBoolean:
      SetAsBoolean(value.AsBoolean());
      break;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      SetAsDateTime(value.AsDateTime());
      break;
    default:
      // String, blob and other kinds take the variant's text.
      SetAsString(value.AsString());
      break;
  }
}

// The flag is ignored; display text equals AsString.
std::string TField::GetText(bool) const { return AsString(); }

// Copying through the variant lets SetAsVariant convert between kinds, and a null source clears
// this field.
void TField::Assign(const TField& source) { SetAsVariant(source.AsVariant()); }

// --- TStringField ----------------------------------------------------------------------

TStringField::TStringField(TFieldType type) : TField(type) { SetSize(20); }

void TStringField::CheckTypeSize(int size) const {
  // String fields accept sizes from 0 to 8192; the constructor's default of 20 passes this check.
  if (size < 0 || size > 8192) throw EDatabaseError(dsmsg::kInvalidFieldSize);
}

std::string TStringField::AsString() const {
  // The zeroed buffer of Size + 1 bytes guarantees a terminator, and a null field gives an empty
  // string, the same as empty text.
  FieldBuffer buffer(static_cast<std::size_t>(DataSize()));
  char* data = buffer.data();
  if (!GetData(data)) return std::string();
  std::size_t length = strnlen(data, static_cast<std::size_t>(Size()));
  // Fixed-width text loses trailing spaces: a Size 5 value "ab   " reads as "ab".
  if (DataType() == TFieldType::ftFixedChar) {
    while (length > 0 && data[length - 1] == ' ') --length;
  }
  return std::string(data, length);
}

void TStringField::SetAsString(const std::string& value) {
  FieldBuffer buffer(static_cast<std::size_t>(DataSize()));
  // Text longer than Size is cut; the zeroed buffer supplies the terminator and any padding bytes.
  std::memcpy(buffer.data(), value.data(),
              std::min<std::size_t>(value.size(), static_cast<std::size_t>(Size())));
  SetData(buffer.data());
}

// Numeric and date access on a string field parses or formats its text through the conversion
// helpers.
double TStringField::AsFloat() const { return StrToFloat(AsString()); }
void TStringField::SetAsFloat(double value) { SetAsString(FloatToStr(value)); }
std::int32_t TStringField::AsInteger() const { return StrToInt(AsString()); }
void TStringField::SetAsInteger(std::int32_t value) { SetAsString(IntToStr(value)); }

bool TStringField::AsBoolean() const {
  std::string text = AsString();
  // Only a first letter T, t, Y or y counts as true; empty or null text reads false.
  return !text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
}

// "T" and "F" are chosen so AsBoolean reads them back as the same value.
void TStringField::SetAsBoolean(bool value) { SetAsString(value ? "T" : "F"); }
TDateTime TStringField::AsDateTime() const { return StrToDateTime(AsString()); }
void TStringField::SetAsDateTime(TDateTime value) { SetAsString(DateTimeToStr(value)); }

Variant TStringField::AsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(AsString());
}

// --- TIntegerField ----------------------------------------------------------------------

TIntegerField::TIntegerField(TFieldType type) : TNumericField(type) {}

// The range follows the storage: signed 16-bit for ftSmallint, unsigned 16-bit for ftWord, signed
// 32-bit for ftInteger, ftAutoInc and anything else.
std::int64_t TIntegerField::MinValue() const {
  switch (DataType()) {
    case TFieldType::ftSmallint:
      return -32768;
    case TFieldType::ftWord:
      return 0;
    default:
      return INT32_MIN;
  }
}

std::int64_t TIntegerField::MaxValue() const {
  switch (DataType()) {
    case TFieldType::ftSmallint:
      return 32767;
    case TFieldType::ftWord:
      return 65535;
    default:
      return INT32_MAX;
  }
}

namespace {

// Reads an integer field's value; false when null.
bool ReadInteger(const TIntegerField& field, std::int64_t& value) {
  // Four bytes fit the widest integer layout, and the 16-bit kinds use the first two; value is 0
  // when the field is null.
  char data[4] = {};
  value = 0;
  if (!field.GetData(data)) return false;
  switch (field.DataType()) {
    case TFieldType::ftSmallint:
      value = Load<std::int16_t>(data);
      break;
    case TFieldType::ftWord:
      value = Load<std::uint16_t>(data);
      break;
    default:
      value = Load<std::int32_t>(data);
      break;
  }
  return true;
}

}  // namespace

std::string TIntegerField::AsString() const {
  std::int64_t value;
  return ReadInteger(*this, value) ? IntToStr(value) : std::string();
}

void TIntegerField::SetAsString(const std::string& value) {
  // Blank text clears the field. Parsing to 64 bits lets values beyond 32 bits reach the range
  // check instead of wrapping: "70000" on an ftSmallint field throws a range error citing -32768
  // and 32767.
  std::string text = TrimText(value);
  if (text.empty()) {
    Clear();
    return;
  }
  std::int64_t number = StrToInt64(text);
  if (number < MinValue() || number > MaxValue()) {
    // RangeError throws, so the narrowing cast below only ever sees an in-range number.
    RangeError(text, IntToStr(MinValue()), IntToStr(MaxValue()));
  }
  SetAsInteger(static_cast<std::int32_t>(number));
}

double TIntegerField::AsFloat() const {
  std::int64_t value;
  // A null field reads as 0.
  ReadInteger(*this, value);
  return static_cast<double>(value);
}

void TIntegerField::SetAsFloat(double value) {
  // Rounds half to even (2.5 gives 2, 3.5 gives 4), and the range is tested after rounding:
  // 32767.4 on ftSmallint stores 32767, while 32767.6 rounds to 32768 and throws. The negated test
  // also rejects NaN.
  double rounded = RoundEven(value);
  if (!(rounded >= static_cast<double>(MinValue()) && rounded <= static_cast<double>(MaxValue()))) {
    RangeError(FloatToStr(value), IntToStr(MinValue()), IntToStr(MaxValue()));
  }
  SetAsInteger(static_cast<std::int32_t>(rounded));
}

std::int32_t TIntegerField::AsInteger() const {
  std::int64_t value;
  ReadInteger(*this, value);
  return static_cast<std::int32_t>(value);
}

void TIntegerField::SetAsInteger(std::int32_t value) {
  // Checked against the kind's range before narrowing, so an ftWord field rejects negatives
  // instead of storing them wrapped.
  if (value < MinValue() || value > MaxValue()) {
    RangeError(IntToStr(value), IntToStr(MinValue()), IntToStr(MaxValue()));
  }
  // The unused tail stays zero, whichever width is written.
  char data[4] = {};
  switch (DataType()) {
    case TFieldType::ftSmallint:
      Store<std::int16_t>(data, static_cast<std::int16_t>(value));
      break;
    case TFieldType::ftWord:
      Store<std::uint16_t>(data, static_cast<std::uint16_t>(value));
      break;
    default:
      Store<std::int32_t>(data, value);
      break;
  }
  SetData(data);
}

Variant TIntegerField::AsVariant() const {
  std::int64_t value;
  if (!ReadInteger(*this, value)) return Variant::Null();
  return Variant(value);
}

// --- TFloatField ----------------------------------------------------------------------------

TFloatField::TFloatField(TFieldType type) : TNumericField(type) {}

// Stored exactly like a float field; only the currency flag differs.
TCurrencyField::TCurrencyField() : TFloatField(TFieldType::ftCurrency) { SetCurrency(true); }

namespace {

bool ReadDouble(const TField& field, double& value) {
  // GetData copies the 8 stored bytes straight into the double, which stays 0 when the field is
  // null.
  value = 0;
  return field.GetData(&value);
}

}  // namespace

std::string TFloatField::AsString() const {
  double value;
  return ReadDouble(*this, value) ? FloatToStr(value) : std::string();
}

void TFloatField::SetAsString(const std::string& value) {
  // Blank text clears the field instead of parsing.
  std::string text = TrimText(value);
  if (text.empty()) {
    Clear();
    return;
  }
  SetAsFloat(StrToFloat(text));
}

double TFloatField::AsFloat() const {
  double value;
  ReadDouble(*this, value);
  return value;
}

// The double's own bytes are the record data for ftFloat and ftCurrency.
void TFloatField::SetAsFloat(double value) { SetData(&value); }

std::int32_t TFloatField::AsInteger() const {
  // Rounds half to even; a value outside the 32-bit range, or NaN, throws a range error.
  double rounded = RoundEven(AsFloat());
  if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) {
    RangeError(FloatToStr(AsFloat()), IntToStr(INT32_MIN), IntToStr(INT32_MAX));
  }
  return static_cast<std::int32_t>(rounded);
}

void TFloatField::SetAsInteger(std::int32_t value) { SetAsFloat(value); }

Variant TFloatField::AsVariant() const {
  double value;
  if (!ReadDouble(*this, value)) return Variant::Null();
  return Variant(value);
}

// --- TBooleanField -------------------------------------------------------------------------------

TBooleanField::TBooleanField() : TField(TFieldType::ftBoolean) {}

namespace {

// The same words are written by AsString and matched as prefixes by SetAsString.
constexpr char kTrueText[] = "True";
constexpr char kFalseText[] = "False";

bool ReadBoolean(const TField& field, bool& value) {
  std::uint16_t word = 0;
  bool present = field.GetData(&word);
  // Any nonzero word is true, and a null field reads false.
  value = present && word != 0;
  return present;
}

// True when text is a leading part of word, ignoring case.
bool IsPrefixOf(const std::string& text, std::string_view word) {
  // Text longer than the word never matches: "tr" and "TRUE" match "True", but "Truthy" does not.
  return text.size() <= word.size() && AnsiSameText(text, word.substr(0, text.size()));
}

}  // namespace

std::string TBooleanField::AsString() const {
  bool value;
  if (!ReadBoolean(*this, value)) return std::string();
  return value ? kTrueText : kFalseText;
}

void TBooleanField::SetAsString(const std::string& value) {
  // Empty text clears; unlike the numeric fields, the text is not trimmed, so " true" or "yes"
  // throws kInvalidBoolValue.
  if (value.empty()) {
    Clear();
  } else if (IsPrefixOf(value, kFalseText)) {
    SetAsBoolean(false);
  } else if (IsPrefixOf(value, kTrueText)) {
    SetAsBoolean(true);
  } else {
    throw EDatabaseError(msg::Fill(dsmsg::kInvalidBoolValue, {value, DisplayName()}));
  }
}

bool TBooleanField::AsBoolean() const {
  bool value;
  ReadBoolean(*this, value);
  return value;
}

void TBooleanField::SetAsBoolean(bool value) {
  // All bits set for true matches what VariantToFieldData stores for ftBoolean.
  std::uint16_t word = value ? 0xFFFF : 0;
  SetData(&word);
}

Variant TBooleanField::AsVariant() const {
  bool value;
  if (!ReadBoolean(*this, value)) return Variant::Null();
  return Variant(value);
}

// --- TDateTimeField
// --------------------------------------------------------------------------------

TDateTimeField::TDateTimeField(TFieldType type) : TField(type) {}

namespace {

bool ReadDateTime(const TField& field, TDateTime& value) {
  // Eight bytes fit the DateTime double, and ftDate and ftTime use the first four; the size
  // argument of 0 is ignored for these kinds.
  char data[8] = {};
  value = 0;
  if (!field.GetData(data)) return false;
  value = FieldDataToVariant(field.DataType(), 0, data).AsDateTime();
  return true;
}

}  // namespace

std::string TDateTimeField::AsString() const {
  TDateTime value;
  if (!ReadDateTime(*this, value)) return std::string();
  // The text form follows the kind: date only, time only, or both.
  switch (DataType()) {
    case TFieldType::ftDate:
      return DateToStr(value);
    case TFieldType::ftTime:
      return TimeToStr(value);
    default:
      return DateTimeToStr(value);
  }
}

void TDateTimeField::SetAsString(const std::string& value) {
  // Blank text clears the field; otherwise it is parsed with the parser for the kind.
  std::string text = TrimText(value);
  if (text.empty()) {
    Clear();
    return;
  }
  switch (DataType()) {
    case TFieldType::ftDate:
      SetAsDateTime(StrToDate(text));
      break;
    case TFieldType::ftTime:
      SetAsDateTime(StrToTime(text));
      break;
    default:
      SetAsDateTime(StrToDateTime(text));
      break;
  }
}

// TDateTime converts directly to and from double, so the float form is the day count with its
// fraction.
double TDateTimeField::AsFloat() const { return AsDateTime(); }
void TDateTimeField::SetAsFloat(double value) { SetAsDateTime(value); }

TDateTime TDateTimeField::AsDateTime() const {
  TDateTime value;
  ReadDateTime(*this, value);
  return value;
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
  char data[8];
  // VariantToFieldData zeroes this kind's data size before writing, so the uninitialised array is
  // fully set for all three kinds.
  VariantToFieldData(DataType(), 0, Variant::FromDateTime(value), data);
  SetData(data);
}

Variant TDateTimeField::AsVariant() const {
  TDateTime value;
  if (!ReadDateTime(*this, value)) return Variant::Null();
  return Variant::FromDateTime(value);
}

// --- TBlobField
// ------------------------------------------------------------------------------------

TBlobField::TBlobField(TFieldType type) : TField(type) {}

void TBlobField::CheckTypeSize(int size) const {
  // Blob fields take any non-negative size.
  if (size < 0) throw EDatabaseError(dsmsg::kInvalidFieldSize);
}

namespace {

// Every call asks the dataset for a new stream owned by the caller and released when that owner
// goes out of scope.
std::unique_ptr<TStream> OpenBlob(const TBlobField& field, TBlobStreamMode mode) {
  TDataSet* dataset = field.DataSet();
  if (dataset == nullptr)
    throw EDatabaseError(msg::Fill(dsmsg::kFieldNoDataSet, {field.DisplayName()}));
  return dataset->CreateBlobStream(const_cast<TBlobField&>(field), mode);
}

}  // namespace

std::string TBlobField::AsString() const {
  auto stream = OpenBlob(*this, TBlobStreamMode::bmRead);
  // Reads from the start so the whole blob is returned whatever position the stream opens at.
  stream->SetPosition(0);
  return stream->ReadRest();
}

void TBlobField::SetAsString(const std::string& value) {
  auto stream = OpenBlob(*this, TBlobStreamMode::bmWrite);
  stream->WriteString(value);
}

Variant TBlobField::AsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(AsString());
}

// Opens a write stream and releases it without writing, leaving the blob as a bare write-mode open
// leaves it in the dataset.
void TBlobField::Clear() { OpenBlob(*this, TBlobStreamMode::bmWrite).reset(); }

void TBlobField::Assign(const TField& source) {
  // A null source clears this blob; anything else is copied as its text form.
  if (source.IsNull()) {
    Clear();
  } else {
    SetAsString(source.AsString());
  }
}

void TBlobField::SaveToStream(TStream& stream) const { stream.WriteString(AsString()); }

void TBlobField::LoadFromStream(TStream& stream) { SetAsString(stream.ReadRest()); }

std::int64_t TBlobField::BlobSize() const {
  // Each call opens a new read stream just to read its size.
  return OpenBlob(*this, TBlobStreamMode::bmRead)->Size();
}

// --- Field kinds by type -------------------------------------------------------------------------

std::unique_ptr<TField> CreateDefaultField(TFieldType type) {
  // ftWideString is not in the text cases and is not a blob, so like any other unmatched kind it
  // returns nullptr, and callers must check for it. ftMemo gets TMemoField, and the remaining blob
  // kinds get TBlobField.
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftGuid:
      return std::make_unique<TStringField>(type);
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
      return std::make_unique<TIntegerField>(type);
    case TFieldType::ftFloat:
      return std::make_unique<TFloatField>();
    case TFieldType::ftCurrency:
      return std::make_unique<TCurrencyField>();
    case TFieldType::ftBoolean:
      return std::make_unique<TBooleanField>();
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      return std::make_unique<TDateTimeField>(type);
    case TFieldType::ftMemo:
      return std::make_unique<TMemoField>();
    default:
      if (IsBlobType(type)) return std::make_unique<TBlobField>(type);
      return nullptr;
  }
}

// --- TFields
// ----------------------------------------------------------------------------------------

TField& TFields::operator[](int index) const {
  // Out-of-range indexes throw EListError instead of touching the vector.
  if (index < 0 || index >= Count())
    throw EListError(msg::Fill(dsmsg::kListIndex, {IntToStr(index)}));
  return *fields_[static_cast<std::size_t>(index)];
}

TField& TFields::Add(std::unique_ptr<TField> field) {
  // Names are compared without regard to case through FindField, and empty names skip the check,
  // so several unnamed fields can coexist.
  if (!field->FieldName().empty() && FindField(field->FieldName()) != nullptr) {
    throw EDatabaseError(msg::Fill(dsmsg::kDuplicateFieldName, {field->FieldName()}));
  }
  // The list takes ownership and binds the field to its own dataset; since each field sits behind
  // its own pointer, the returned reference survives later Adds.
  field->dataset_ = dataset_;
  fields_.push_back(std::move(field));
  return *fields_.back();
}

// Matching is by identity; erasing the owning pointer destroys the field, and a field not in the
// list is ignored.
void TFields::Remove(TField& field) {
  for (auto it = fields_.begin(); it != fields_.end(); ++it) {
    if (it->get() == &field) {
      fields_.erase(it);
      return;
    }
  }
}

// Destroys every field in the list.
void TFields::Clear() { fields_.clear(); }

int TFields::IndexOf(const TField& field) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].get() == &field) return static_cast<int>(i);
  }
  return -1;
}

TField* TFields::FindField(std::string_view name) const {
  for (const auto& field : fields_) {
    // The first name matching without regard to case wins.
    if (AnsiSameText(field->FieldName(), name)) return field.get();
  }
  return nullptr;
}

// --- TFieldDefs
// --------------------------------------------------------------------------------------

TFieldDef& TFieldDefs::operator[](int index) {
  if (index < 0 || index >= Count())
    throw EListError(msg::Fill(dsmsg::kListIndex, {IntToStr(index)}));
  return defs_[static_cast<std::size_t>(index)];
}

const TFieldDef& TFieldDefs::operator[](int index) const {
  // Reuses the checked non-const version, so both forms throw the same EListError.
  return const_cast<TFieldDefs&>(*this)[index];
}

TFieldDef& TFieldDefs::Add(std::string name, TFieldType type, int size, bool required) {
  TFieldDef def;
  def.Name = std::move(name);
  def.DataType = type;
  def.Size = size;
  def.Required = required;
  // FieldNo is the 1-based position at the time of adding; names are not checked for duplicates.
  def.FieldNo = Count() + 1;
  defs_.push_back(std::move(def));
  return defs_.back();
}

int TFieldDefs::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < defs_.size(); ++i) {
    // The first definition whose name matches without regard to case wins.
    if (AnsiSameText(defs_[i].Name, name)) return static_cast<int>(i);
  }
  return -1;
}

const TFieldDef& TFieldDefs::Find(std::string_view name) const {
  int index = IndexOf(name);
  // Throws kFieldNotFound with the requested name when no definition matches.
  if (index < 0) throw EDatabaseError(msg::Fill(dsmsg::kFieldNotFound, {std::string(name)}));
  return defs_[static_cast<std::size_t>(index)];
}

}  // namespace zl::data
