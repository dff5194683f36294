// The check's field-name helpers and the rewrite of field references, over
// two FROM tables: article (alias a) and stock. Names are tried qualified,
// bare, bracketed, by alias and missing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/data/memdataset.h"
#include "platform/data/params.h"
#include "sql/sql_analyzer.h"
#include "sql/sql_helpers.h"
#include "sql/sql_query.h"

namespace zl::sql::test {
namespace {

using data::TFieldType;

// An open in-memory table with the given fields (all integers but CB, LIB1
// and "MY FIELD", strings).
std::unique_ptr<data::TMemoryDataSet> Table(const std::string& name,
                                            const std::vector<std::string>& fields) {
  // The fields are added to the definitions before the dataset is opened, and only the exact
  // upper-case names CB, LIB1 and "MY FIELD" become strings of size 20; any other name, lower-case
  // "cb" included, becomes an integer.
  auto dataset = std::make_unique<data::TMemoryDataSet>();
  dataset->SetName(name);
  for (const std::string& f : fields) {
    const bool text = f == "CB" || f == "LIB1" || f == "MY FIELD";
    dataset->FieldDefs().Add(f, text ? TFieldType::ftString : TFieldType::ftInteger, text ? 20 : 0);
  }
  // The dataset is opened before it is returned, so its fields can be looked up and walked by the
  // helpers under test.
  dataset->Open();
  return dataset;
}

// FROM article a, stock; columns as the grammar leaves them (field marks).
class CheckHelpers : public ::testing::Test {
 protected:
  // Article is listed first, under alias a, and stock second, under its own name; parameter p
  // holds a text with an apostrophe, which the rewrite later puts in double quotes.
  void SetUp() override {
    AddTable("article", "a", article_.get());
    AddTable("stock", "stock", stock_.get());
    params_.CreateParam(TFieldType::ftString, "p", data::TParamType::ptInput).SetAsString("O'Neil");
    analyzer_.SetParams(&params_);
  }

  // The order of the table list matters: the first item is the table that bare names resolve to
  // and that FieldExistsInTable checks when asked for the first table only.
  void AddTable(const std::string& name, const std::string& alias, data::TDataSet* dataset) {
    TTableItem& item = analyzer_.TableList.Add();
    item.TableName = name;
    item.Alias = alias;
    item.DataSet = dataset;
  }
  // CaptionGiven is set only when an AS name is given, so a column added with an empty alias is
  // never found by its name.
  void AddColumn(const std::string& text, const std::string& alias) {
    TColumnItem& column = analyzer_.AddSelectColumn(text, alias);
    column.CaptionGiven = !alias.empty();
  }
  // The rewrite, or "error:" and the message.
  std::string Resolve(const std::string& text, bool use_alias = true) {
    // Only ExQueryError is turned into text; any other exception leaves the test.
    try {
      return analyzer_.ResolveFieldReferences(text, use_alias);
    } catch (const ExQueryError& e) {
      return "error:" + e.Message();
    }
  }

