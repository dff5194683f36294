// Field kinds: the field-data exchange forms, conversions, the class
// library's field errors, validation and change events, calculated fields,
// blob fields and default fields from definitions.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/data/conversions.h"
#include "platform/data/format_settings.h"
#include "platform/data/memdataset.h"

namespace zl::data {
namespace {

// Checks that a date-time splits into a day count and the milliseconds of the day, rebuilds to the
// same value, and survives a round trip through a single millisecond total.
TEST(DataSetTimeStamp, SplitsAndJoinsDateTimes) {
  struct Case {
    TDateTime value;
    TTimeStamp stamp;
  };
  // Worked example: 1.5 is one day past the 693594 base, giving day 693595, and half a day, giving
  // 43200000 ms. For -1.25 the day steps back to 693593 while the 0.25 fraction still becomes
  // 21600000 ms. 0.75 of a day is 64800000 ms.
  const Case cases[] = {
      {0.0, {0, 693594}},             // 30 December 1899
      {1.5, {43200000, 693595}},      // 31 December 1899, noon
      {-1.25, {21600000, 693593}},    // 29 December 1899, 06:00
      {EncodeDate(1, 1, 1), {0, 1}},  // day 1 of the day count
      {EncodeDate(2024, 2, 29) + 0.75, {64800000, 738945}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TTimeStamp stamp = DateTimeToTimeStamp(c.value);
    EXPECT_EQ(stamp.Date, c.stamp.Date);
    EXPECT_EQ(stamp.Time, c.stamp.Time);
    EXPECT_NEAR(TimeStampToDateTime(stamp), c.value, 1e-9);
    TTimeStamp back = MSecsToTimeStamp(TimeStampToMSecs(stamp));
    EXPECT_EQ(back.Date, stamp.Date);
    EXPECT_EQ(back.Time, stamp.Time);
  }
  // A time that rounds to midnight carries into the next day.
  TTimeStamp carried = DateTimeToTimeStamp(2.0 - 1e-10);
  // 2.0 - 1e-10 falls just short of the next midnight. Its time rounds to a full 86400000 ms, so
  // the split moves to day 693596 with time 0 instead of keeping an out-of-range time.
  EXPECT_EQ(carried.Date, 693596);
  EXPECT_EQ(carried.Time, 0);
}

// Checks the raw buffer forms that field values are stored in for each type, read back by copying
// bytes out of the buffer.
TEST(DataSetExchangeForms, WriteAndReadEachType) {
  char data[32];
  // A string of size 5 keeps only the first five characters and ends them with a terminator. This
  // is why FieldDataSize for a string of size 10 is 11.
  EXPECT_TRUE(VariantToFieldData(TFieldType::ftString, 5, Variant("abcdefg"), data));
  EXPECT_EQ(std::string(data), "abcde");
  EXPECT_EQ(FieldDataToVariant(TFieldType::ftString, 5, data).AsString(), "abcde");

  // A boolean is stored as a two-byte word, and true sets every bit.
  VariantToFieldData(TFieldType::ftBoolean, 0, Variant(true), data);
  std::uint16_t word;
  std::memcpy(&word, data, 2);
  EXPECT_EQ(word, 0xFFFF);

  // 1.75 stores only its day number: the 693594 base plus 1 gives 693595. Reading it back
  // therefore yields 1.0.
  VariantToFieldData(TFieldType::ftDate, 0, Variant::FromDateTime(1.75), data);
  std::int32_t day;
  std::memcpy(&day, data, 4);
  EXPECT_EQ(day, 693595);  // the time of day is not kept
  EXPECT_DOUBLE_EQ(FieldDataToVariant(TFieldType::ftDate, 0, data).AsDateTime(), 1.0);

  // A time stores the milliseconds of the day: 0.75 × 86400000 = 64800000.
  VariantToFieldData(TFieldType::ftTime, 0, Variant::FromDateTime(1.75), data);
  std::int32_t ms;
  std::memcpy(&ms, data, 4);
  EXPECT_EQ(ms, 64800000);

  // A date-time is stored as one double: the day times 86400000, plus the milliseconds of the day.
  VariantToFieldData(TFieldType::ftDateTime, 0, Variant::FromDateTime(1.75), data);
  double msecs;
  std::memcpy(&msecs, data, 8);
  EXPECT_DOUBLE_EQ(msecs, 693595.0 * 86400000 + 64800000);
  EXPECT_DOUBLE_EQ(FieldDataToVariant(TFieldType::ftDateTime, 0, data).AsDateTime(), 1.75);

  // A null value is refused with a false result. Blob kinds such as memo report a data size of 0,
  // while fixed kinds report their width.
  EXPECT_FALSE(VariantToFieldData(TFieldType::ftInteger, 0, Variant::Null(), data));
  EXPECT_EQ(FieldDataSize(TFieldType::ftString, 10), 11);
  EXPECT_EQ(FieldDataSize(TFieldType::ftSmallint, 0), 2);
  EXPECT_EQ(FieldDataSize(TFieldType::ftMemo, 0), 0);
}

// A one-row in-memory dataset with a field of each kind, in edit state.
class FieldKindsTest : public ::testing::Test {
 protected:
  // Resets the global format settings, then sets the defaults, so that the text conversions below
  // use '.' decimals and month-first dates. TearDown resets them again so no other test inherits
  // them.
  void SetUp() override {
    ResetFormatSettings();
    FormatSettings() = TFormatSettings{};  // '.' decimals, MM/dd/yyyy dates
    TFieldDefs& defs = ds.FieldDefs();
    defs.Add("text", TFieldType::ftString, 5);
    defs.Add("small", TFieldType::ftSmallint);
    defs.Add("int", TFieldType::ftInteger);
    defs.Add("word", TFieldType::ftWord);
    defs.Add("real", TFieldType::ftFloat);
    defs.Add("money", TFieldType::ftCurrency);
    defs.Add("flag", TFieldType::ftBoolean);
    defs.Add("day", TFieldType::ftDate);
    defs.Add("hour", TFieldType::ftTime);
    defs.Add("stamp", TFieldType::ftDateTime);
    defs.Add("notes", TFieldType::ftMemo);
    defs.Add("raw", TFieldType::ftBlob);
    // An unknown-type definition gets no field; the next test checks this.
    defs.Add("odd", TFieldType::ftUnknown);
    // The empty initializer gives one row in which every value is null. Edit is needed because
    // field setters only work in edit or insert state.
    ds.AppendRow({});
    ds.Open();
    ds.Edit();
  }
  void TearDown() override { ResetFormatSettings(); }

  TField& F(const char* name) { return ds.FieldByName(name); }

  TMemoryDataSet ds;
};

// The field class follows the definition type. A smallint gets a TIntegerField, currency gets a
// TCurrencyField that is a TFloatField with Currency set, and time gets a TDateTimeField. Name
// lookup ignores case, as "TEXT" shows.
TEST_F(FieldKindsTest, DefaultFieldsFollowTheDefinitions) {
  EXPECT_EQ(ds.FieldCount(), 12);  // no field for the unknown type
  EXPECT_EQ(ds.FindField("odd"), nullptr);
  EXPECT_NE(dynamic_cast<TStringField*>(&F("TEXT")), nullptr);
  EXPECT_NE(dynamic_cast<TIntegerField*>(&F("small")), nullptr);
  EXPECT_NE(dynamic_cast<TCurrencyField*>(&F("money")), nullptr);
  EXPECT_TRUE(static_cast<TFloatField&>(F("money")).Currency());
  EXPECT_NE(dynamic_cast<TDateTimeField*>(&F("hour")), nullptr);
  EXPECT_NE(dynamic_cast<TMemoField*>(&F("notes")), nullptr);
  EXPECT_TRUE(F("raw").IsBlob());
  // Size is the declared length; DataSize adds the terminator for strings (5 becomes 6). For a
  // word, DataSize is its two-byte width.
  EXPECT_EQ(F("text").Size(), 5);
  EXPECT_EQ(F("text").DataSize(), 6);
  EXPECT_EQ(F("word").DataSize(), 2);
  // FieldNo counts definitions from 1: text is 1, small is 2, int is 3.
  EXPECT_EQ(F("int").FieldNo(), 3);
  for (int i = 0; i < ds.FieldCount(); ++i) EXPECT_TRUE(ds.Fields()[i].IsNull());
}

// Covers text and float input to integer fields. Surrounding spaces are trimmed, and halves round
// to even: 2.5 gives 2 and 3.5 gives 4. The stored variant stays an integer.
TEST_F(FieldKindsTest, IntegerKindsConvertAndCheckRanges) {
  F("int").SetAsString(" 42 ");
  EXPECT_EQ(F("int").AsInteger(), 42);
  EXPECT_EQ(F("int").AsString(), "42");
  F("int").SetAsFloat(2.5);
  EXPECT_EQ(F("int").AsInteger(), 2);  // halves to even
  F("int").SetAsFloat(3.5);
  EXPECT_EQ(F("int").AsInteger(), 4);
  EXPECT_EQ(F("int").AsVariant().Type(), VarType::Integer);
  F("small").SetAsInteger(-32768);
  EXPECT_EQ(F("small").AsInteger(), -32768);
  F("word").SetAsInteger(65535);
  EXPECT_EQ(F("word").AsInteger(), 65535);

  // A smallint holds -32768 to 32767, so 40000 raises the library's range error. The exact message
  // text is compared.
  try {
    F("small").SetAsInteger(40000);
    FAIL() << "no range error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(),
                 "40000 n'est pas une valeur correcte pour le champ 'small'. Les valeurs "
                 "autoris\xE9"
                 "es vont de -32768 \xE0 32767");
  }
  // Out-of-range text raises EDatabaseError, while non-numeric text fails earlier with
  // EConvertError. Neither write changes the stored 4.
  EXPECT_THROW(F("word").SetAsString("-1"), EDatabaseError);
  EXPECT_THROW(F("int").SetAsString("abc"), EConvertError);
  EXPECT_EQ(F("int").AsInteger(), 4);  // a refused value changes nothing
  // An empty string makes an integer field null, and a null reads back as empty text.
  F("int").SetAsString("");
  EXPECT_TRUE(F("int").IsNull());
  EXPECT_EQ(F("int").AsString(), "");
}

// A blank string also nulls a float field. A currency field stores a Double variant even when it
// is given an integer variant.
TEST_F(FieldKindsTest, FloatAndBooleanKinds) {
  F("real").SetAsString("2.5");
  EXPECT_DOUBLE_EQ(F("real").AsFloat(), 2.5);
  EXPECT_EQ(F("real").AsInteger(), 2);
  EXPECT_EQ(F("real").AsString(), "2.5");
  F("real").SetAsString(" ");
  EXPECT_TRUE(F("real").IsNull());
  F("money").SetAsVariant(Variant(3));
  EXPECT_EQ(F("money").AsVariant().Type(), VarType::Double);

  // The flag is reset to false before each parse, so a pass proves that the text set it to true.
  // "t", "TR" and "true" are all accepted.
  for (const char* text : {"t", "TR", "true"}) {
    F("flag").SetAsBoolean(false);
    F("flag").SetAsString(text);
    EXPECT_TRUE(F("flag").AsBoolean()) << text;
  }
  F("flag").SetAsString("f");
  EXPECT_EQ(F("flag").AsString(), "False");
  // A boolean field refuses "yes" with EDatabaseError, and reading it as an integer is also
  // refused. Both tests compare the library's exact message.
  try {
    F("flag").SetAsString("yes");
    FAIL() << "accepted yes";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(),
                 "'yes' n'est pas une valeur bool\xE9"
                 "enne correcte pour le champ 'flag'");
  }
  try {
    (void)F("flag").AsInteger();
    FAIL() << "boolean read as integer";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(),
                 "Impossible d'acc\xE9"
                 "der au champ 'flag' en tant que type Integer");
  }
}

