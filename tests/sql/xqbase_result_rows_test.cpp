// What a matching row becomes: plain fields copied into the result row from
// the field's data give the values the field's own reading gives, in memory
// and in the mapped file; a result past the query's memory limit gives the
// rows it gives in memory, in the same order; aggregates without GROUP BY
// kept as running values give what grouping every row gives.
#include <gtest/gtest.h>

#include <string>

#include "platform/data/conversions.h"
#include "select_support.h"

namespace zl::sql::test {
namespace {

using data::TFieldType;
using data::Variant;

struct Case {
  const char* sql;
  const char* rows;
};

// A table of every kind a plain column copies, and a date, which it
// converts: texts at their full width, with blanks, empty; the extremes of
// the integer kinds; a negative zero; NULLs.
class ResultRowsTest : public SelectTest, public ::testing::WithParamInterface<bool> {
 protected:
  ResultRowsTest() {
    kinds_.SetName("kinds");
    kinds_.FieldDefs().Add("T", TFieldType::ftString, 6);
    kinds_.FieldDefs().Add("F", TFieldType::ftFixedChar, 6);
    kinds_.FieldDefs().Add("I", TFieldType::ftInteger, 0);
    kinds_.FieldDefs().Add("S", TFieldType::ftSmallint, 0);
    kinds_.FieldDefs().Add("W", TFieldType::ftWord, 0);
    kinds_.FieldDefs().Add("D", TFieldType::ftFloat, 0);
    kinds_.FieldDefs().Add("C", TFieldType::ftCurrency, 0);
    kinds_.FieldDefs().Add("B", TFieldType::ftBoolean, 0);
    kinds_.FieldDefs().Add("DT", TFieldType::ftDate, 0);
    kinds_.AppendRow({"abcdef", "ab  ", -2147483647 - 1, -32768, 65535, -0.0, 1.25, true,
                      Variant::FromDateTime(data::EncodeDate(2002, 11, 5))});
    kinds_.AppendRow({"a b ", "  x", 7, 32767, 0, 2.5, -0.5, false, Variant::Null()});
    kinds_.AppendRow({Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
                      Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
                      Variant::Null()});
    kinds_.Open();
    query_.DataSets().Add().SetDataSet(&kinds_);
    query_.SetResultSetInMemory(GetParam());
  }