  // The datasets are declared before the analyzer, so they are built before it and destroyed after
  // it.
  std::unique_ptr<data::TMemoryDataSet> article_ = Table("article", {"NUM", "CB", "LIB1", "QTY"});
  std::unique_ptr<data::TMemoryDataSet> stock_ = Table("stock", {"CB", "QTY", "DEPOT"});
  data::TParams params_;
  TSqlAnalyzer analyzer_;
};

TEST_F(CheckHelpers, FieldAndTableNames) {
  const struct {
    const char* name;
    data::TDataSet* owner;  // of the field found, null when none
  } fields[] = {{"cb", article_.get()},
                {"[Cb]", article_.get()},
                {"depot", stock_.get()},
                {"a.cb", nullptr},
                {"zz", nullptr}};
  // Only bare or bracketed names are found: a qualified name gives null. CB is in both tables, and
  // the first table, article, is the one returned.
  for (const auto& c : fields) {
    data::TField* field = analyzer_.FindFieldInFromTables(c.name);
    EXPECT_EQ(field != nullptr ? field->DataSet() : nullptr, c.owner) << c.name;
  }

  const struct {
    const char* name;
    const char* table;
    const char* alias;
  } names[] = {
      {"a", "article", "a"},           {"[A]", "article", "[A]"},   {"article", "article", "a"},
      {"[ARTICLE]", "[ARTICLE]", "a"}, {"stock", "stock", "stock"}, {"zz", "zz", "zz"},
  };
  // Brackets and case are ignored when matching, and a name that matches nothing comes back as
  // written: "[A]" gives table article but alias "[A]", "[ARTICLE]" gives alias a but table
  // "[ARTICLE]", and zz stays zz both ways.
  for (const auto& c : names) {
    EXPECT_EQ(analyzer_.AliasToTableName(c.name), c.table) << c.name;
    EXPECT_EQ(analyzer_.TableNameToAlias(c.name), c.alias) << c.name;
  }

  const struct {
    const char* name;
    bool first_table;
    bool exists;
  } exists[] = {
      {"cb", true, true},           {"a.cb", true, true},         {"Article.CB", true, true},
      {"[a].[cb]", true, true},     {"stock.cb", true, false},    {"depot", true, false},
      {"a.zz", true, false},        {"stock.depot", false, true}, {"a.depot", false, false},
      {"[stock].qty", false, true}, {"cb", false, true},          {"depot", false, false},
      {"zz.cb", false, false},
  };
  // A bare name is looked up in the first table in both modes, so depot is false even with every
  // table allowed. A qualifier must name the first table when the flag is true ("stock.cb" false),
  // and may name any table otherwise ("stock.depot" true).
  for (const auto& c : exists)
    EXPECT_EQ(analyzer_.FieldExistsInTable(c.name, c.first_table), c.exists)
        << c.name << " " << c.first_table;

  const struct {
    const char* name;
    bool ok;
    const char* table;
    const char* field;
  } splits[] = {
      {"a.cb", true, "a", "cb"},         {"article.QTY", true, "article", "QTY"},
      {"[a].[cb]", true, "[a]", "[cb]"}, {"stock.depot", true, "stock", "depot"},
      {"a.depot", false, "", ""},        {"zz.cb", false, "", ""},
      {"depot", true, "", "depot"},      {"zz", false, "", ""},
      {"a.cb + 1", false, "", ""},       {"'a.cb'", false, "", ""},
  };
  // Table and field come back as written, brackets kept, with an empty table for a bare known
  // field. A name whose field is not in the named table, and any expression or quoted text, give
  // false; the outputs are not checked then.
  for (const auto& c : splits) {
    std::string table = "-", field = "-";
    EXPECT_EQ(analyzer_.SplitQualifiedName(c.name, table, field), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(table + "|" + field, std::string(c.table) + "|" + c.field) << c.name;
    }
  }
}

TEST_F(CheckHelpers, SelectColumnsByName) {
  AddColumn("\\f\"cb\"", "cb");    // names itself: not a reference
  AddColumn("\\f\"lib1\"", "t1");  // 1
  AddColumn("{Aggregate 0}", "total");
  AddColumn("\\f\"cb\"", "code");  // 3
  AddColumn("\\f\"qty\"", "");     // not named
  // AS names match without regard to case. A column named after its own field ("cb"), a plain
  // field name ("lib1") and a column without an AS name ("qty") all give -1.
  const struct {
    const char* name;
    int index;
  } cases[] = {{"t1", 1},  {"T1", 1},    {"total", 2}, {"code", 3},
               {"cb", -1}, {"lib1", -1}, {"qty", -1}};
  for (const auto& c : cases)
    EXPECT_EQ(analyzer_.FindSelectColumnByReference(c.name), c.index) << c.name;

  const struct {
    const char* text;
    const char* name;
  } refs[] = {
      {"\\f\"a.cb\" = 1", "a.cb"},
      {"x + 1", "x + 1"},
      {"'\\f\"no\"' + \\f\"yes\"", "yes"},
      {"\\f\"[a\"b]\" > 0", "[a\"b]"},
  };
  // The name is the text inside the first field mark outside a quoted literal, and the whole text
  // when there is none; a quote inside brackets does not end the name.
  for (const auto& c : refs) EXPECT_EQ(FieldReferenceName(c.text), c.name) << c.text;
}

TEST_F(CheckHelpers, StarColumns) {
  // The hidden field is left out, so article adds 3 columns, not 4.
  article_->FieldByName("LIB1").SetVisible(false);
  auto odd = Table("odd", {"MY FIELD", "IN"});
  AddTable("odd", "o", odd.get());
  AddColumn("\\f\"x\"", "x");
  // With position 0 the star columns go in front of the existing column x; without a position they
  // go at the end. Each column is qualified by the table name, and a name with a space or a
  // keyword like IN is bracketed.
  EXPECT_EQ(analyzer_.AddTableStarColumns(analyzer_.TableList[0], 0), 3);
  EXPECT_EQ(analyzer_.AddTableStarColumns(analyzer_.TableList[2]), 2);
  std::vector<std::string> columns;
  for (int i = 0; i < analyzer_.ColumnList.Count(); ++i) {
    const TColumnItem& c = analyzer_.ColumnList[i];
    columns.push_back(c.ColumnExpr + "|" + c.Caption);
  }
  EXPECT_EQ(columns,
            (std::vector<std::string>{"article.NUM|article.NUM", "article.CB|article.CB",
                                      "article.QTY|article.QTY", "\\f\"x\"|x",
                                      "odd.[MY FIELD]|odd.[MY FIELD]", "odd.[IN]|odd.[IN]"}));
}

// RemoveDummyDates drops each DummyDate wrapper and keeps its argument, but leaves DummyBoolean
// and anything inside quotes; an unclosed wrapper still gives its argument, and a stray ")" stays.
// CleanExpressionText also unwraps DummyBoolean.
TEST(CheckTexts, DummyWrappers) {
  const struct {
    const char* text;
    const char* without_dates;
    const char* cleaned;
  } cases[] = {
      {"DummyDate(36526)", "36526", "36526"},
      {"(d >= DummyDate(1.5)) AND (d < DummyDate(2))", "(d >= 1.5) AND (d < 2)",
       "(d >= 1.5) AND (d < 2)"},
      {"f(DummyDate(3), (4))", "f(3, (4))", "f(3, (4))"},
      {"'DummyDate(1)' + \"DummyBoolean(True)\"", "'DummyDate(1)' + \"DummyBoolean(True)\"",
       "'DummyDate(1)' + \"DummyBoolean(True)\""},
      {"DummyBoolean(True) OR DummyBoolean(False)", "DummyBoolean(True) OR DummyBoolean(False)",
       "True OR False"},
      {"DummyDate(5", "5", "5"},
      {"x)", "x)", "x)"},
  };
  TCustomSqlQuery query;
  for (const auto& c : cases) {
    EXPECT_EQ(RemoveDummyDates(c.text), c.without_dates) << c.text;
    EXPECT_EQ(query.CleanExpressionText(c.text), c.cleaned) << c.text;
  }
}

TEST_F(CheckHelpers, ResolveFieldReferences) {
  AddColumn("\\f\"lib1\"", "t1");
  AddColumn("\\f\"qty\" + 1", "s");
  AddColumn("\\f\"qty\"", "l");
  AddColumn("{Aggregate 0}", "total");
  AddColumn("\\f\"y\"", "x");
  AddColumn("\\f\"x\"", "y");
  const struct {
    const char* text;
    const char* with_alias;
    const char* with_table;
  } cases[] = {
      {"\\f\"a.cb\" = \\f\"qty\"", "article.cb = a.qty", "article.cb = article.qty"},
      {"\\f\"[a].cb\"", "article.cb", "article.cb"},
      {"\\f\"stock.cb\" + \\f\"DEPOT\"", "stock.cb + stock.DEPOT", "stock.cb + stock.DEPOT"},
      {"\\f\"zz.cb\"", "zz.cb", "zz.cb"},
      {"\\f\"zz\"", "error:Field zz was not found", "error:Field zz was not found"},
      {"  \\f\"cb\"  ", "a.cb", "article.cb"},
      {"   ", "", ""},
      // A column's AS name stands for its text: alone as it is, inside a
      // larger text as one operand.
      {"\\f\"t1\" = 'x'", "a.lib1 = 'x'", "article.lib1 = 'x'"},
      {"\\f\"s\"", "a.qty + 1", "article.qty + 1"},
      {"\\f\"S\" * 2", "(a.qty + 1) * 2", "(article.qty + 1) * 2"},
      // Only the reference is replaced: not the same letters elsewhere.
      {"\\f\"l\" + 'lol' + \\f\"lib1\"", "a.qty + 'lol' + a.lib1",
       "article.qty + 'lol' + article.lib1"},
      // An aggregate column is no field; columns naming each other end.
      {"\\f\"total\"", "error:Field total was not found", "error:Field total was not found"},
      {"\\f\"x\"", "error:Field x was not found", "error:Field x was not found"},
      // Marks inside literals stay; an unclosed reference ends the scan.
      {"'\\f\"cb\"' + \\f\"cb\"", "'\\f\"cb\"' + a.cb", "'\\f\"cb\"' + article.cb"},
      {"\\f\"cb\" + \\f\"qty", "a.cb + \\f\"qty", "article.cb + \\f\"qty"},
      // Parameters are put in last.
      {"\\f\"cb\" = :p", "a.cb = \"O'Neil\"", "article.cb = \"O'Neil\""},
  };
  // Even with aliases kept, a qualifier that is an alias becomes the table name ("a.cb" to
  // "article.cb"); only bare names take the alias a. An unknown qualifier is kept, but an unknown
  // bare name raises an error.
  for (const auto& c : cases) {
    EXPECT_EQ(Resolve(c.text, true), c.with_alias) << c.text;
    EXPECT_EQ(Resolve(c.text, false), c.with_table) << c.text;
  }
}

// A table joined with itself keeps its aliases: the table name would name
// either.
TEST(CheckHelpersSelfJoin, SharedTableNameKeepsAliases) {
  // Both items share one dataset under the same table name, so only the aliases tell them apart.
  auto article = Table("article", {"NUM", "CB"});
  TSqlAnalyzer analyzer;
  for (const char* alias : {"a", "b"}) {
    TTableItem& item = analyzer.TableList.Add();
    item.TableName = "article";
    item.Alias = alias;
    item.DataSet = article.get();
  }
  // The table name would name either item, so "b" is kept; a bare num goes to the first alias, a.
  EXPECT_EQ(analyzer.AliasToTableName("b"), "b");
  EXPECT_EQ(analyzer.ResolveFieldReferences("\\f\"b.num\" > \\f\"num\"", false), "b.num > a.num");
  // Star columns of a shared table are qualified by the alias, giving "b.NUM".
  EXPECT_EQ(analyzer.AddTableStarColumns(analyzer.TableList[1]), 2);
  EXPECT_EQ(analyzer.ColumnList[0].ColumnExpr, "b.NUM");
}

}  // namespace
}  // namespace zl::sql::test