// A string field cuts input to its size of 5. It reads "Yes" as true, although the boolean field
// refused "yes", and it writes false as "F".
TEST_F(FieldKindsTest, StringKindCutsToItsSizeAndConverts) {
  F("text").SetAsString("abcdefg");
  EXPECT_EQ(F("text").AsString(), "abcde");
  F("text").SetAsString("Yes");
  EXPECT_TRUE(F("text").AsBoolean());
  F("text").SetAsBoolean(false);
  EXPECT_EQ(F("text").AsString(), "F");
  F("text").SetAsInteger(123);
  EXPECT_EQ(F("text").AsInteger(), 123);
  F("text").SetAsString("");
  EXPECT_FALSE(F("text").IsNull());  // an empty text is a value
}

// Each date kind keeps only its part of the same value: day keeps the date, hour keeps the time,
// and stamp keeps both. Time text drops the milliseconds. "31/31/2024" has month 31 under the
// month-first format, so it fails with EConvertError.
TEST_F(FieldKindsTest, DateKindsKeepTheirPart) {
  TDateTime when = EncodeDate(2024, 2, 29) + EncodeTime(18, 30, 15, 250);
  F("day").SetAsDateTime(when);
  F("hour").SetAsDateTime(when);
  F("stamp").SetAsDateTime(when);
  EXPECT_DOUBLE_EQ(F("day").AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_NEAR(F("hour").AsDateTime(), EncodeTime(18, 30, 15, 250), 1e-9);
  EXPECT_NEAR(F("stamp").AsDateTime(), when, 1e-9);
  EXPECT_EQ(F("day").AsString(), "02/29/2024");
  EXPECT_EQ(F("hour").AsString(), "18:30:15");
  F("day").SetAsString("12/31/1899");
  EXPECT_DOUBLE_EQ(F("day").AsDateTime(), 1.0);
  EXPECT_EQ(F("stamp").AsVariant().Type(), VarType::Date);
  F("stamp").SetAsString("");
  EXPECT_TRUE(F("stamp").IsNull());
  EXPECT_THROW(F("day").SetAsString("31/31/2024"), EConvertError);
}

// Blob fields are filled and read through streams. The source is rewound to position 0 so the load
// reads the three bytes just written. Row(0)[10] is the stored notes column, 0-based in definition
// order.
TEST_F(FieldKindsTest, BlobKindsGoThroughStreams) {
  F("notes").SetAsString("a long text");
  TMemoryStream source;
  source.WriteString(std::string("\x00\x01\x02", 3));
  source.SetPosition(0);
  static_cast<TBlobField&>(F("raw")).LoadFromStream(source);
  EXPECT_EQ(static_cast<TBlobField&>(F("raw")).BlobSize(), 3);
  ds.Post();
  EXPECT_EQ(F("notes").AsString(), "a long text");
  TMemoryStream copy;
  static_cast<TBlobField&>(F("raw")).SaveToStream(copy);
  EXPECT_EQ(copy.Bytes(), std::string("\x00\x01\x02", 3));
  EXPECT_EQ(ds.Row(0)[10].AsString(), "a long text");

  // Writing needs an edit state; a cancelled edit drops the new bytes.
  EXPECT_THROW(F("notes").SetAsString("x"), EDatabaseError);
  ds.Edit();
  F("notes").SetAsString("changed");
  EXPECT_EQ(F("notes").AsString(), "changed");
  // Cancel throws away the unposted "changed" and shows the posted memo text again.
  ds.Cancel();
  EXPECT_EQ(F("notes").AsString(), "a long text");
  ds.Edit();
  // Clear makes the memo null, and Post carries that null into the stored row.
  F("notes").Clear();
  EXPECT_TRUE(F("notes").IsNull());
  ds.Post();
  EXPECT_TRUE(ds.Row(0)[10].IsNull());
}

// Assign converts between kinds: integer to float, memo text into a blob. A null source, such as
// small which was never set, makes the target null.
TEST_F(FieldKindsTest, AssignCopiesValuesAndNulls) {
  F("int").SetAsInteger(7);
  F("real").Assign(F("int"));
  EXPECT_DOUBLE_EQ(F("real").AsFloat(), 7.0);
  F("notes").SetAsString("memo");
  F("raw").Assign(F("notes"));
  EXPECT_EQ(F("raw").AsString(), "memo");
  F("real").Assign(F("small"));  // null
  EXPECT_TRUE(F("real").IsNull());
}

// Field writes, validation, change events, read-only and required fields.
class FieldRulesTest : public ::testing::Test {
 protected:
  // The dataset name prefixes the error messages. The fourth argument marks num as required, and
  // the one stored row has both values.
  void SetUp() override {
    ds.SetName("tarticle");
    ds.FieldDefs().Add("num", TFieldType::ftInteger, 0, true);
    ds.FieldDefs().Add("cb", TFieldType::ftString, 20);
    ds.AppendRow({1, "AB"});
    ds.Open();
  }
  TMemoryDataSet ds;
};

// A write in browse state is refused first. After SetDisplayLabel, the read-only error names the
// field by its label "Code" instead of cb.
TEST_F(FieldRulesTest, WritesOutsideEditStatesAndReadOnlyFieldsRaiseTheLibraryTexts) {
  try {
    ds.FieldByName("cb").SetAsString("x");
    FAIL() << "written in browse state";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(),
                 "tarticle: L'ensemble de donn\xE9"
                 "es n'est pas en mode Edition ou Insertion");
  }
  ds.FieldByName("cb").SetReadOnly(true);
  ds.FieldByName("cb").SetDisplayLabel("Code");
  ds.Edit();
  try {
    ds.FieldByName("cb").SetAsString("x");
    FAIL() << "read-only field written";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "tarticle: Impossible de modifier le champ 'Code'");
  }
  try {
    (void)ds.FieldByName("nothing");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "tarticle: Champ 'nothing' non trouv\xE9");
  }
}

