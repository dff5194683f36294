// The application's use of the query component over its table component on
// article.dbf: the record commands run through ExecSQL on one query, the
// list opened on another and read as the grid reads it, with every sort
// order and criterion, the grid row changed in place, a deleted row, and a
// detail query following the list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataset_test_support.h"
#include "platform/data/datasource.h"
#include "sql/sql_query.h"
#include "table_checks.h"

namespace zl::sql::test {
namespace {

using data::Variant;

// One record as the record editor takes it.
struct Record {
  const char* cb;
  const char* lib1;
  const char* lib2;
  int quantite;
  // Written as "O" when set and as "N" otherwise, into the topp field.
  bool top;
};

// The criteria and order of the list.
struct ListSettings {
  std::string cb = {}, lib1 = {}, lib2 = {};
  char top = 'T';  // 'O' flagged, 'N' unflagged, 'T' all
  // 0 orders by num; 1, 2 and 3 order by cb, lib1 and lib2; 4 and 5 order by quantite or topp with
  // cb breaking ties. Any other value keeps the num order.
  int sort_column = 0;
  bool descending = false;
};

class QueryArticleTest : public dataset::test::DatasetTest {
 protected:
  // Both queries reach the same open table under the alias "article", so commands and the list see
  // the same records.
  void SetUp() override {
    DatasetTest::SetUp();
    dataset::test::SetArticleSettings(table_);
    table_.Open();
    for (TSqlQuery* query : {&list_, &command_}) {
      TQueryDataSetItem& item = query->DataSets().Add();
      item.SetAlias("article");
      item.SetDataSet(&table_);
    }
  }
  // The queries are closed before the table they read.
  void TearDown() override {
    list_.Close();
    command_.Close();
    table_.Close();
    DatasetTest::TearDown();
  }

  // The command query: the text as its only line, then ExecSQL.
  void ExecuteCommand(const std::string& sql) {
    // Closed before the text changes, so a result left from NextRecordNumber does not remain open.
    command_.Close();
    command_.SetSQLText(sql);
    command_.ExecSQL();
  }
  // The highest record number plus one; 1 when there is none.
  int NextRecordNumber() {
    command_.Close();
    command_.SetSQLText("select max(num) as nb from article");
    command_.Open();
    // With max 3, this gives 4. After deleting num 1 from records 1 to 3, the max is still 3, so
    // it gives 4 again.
    const int next = command_.RecordCount() > 0 ? command_.FieldByName("nb").AsInteger() + 1 : 1;
    command_.Close();
    return next;
  }
  // The record editor's INSERT of a new record; its number.
  int Create(const Record& r) {
    const std::string num = std::to_string(NextRecordNumber());
    // For the second record this gives INSERT ... VALUES (2,"3760000000012","Vis M4", "Lot 12", 3,
    // "N" ).
    ExecuteCommand("INSERT INTO article (num,cb,lib1,lib2,quantite,topp)" +
                   std::string(" VALUES (") + num + ",\"" + r.cb + "\"," + "\"" + r.lib1 + "\", " +
                   "\"" + r.lib2 + "\", " + std::to_string(r.quantite) + ", " + "\"" +
                   (r.top ? "O" : "N") + "\" " + ")");
    return std::stoi(num);
  }

  static std::string Criteria(const ListSettings& s) {
    // Each part starts with a space and parts are joined with " and ". For cb "3760" and top 'O',
    // this gives ` cb like "3760%" and  topp="O"`. top 'T' adds no part.
    std::vector<std::string> parts;
    if (!s.cb.empty()) parts.push_back(" cb like \"" + s.cb + "%\"");
    if (!s.lib1.empty()) parts.push_back(" lib1 like \"" + s.lib1 + "%\"");
    if (!s.lib2.empty()) parts.push_back(" lib2 like \"" + s.lib2 + "%\"");
    if (s.top == 'O') parts.push_back(" topp=\"O\"");
    if (s.top == 'N') parts.push_back(" topp=\"N\"");
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : " and ") + part;
    return out;
  }
  static std::string ListStatement(const ListSettings& s) {
    const std::string criteria = Criteria(s);
    const std::string where = criteria.empty() ? "" : " where " + criteria;
    const std::string desc = s.descending ? "desc" : "";
    // The default has no leading space, so it follows the criterion's closing quote directly, as
    // the last check of EverySortOrderAndCriterion expects.
    std::string order = "order by num";
    switch (s.sort_column) {
      case 1:
        order = " order by cb " + desc;
        break;
      case 2:
        order = " order by lib1 " + desc;
        break;
      case 3:
        order = " order by lib2 " + desc;
        break;
      case 4:
        // With sort_column 4 and descending, this gives " order by quantite desc , cb", so ties on
        // quantite stay in ascending cb order.
        order = " order by quantite " + desc + " , cb";
        break;
      case 5:
        order = " order by topp " + desc + " , cb ";
        break;
    }
    return "select * from article " + where + order;
  }
  // Opens the list; its rows as the grid reads them, or only their nums.
  void RefreshList(const ListSettings& s = {}) {
    list_.Close();
    list_.SetSQLText(ListStatement(s));
    list_.Open();
  }
  // Each row starts with a newline and its fields are joined by "|", so an empty field shows as
  // "||".
  std::string Grid() {
    std::string out;
    for (list_.First(); !list_.Eof(); list_.Next()) {
      out += "\n";
      for (int f = 0; f < list_.FieldCount(); ++f)
        out += (f > 0 ? "|" : "") + list_.Fields()[f].AsString();
    }
    return out;
  }
  std::string Nums() {
    std::string out;
    for (list_.First(); !list_.Eof(); list_.Next())
      out += (out.empty() ? "" : ",") + list_.FieldByName("num").AsString();
    return out;
  }
  // The table's row of a num, read from the table itself.
  std::string TableRow(int num) {
    // Locate moves the table's own cursor; a num that is not found gives an empty string.
    if (!table_.Locate("num", Variant(num), {})) return "";
    std::string out;
    for (int f = 0; f < table_.FieldCount(); ++f)
      out += (f > 0 ? "|" : "") + table_.Fields()[f].AsString();
    return out;
  }

