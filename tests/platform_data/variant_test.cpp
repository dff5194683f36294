// Variant conversions (null rules, impossible conversions), comparisons and
// addition.
#include "platform/data/variant.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/data/conversions.h"
#include "platform/data/exceptions.h"
#include "platform/data/format_settings.h"

namespace zl::data {
namespace {

// The thousands separator is the other of '.' and ',', so it never equals the decimal one; dates
// are read and written day first.
TFormatSettings Settings(char decimal) {
  TFormatSettings s;
  s.DecimalSeparator = decimal;
  s.ThousandSeparator = decimal == ',' ? '.' : ',';
  s.ShortDateFormat = "dd/MM/yyyy";
  return s;
}

// Runs a reader; nullopt when it raises EVariantError.
template <typename F>
auto Try(F read) -> std::optional<decltype(read())> {
  // Only EVariantError becomes nullopt; any other exception escapes and fails the test.
  try {
    return read();
  } catch (const EVariantError&) {
    return std::nullopt;
  }
}

TEST(VariantTest, ConversionsFollowTheRules) {
  FormatSettingsGuard guard(Settings('.'));
  const auto none = std::nullopt;
  // nullopt means the reader must raise. An unassigned Variant reads as empty, zero or false; Null
  // fails every reader; text becomes a number only when it parses and a Boolean only when it
  // spells True or False, case ignored; floats round halves to even, and 1e30 lies beyond Int64.
  const struct {
    Variant v;
    std::optional<std::string> s;
    std::optional<double> f;
    std::optional<std::int64_t> i;
    std::optional<bool> b;
  } cases[] = {
      {Variant(), "", 0.0, 0, false},
      {Variant::Null(), none, none, none, none},
      {Variant(true), "True", 1.0, 1, true},
      {Variant(false), "False", 0.0, 0, false},
      {Variant(42), "42", 42.0, 42, true},
      {Variant(0), "0", 0.0, 0, false},
      {Variant(2.5), "2.5", 2.5, 2, true},  // halves round to even
      {Variant(3.5), "3.5", 3.5, 4, true},
      {Variant(-2.5), "-2.5", -2.5, -2, true},
      {Variant(1e30), "1E30", 1e30, none, true},
      {Variant("12.5"), "12.5", 12.5, 12, true},
      {Variant("-12"), "-12", -12.0, -12, true},
      {Variant("abc"), "abc", none, none, none},
      {Variant(""), "", none, none, none},
      {Variant("TRUE"), "TRUE", none, none, true},
      {Variant("false"), "false", none, none, false},
      {Variant::FromDateTime(37623.5), "02/01/2003 12:00:00", 37623.5, 37624, true},
  };
  for (const auto& c : cases) {
    // The label uses VarToStr because AsString would raise on Null.
    SCOPED_TRACE(std::string(VarTypeName(c.v.Type())) + " " + VarToStr(c.v));
    EXPECT_EQ(Try([&] { return c.v.AsString(); }), c.s);
    EXPECT_EQ(Try([&] { return c.v.AsFloat(); }), c.f);
    EXPECT_EQ(Try([&] { return c.v.AsInt64(); }), c.i);
    EXPECT_EQ(Try([&] { return c.v.AsBoolean(); }), c.b);
  }
}

TEST(VariantTest, NullReadsAsEmptyThroughVarToAndFailsOtherwise) {
  const Variant null = Variant::Null();
  // Null counts as clear but not as empty, which only an unassigned Variant is.
  EXPECT_TRUE(null.IsNull() && null.IsClear() && !null.IsEmpty());
  // The VarTo helpers turn Null into empty text, zero and false, where the As readers raise.
  EXPECT_EQ(VarToStr(null), "");
  EXPECT_EQ(VarToFloat(null), 0.0);
  EXPECT_EQ(VarToInt(null), 0);
  EXPECT_FALSE(VarToBool(null));
  EXPECT_EQ(VarToStr(Variant(7)), "7");
  try {
    null.AsString();
    FAIL();
  } catch (const EVariantError& e) {
    EXPECT_EQ(e.Message(), "Impossible de convertir un variant de type (Null) en type (String)");
  }
  EXPECT_THROW(Variant("x").AsDateTime(), EVariantError);
  // AsInteger raises outside the 32-bit range that AsInt64 still covers.
  EXPECT_THROW(Variant(std::int64_t{3000000000}).AsInteger(), EVariantError);
  EXPECT_EQ(Variant(std::int64_t{3000000000}).AsInt64(), 3000000000);
  // 2147483647.6 rounds to 2147483648, one past the largest 32-bit integer.
  EXPECT_THROW(Variant(2147483647.6).AsInteger(), EVariantError);
}

TEST(VariantTest, TextConversionsFollowTheSettings) {
  // With ',' as decimal separator, text with '.' no longer parses as a number, and date text is
  // read day first.
  FormatSettingsGuard guard(Settings(','));
  EXPECT_EQ(Variant(2.5).AsString(), "2,5");
  EXPECT_EQ(Variant("2,5").AsFloat(), 2.5);
  EXPECT_THROW(Variant("2.5").AsFloat(), EVariantError);
  EXPECT_EQ(Variant("02/01/2003").AsDateTime(), EncodeDate(2003, 1, 2));
  // Numeric text read as a date gives that number directly.
  EXPECT_EQ(Variant("37623,25").AsDateTime(), 37623.25);

  // ChangeType converts by the same rules and returns a Variant of the new type; Null may change
  // only to Null.
  const Variant as_int = Variant("12").ChangeType(VarType::Integer);
  EXPECT_EQ(as_int.Type(), VarType::Integer);
  EXPECT_EQ(as_int.AsInt64(), 12);
  EXPECT_EQ(Variant(1.5).ChangeType(VarType::String).AsString(), "1,5");
  EXPECT_EQ(Variant(37623.0).ChangeType(VarType::Date).AsString(), "02/01/2003");
  EXPECT_TRUE(Variant::Null().ChangeType(VarType::Null).IsNull());
  EXPECT_THROW(Variant::Null().ChangeType(VarType::Integer), EVariantError);
}

TEST(VariantTest, Comparisons) {
  FormatSettingsGuard guard(Settings('.'));
  // Each pair is checked both ways and the operators must agree with VarCompare's sign; Null and
  // unassigned equal each other and sort below zero and empty text, and text with a number
  // compares numerically only when it parses.
  const struct {
    Variant a, b;
    int sign;
  } cases[] = {
      {Variant::Null(), Variant::Null(), 0},
      {Variant(), Variant::Null(), 0},
      {Variant::Null(), Variant(0), -1},
      {Variant(0), Variant::Null(), 1},
      {Variant::Null(), Variant(""), -1},
      {Variant(1), Variant(1.0), 0},
      {Variant(1), Variant(2.5), -1},
      {Variant(true), Variant(1), 0},
      {Variant(INT64_MAX), Variant(INT64_MAX - 1), 1},  // exact, not through doubles
      {Variant("a"), Variant("b"), -1},
      {Variant("Z"), Variant("a"), -1},  // byte order, case-sensitive
      {Variant("abc"), Variant("ABC"), 1},
      {Variant("a "), Variant("a"), 1},
      {Variant("\xE9"), Variant("f"), 1},  // bytes compare unsigned
      {Variant("10"), Variant(9), 1},      // a number text compares as a number
      {Variant(9), Variant("10"), -1},
      {Variant("abc"), Variant(5), 1},  // otherwise as texts
      {Variant::FromDateTime(37623), Variant("02/01/2003"), 0},
      {Variant::FromDateTime(37623), Variant(37623.0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(VarToStr(c.a) + " vs " + VarToStr(c.b));
    EXPECT_EQ(VarCompare(c.a, c.b), c.sign);
    EXPECT_EQ(VarCompare(c.b, c.a), -c.sign);
    EXPECT_EQ(c.a == c.b, c.sign == 0);
    EXPECT_EQ(c.a < c.b, c.sign < 0);
    EXPECT_EQ(c.a >= c.b, c.sign >= 0);
  }
}

TEST(VariantTest, Addition) {
  FormatSettingsGuard guard(Settings('.'));
  // Sums widen: Integer plus Double gives Double, Boolean counts as Integer, texts join, numeric
  // text with a number gives Double, unassigned acts as zero, and Int64 overflow gives Double.
  const struct {
    Variant a, b;
    VarType type;
    const char* text;
  } cases[] = {
      {Variant(1), Variant(2), VarType::Integer, "3"},
      {Variant(1), Variant(2.5), VarType::Double, "3.5"},
      {Variant(true), Variant(1), VarType::Integer, "2"},
      {Variant("a"), Variant("b"), VarType::String, "ab"},
      {Variant("2"), Variant(3), VarType::Double, "5"},
      {Variant(), Variant(5), VarType::Integer, "5"},
      {Variant(5), Variant(), VarType::Integer, "5"},
      {Variant(INT64_MAX), Variant(1), VarType::Double, "9.22337203685478E18"},
      {Variant::FromDateTime(37623), Variant(1), VarType::Date, "03/01/2003"},
  };
  for (const auto& c : cases) {
    const Variant sum = c.a + c.b;
    EXPECT_EQ(sum.Type(), c.type) << c.text;
    EXPECT_EQ(sum.AsString(), c.text);
  }
  // Null on either side makes the sum Null, while text that is not a number raises.
  EXPECT_TRUE((Variant::Null() + Variant(1)).IsNull());
  EXPECT_TRUE((Variant(1) + Variant::Null()).IsNull());
  EXPECT_THROW(Variant("x") + Variant(1), EVariantError);
}

}  // namespace
}  // namespace zl::data