// OnValidate runs before OnChange and already sees the new text through the field. When it throws,
// the old value stays and OnChange is skipped, which the log order shows. Modified turns true only
// after the first accepted write.
TEST_F(FieldRulesTest, ValidateSeesTheNewValueAndMayRefuseIt) {
  std::vector<std::string> log;
  TField& cb = ds.FieldByName("cb");
  cb.OnValidate = [&](TField& f) {
    log.push_back("validate " + f.AsString());
    if (f.AsString() == "bad") throw EDatabaseError("refused");
  };
  cb.OnChange = [&](TField& f) { log.push_back("change " + f.AsString()); };
  ds.Edit();
  EXPECT_FALSE(ds.Modified());
  cb.SetAsString("good");
  EXPECT_TRUE(ds.Modified());
  EXPECT_THROW(cb.SetAsString("bad"), EDatabaseError);
  EXPECT_EQ(cb.AsString(), "good");
  EXPECT_EQ(log, (std::vector<std::string>{"validate good", "change good", "validate bad"}));
}

// The required check runs at Post. A failed post leaves the dataset in insert state, so the row
// can be completed and posted again.
TEST_F(FieldRulesTest, RequiredFieldMustHaveAValueBeforePost) {
  ds.Insert();
  ds.FieldByName("cb").SetAsString("CD");
  try {
    ds.Post();
    FAIL() << "posted without num";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "tarticle: Le champ 'num' doit avoir une valeur");
  }
  EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
  ds.FieldByName("num").SetAsInteger(2);
  ds.Post();
  EXPECT_EQ(ds.RowCount(), 2);
}