  data::TMemoryDataSet kinds_;
};

TEST_P(ResultRowsTest, PlainFieldsGiveTheValuesTheirFieldsRead) {
  // A fixed-length text reads without its trailing blanks; a negative zero
  // is kept as it is; a Boolean reads T or F; the date is a day number.
  EXPECT_EQ(Run("SELECT * FROM kinds"),
            "\nabcdef|ab|-2147483648|-32768|65535|-0|1.25|T|37565"
            "\na b |  x|7|32767|0|2.5|-0.5|F|-"
            "\n-|-|-|-|-|-|-|-|-");
  // The same values through expressions, which read the fields' values.
  EXPECT_EQ(Run("SELECT t || '', f || '', i + 0, s + 0, w + 0, d * 1, c * 1, NOT NOT b, dt "
                "FROM kinds WHERE i < 0"),
            "\nabcdef|ab|-2147483648|-32768|65535|-0|1.25|T|37565");
  // Copied columns go through sorting, DISTINCT and the UNION's widening.
  EXPECT_EQ(Run("SELECT DISTINCT f, t FROM kinds WHERE t IS NOT NULL ORDER BY t"),
            "\n  x|a b \nab|abcdef");
  EXPECT_EQ(Run("SELECT t FROM kinds WHERE i = 7 UNION SELECT lib1 FROM articles WHERE num = 1"),
            "\na b \nPomme");
}

INSTANTIATE_TEST_SUITE_P(ResultSet, ResultRowsTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "InMemory" : "InMappedFile";
                         });

// A result past the query's memory limit keeps its records in a file and
// sorts on text keys cut short (texts that agree on their first bytes
// sorted again on their whole keys): every statement gives the rows it
// gives in memory, in the same order.
TEST_F(SelectTest, ResultsPastTheMemoryLimitGiveTheSameRows) {
  data::TMemoryDataSet texts;
  texts.SetName("texts");
  texts.FieldDefs().Add("T", TFieldType::ftString, 40);
  texts.FieldDefs().Add("N", TFieldType::ftInteger, 0);
  const std::string common = "Lot 1234 - a text longer than the cut ";
  const char* const tails[] = {"b", "a", "", "b", "c", "a"};
  for (int i = 0; i < 60; ++i) {
    // Texts that agree on their first 24 bytes and more, short texts, and
    // texts of 23 bytes exactly; equal texts with equal and other numbers.
    std::string text = i % 3 == 0 ? common.substr(0, 23) : common + tails[i % 6];
    if (i % 10 == 7) text = "short " + std::to_string(i % 4);
    texts.AppendRow({i % 9 == 4 ? Variant::Null() : Variant(text), i % 5});
  }
  texts.Open();
  query_.DataSets().Add().SetDataSet(&texts);

  const char* const statements[] = {
      "SELECT t, n FROM texts ORDER BY t",
      "SELECT t, n FROM texts ORDER BY t DESC, n",
      "SELECT n, t FROM texts ORDER BY n DESC, t",
      "SELECT t, n FROM texts WHERE n > 1 ORDER BY t DESC",
      "SELECT DISTINCT t FROM texts ORDER BY t",
      "SELECT t, COUNT(*) FROM texts GROUP BY t ORDER BY 2 DESC, t",
  };
  for (const char* sql : statements) {
    query_.SetResultSetMemoryLimit(0);
    const std::string in_memory = Run(sql);
    query_.SetResultSetMemoryLimit(1);
    EXPECT_EQ(Run(sql), in_memory) << sql;
  }
  EXPECT_EQ(Run("SELECT COUNT(*) FROM texts"), "\n60");
  // The records went to the result's file.
  auto* set =
      dynamic_cast<TMemResultSet*>(Execute("SELECT t FROM texts ORDER BY t").GetResultSet());
  ASSERT_NE(set, nullptr);
  EXPECT_FALSE(set->FileName().empty());
}

// Aggregates without GROUP BY: every statement gives the same rows whether
// its aggregates run along the scan or grouping collects them afterwards
// (which a cancel event forces: a cancelled run keeps the scanned rows).
TEST_F(SelectTest, RunningAggregatesGiveWhatGroupingGives) {
  data::TMemoryDataSet empty;
  empty.SetName("empty");
  empty.FieldDefs().Add("N", TFieldType::ftInteger, 0);
  empty.Open();
  query_.DataSets().Add().SetDataSet(&empty);

  const Case cases[] = {
      {"SELECT MAX(num) AS nb FROM articles", "\n5"},
      {"SELECT COUNT(*), COUNT(lib1), COUNT(DISTINCT lib1), MIN(lib1), MAX(cb) FROM articles",
       "\n5|4|3|Kiwi|E5"},
      {"SELECT SUM(quantite), AVG(prix), STDEV(quantite), MIN(prix), MAX(prix) FROM articles",
       "\n27|2.0625|4.505552130427524|0.5|4"},
      {"SELECT SUM(DISTINCT quantite), MIN(quantite - num) FROM articles", "\n27|-2"},
      {"SELECT MAX(num) * 10 + COUNT(*) FROM articles WHERE topp = 'O'", "\n53"},
      {"SELECT MIN(num) FROM articles WHERE num > 99", "\n0"},
      {"SELECT COUNT(*), MAX(n) FROM empty", "\n0|0"},
      {"SELECT TOP 1 MAX(lib1), MIN(UPPER(lib1)) FROM articles", "\nPomme|KIWI"},
      // A plain column beside the aggregates keeps the first row's value.
      {"SELECT cb, MAX(num) FROM articles WHERE num > 1", "\nB2|5"},
      {"SELECT MAX(a.num), COUNT(s.depot) FROM articles a LEFT JOIN stock s ON a.cb = s.cb",
       "\n5|3"},
  };
  for (const Case& c : cases) {
    query_.OnCancelQuery = nullptr;
    EXPECT_EQ(Run(c.sql), c.rows) << c.sql;
    query_.OnCancelQuery = [](TCustomxQuery&, bool&) {};
    EXPECT_EQ(Run(c.sql), c.rows) << c.sql << " (grouped after the scan)";
  }
}

}  // namespace
}  // namespace zl::sql::test