  dataset::TDbfTable table_;
  TSqlQuery list_;     // the grid's query
  TSqlQuery command_;  // the command query
};

TEST_F(QueryArticleTest, RecordCommandsAndTheList) {
  // The table starts empty, so the first number is 1; the explicit INSERT below uses that number.
  EXPECT_EQ(NextRecordNumber(), 1);
  ExecuteCommand(
      "INSERT INTO article (num,cb,lib1,lib2,quantite,topp) VALUES (1,\"A\",\"b\", \"c\", 1, "
      "\"O\" )");
  EXPECT_EQ(command_.RowsAffected(), 1);
  EXPECT_EQ(Create({"3760000000012", "Vis M4", "Lot 12", 3, false}), 2);
  EXPECT_EQ(Create({"3120000000034", "Ecrou", "", 0, true}), 3);

  RefreshList();
  EXPECT_EQ(Grid(), "\n1|A|b|c|1|O\n2|3760000000012|Vis M4|Lot 12|3|N\n3|3120000000034|Ecrou||0|O");

  // Voir/Modifier: the editor's UPDATE, then the grid row in place.
  ASSERT_TRUE(list_.Locate("num", Variant(2), {}));
  ExecuteCommand(
      "UPDATE article  SET cb=\"3760000000029\", lib1=\"Vis M5\", lib2=\"\", "
      "quantite=4,  topp=\"O\" WHERE num=2");
  EXPECT_EQ(command_.RowsAffected(), 1);
  // The list row is edited to match the command's UPDATE, so the grid shows the change without
  // being reopened.
  list_.Edit();
  list_.FieldByName("cb").SetAsString("3760000000029");
  list_.FieldByName("lib1").SetAsString("Vis M5");
  list_.FieldByName("lib2").SetAsString("");
  list_.FieldByName("quantite").SetAsInteger(4);
  list_.FieldByName("topp").SetAsString("O");
  list_.UpdateRecord();
  EXPECT_EQ(TableRow(2), "2|3760000000029|Vis M5||4|O");

  // Changer le top on row 3: the table and the grid row agree.
  ASSERT_TRUE(list_.Locate("num", Variant(3), {}));
  // Row 3 was created flagged "O", so the flag becomes "N".
  const std::string flag = list_.FieldByName("topp").AsString() == "O" ? "N" : "O";
  ExecuteCommand("UPDATE article  SET topp=\"" + flag +
                 "\" WHERE num=" + list_.FieldByName("num").AsString());
  list_.Edit();
  list_.FieldByName("topp").SetAsString(flag);
  list_.UpdateRecord();
  EXPECT_EQ(Grid(), "\n1|A|b|c|1|O\n2|3760000000029|Vis M5||4|O\n3|3120000000034|Ecrou||0|N");
  EXPECT_EQ(TableRow(3), "3|3120000000034|Ecrou||0|N");

  // Supprimer row 1: the grid row goes, then the record, then the list.
  ASSERT_TRUE(list_.Locate("num", Variant(1), {}));
  const int num = list_.FieldByName("num").AsInteger();
  // The grid row is deleted first, then the record through SQL, then the list is reopened.
  list_.Delete();
  ExecuteCommand("delete from article where num=" + std::to_string(num));
  EXPECT_EQ(command_.RowsAffected(), 1);
  RefreshList();
  EXPECT_EQ(Nums(), "2,3");
  EXPECT_EQ(NextRecordNumber(), 4);
  dataset::test::IndexValid(table_, 3);  // the deleted record keeps its key
}

TEST_F(QueryArticleTest, EverySortOrderAndCriterion) {
  // The five records get nums 1 to 5 in this order.
  for (const Record& r : std::vector<Record>{{"3760001", "Vis", "Lot B", 2, true},
                                             {"3120002", "Ecrou", "", 0, false},
                                             {"3760003", "Vis M4", "Lot A", 2, false},
                                             {"", "Clou", "Lot C", 5, true},
                                             {"3120005", "Boulon", "Lot D", 0, true}})
    Create(r);
  const struct {
    ListSettings settings;
    const char* nums;
  } cases[] = {
      {{}, "1,2,3,4,5"},
      {{.sort_column = 1}, "4,2,5,1,3"},
      {{.sort_column = 1, .descending = true}, "3,1,5,2,4"},
      {{.sort_column = 2}, "5,4,2,1,3"},
      {{.sort_column = 2, .descending = true}, "3,1,2,4,5"},
      {{.sort_column = 3}, "2,3,1,4,5"},
      {{.sort_column = 3, .descending = true}, "5,4,1,3,2"},
      {{.sort_column = 4}, "2,5,1,3,4"},
      {{.sort_column = 4, .descending = true}, "4,1,3,2,5"},
      {{.sort_column = 5}, "2,3,4,5,1"},
      {{.sort_column = 5, .descending = true}, "4,5,1,2,3"},
      {{.cb = "3760"}, "1,3"},
      {{.cb = "3760", .top = 'O'}, "1"},
      {{.lib1 = "Vis"}, "1,3"},
      {{.lib1 = "Vis", .sort_column = 2, .descending = true}, "3,1"},
      {{.lib2 = "Lot", .top = 'N'}, "3"},
      {{.top = 'N'}, "2,3"},
      {{.top = 'O', .sort_column = 4}, "5,1,4"},
      {{.cb = "9"}, ""},
  };
  for (const auto& c : cases) {
    RefreshList(c.settings);
    EXPECT_EQ(Nums(), c.nums) << ListStatement(c.settings);
  }
  // The default order right after a criterion's closing quote.
  EXPECT_EQ(ListStatement({.cb = "3760", .top = 'O'}),
            "select * from article  where  cb like \"3760%\" and  topp=\"O\"order by num");
}

TEST_F(QueryArticleTest, DerivedTableLivesWhileTheQueryIsOpen) {
  // Two unflagged records and one flagged record give the counts N=2 and O=1.
  for (bool top : {false, true, false}) Create({"CB", "L", "", 1, top});
  list_.SetSQLText(
      "select d.topp, d.n from (select topp, count(*) as n from article group by topp) d "
      "order by 1");
  list_.Open();
  // The subquery in FROM adds a second dataset item under its alias, marked auto-created, and
  // Close removes it again.
  ASSERT_EQ(list_.DataSets().Count(), 2);
  EXPECT_EQ(list_.DataSets().Items(1).Alias(), "d");
  EXPECT_TRUE(list_.DataSets().Items(1).AutoCreated());
  std::string rows;
  for (list_.First(); !list_.Eof(); list_.Next())
    rows += " " + list_.Fields()[0].AsString() + "=" + list_.Fields()[1].AsString();
  EXPECT_EQ(rows, " N=2 O=1");
  list_.Close();
  EXPECT_EQ(list_.DataSets().Count(), 1);
}

TEST_F(QueryArticleTest, DetailQueryFollowsTheList) {
  // The stock table is separate from article and is reached by the detail query under the alias
  // stock.
  std::unique_ptr<dataset::TDbfTable> stock = dataset::test::MakeTable(
      "stock.dbf", {"num, N, 5, 0", "depot, C, 10, 0", "qty, N, 6, 0", "price, N, 8, 2"});
  stock->SetName("tstock");
  stock->Open();
  struct {
    int num;
    const char* depot;
    int qty;
    double price;
  } const rows[] = {{1, "Paris", 10, 1.5}, {1, "Lyon", -2, 1.25}, {3, "Nice", 7, 0.1}};
  for (const auto& r : rows) {
    stock->Append();
    stock->FieldByName("num").SetAsInteger(r.num);
    stock->FieldByName("depot").SetAsString(r.depot);
    stock->FieldByName("qty").SetAsInteger(r.qty);
    stock->FieldByName("price").SetAsFloat(r.price);
    stock->Post();
  }
  for (int i = 1; i <= 3; ++i) Create({"CB", "L", "", i, false});
  RefreshList();

  TSqlQuery detail;
  TQueryDataSetItem& item = detail.DataSets().Add();
  item.SetAlias("stock");
  item.SetDataSet(stock.get());
  detail.SetSQLText(
      "select depot, qty * price as value from stock where num = :num order by depot");
  // The :num parameter is taken from the list through this data source, so the test expects the
  // detail rows to follow the list's current row.
  data::TDataSource master(&list_);
  detail.SetDataSource(&master);
  detail.Open();

  const auto details = [&] {
    std::string out;
    for (detail.First(); !detail.Eof(); detail.Next())
      out += " " + detail.FieldByName("depot").AsString() + "=" +
             detail.FieldByName("value").AsString();
    return out;
  };
  std::vector<std::string> seen;
  for (list_.First(); !list_.Eof(); list_.Next()) seen.push_back(details());
  // num 1 gives Lyon -2×1.25=-2.5 before Paris 10×1.5=15, in depot order; num 2 has no stock rows;
  // num 3 gives Nice 7×0.1=0.7.
  EXPECT_EQ(seen, (std::vector<std::string>{" Lyon=-2.5 Paris=15", "", " Nice=0.7"}));
  detail.Close();
  stock->Close();
}

}  // namespace
}  // namespace zl::sql::test