// Close removes the default fields, so fields added before Open are persistent. The calculated
// label is recomputed by OnCalcFields on each scroll and on each write during an edit. It cannot
// be written in browse state, and it survives Close.
TEST_F(FieldRulesTest, CalculatedFieldsFollowTheRowAndItsEdits) {
  ds.Close();  // the default fields go with the close
  EXPECT_EQ(ds.FieldCount(), 0);
  auto& num = ds.Fields().Add(std::make_unique<TIntegerField>());
  num.SetFieldName("num");
  auto& cb = ds.Fields().Add(std::make_unique<TStringField>());
  cb.SetFieldName("cb");
  auto calc = std::make_unique<TStringField>();
  calc->SetFieldName("label");
  calc->SetSize(30);
  calc->SetFieldKind(TFieldKind::fkCalculated);
  TField& label = ds.Fields().Add(std::move(calc));
  int runs = 0;
  ds.OnCalcFields = [&](TDataSet& d) {
    ++runs;
    d.FieldByName("label").SetAsString(d.FieldByName("cb").AsString() + "-" +
                                       d.FieldByName("num").AsString());
  };
  ds.AppendRow({2, "CD"});
  ds.Open();
  // A calculated field is not part of the row data, so its FieldNo is not positive.
  EXPECT_LE(label.FieldNo(), 0);
  EXPECT_EQ(label.AsString(), "AB-1");
  ds.Next();
  EXPECT_EQ(label.AsString(), "CD-2");
  ds.Edit();
  cb.SetAsString("XY");
  EXPECT_EQ(label.AsString(), "XY-2");  // recomputed as the data changed
  ds.Post();
  EXPECT_EQ(label.AsString(), "XY-2");
  EXPECT_GT(runs, 0);
  EXPECT_THROW(label.SetAsString("x"), EDatabaseError);  // browse state
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 3);  // persistent fields stay
}

}  // namespace
}  // namespace zl::data
