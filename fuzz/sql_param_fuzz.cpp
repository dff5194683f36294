// A text parameter substituted into a statement: what a user types in the
// record editor or a CSV field reaches the table as a ":name" parameter.
// The input is the text (Windows-1252 bytes).
//
// On the program's article table, empty: the text is inserted with
// "INSERT INTO article (num, cb, lib1) VALUES (1, :cb, :lib1)" (cb holds
// the first 20 bytes, lib1 the first 100: the fields' widths), then found
// with "SELECT num, cb, lib1 FROM article WHERE lib1 = :lib1" and with
// "... WHERE cb = :cb" (the indexed field).
// Checked: the insert succeeds, each SELECT finds exactly the one row, and
// the row's cb and lib1 read back equal to the texts inserted. A field
// keeps no trailing blanks (the table pads texts with blanks), so a text
// reads back without them, and a text of blanks only is NULL, which no
// comparison finds: such texts are expected so.
#include <cstdint>
#include <string>

#include "dataset/table_component.h"
#include "fuzz_support.h"
#include "platform/data/exceptions.h"
#include "sql/sql_query.h"
#include "storage/work_areas.h"

namespace {

namespace st = zl::storage;
using zl::fuzz::Hex;

// A text as a parameter: an empty one is NULL, as the program sets it.
void SetText(zl::data::TParam& param, const std::string& value) {
  if (value.empty()) {
    param.SetDataType(zl::data::TFieldType::ftString);
    param.Clear();
  } else {
    param.SetAsString(value);
  }
}

// What a text field gives back for `text`: the text without its trailing
// blanks.
std::string Stored(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

void RoundTrip(zl::dataset::TDbfTable& article, const std::string& input) {
  const std::string cb = input.substr(0, 20);
  const std::string lib1 = input.substr(0, 100);
  zl::sql::TSqlQuery query;
  zl::sql::TQueryDataSetItem& item = query.DataSets().Add();
  item.SetAlias("article");
  item.SetDataSet(&article);
  try {
    query.SetSQLText("INSERT INTO article (num, cb, lib1) VALUES (1, :cb, :lib1)");
    SetText(query.ParamByName("cb"), cb);
    SetText(query.ParamByName("lib1"), lib1);
    query.ExecSQL();
  } catch (const zl::data::Exception& e) {
    zl::fuzz::Fail("INSERT of " + Hex(input) + " refused: " + e.what());
  }
  ZL_FUZZ_CHECK(query.RowsAffected() == 1, "INSERT of " + Hex(input) + " changed " +
                                               std::to_string(query.RowsAffected()) + " rows");
  for (const char* field : {"lib1", "cb"}) {
    const std::string& value = std::string(field) == "cb" ? cb : lib1;
    // Blanks only: NULL, which equals nothing.
    const int expected_rows = Stored(value).empty() ? 0 : 1;
    int rows = 0;
    try {
      query.Close();
      query.SetSQLText(std::string("SELECT num, cb, lib1 FROM article WHERE ") + field +
                       " = :" + field);
      SetText(query.ParamByName(field), value);
      query.Open();
      for (query.First(); !query.Eof(); query.Next()) {
        ++rows;
        ZL_FUZZ_CHECK(query.FieldByName("num").AsInteger() == 1, "another row found");
        const std::string cb_back = query.FieldByName("cb").AsString();
        const std::string lib1_back = query.FieldByName("lib1").AsString();
        ZL_FUZZ_CHECK(cb_back == Stored(cb), "cb " + Hex(cb) + " read back " + Hex(cb_back));
        ZL_FUZZ_CHECK(lib1_back == Stored(lib1),
                      "lib1 " + Hex(lib1) + " read back " + Hex(lib1_back));
      }
      query.Close();
    } catch (const zl::data::Exception& e) {
      zl::fuzz::Fail(std::string("SELECT WHERE ") + field + " = " + Hex(value) +
                     " refused: " + e.what());
    }
    ZL_FUZZ_CHECK(rows == expected_rows, std::string("SELECT WHERE ") + field + " = " + Hex(value) +
                                             " found " + std::to_string(rows) + " rows");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zl::fuzz::EmptyWorkDir();
  zl::fuzz::WriteArticleTable(false);
  zl::fuzz::StartEngine();
  {
    zl::dataset::TDbfTable article;
    zl::fuzz::SetUpArticleTable(article, "article.dbf");
    article.Open();
    RoundTrip(article, std::string(reinterpret_cast<const char*>(data), size));
    article.Close();
  }
  st::ResetWorkAreas();
  return 0;
}
