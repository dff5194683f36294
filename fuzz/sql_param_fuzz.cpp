// A text parameter substituted into a statement: what a user types in the
// record editor or a CSV field reaches the table as a ":name" parameter.
// The input is the text (Windows-1252 bytes).
//
// On the program's article table, empty: the text is inserted with
// "INSERT INTO article (num, cb, lib1) VALUES (1, :cb, :lib1)" (cb holds
// the first 20 bytes, lib1 the first 100: the fields' widths), the table
// read back with "SELECT num, cb, lib1 FROM article", then the row sought
// with "... WHERE lib1 = :lib1" and with "... WHERE cb = :cb" (the indexed
// field).
// Checked: the insert succeeds and the table then holds the one row, whose
// cb and lib1 read back equal to the texts inserted, less their trailing
// bytes up to the blank (a text field pads with blanks and is read without
// them); each SELECT WHERE finds that row exactly when the text has no such
// trailing byte (texts compare with every byte significant, and an empty
// text is NULL, which equals nothing), and none otherwise. A text holding a
// NUL byte, which a text field cannot hold, is refused by the INSERT with
// "Parameter <name> holds a NUL character", and the table stays empty.
#include <cstdint>
#include <string>
#include <vector>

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
// bytes up to the blank.
std::string Stored(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(0, end);
}

// The rows of the table that `where` selects (with its parameter `name`,
// when not empty, set to `value`): num, cb and lib1 of each.
std::vector<std::string> Rows(zl::sql::TSqlQuery& query, const std::string& where,
                              const std::string& name = {}, const std::string& value = {}) {
  std::vector<std::string> rows;
  query.Close();
  query.SetSQLText("SELECT num, cb, lib1 FROM article" + where);
  if (!name.empty()) SetText(query.ParamByName(name), value);
  query.Open();
  for (query.First(); !query.Eof(); query.Next()) {
    rows.push_back(query.FieldByName("num").AsString() + "|" +
                   Hex(query.FieldByName("cb").AsString()) + "|" +
                   Hex(query.FieldByName("lib1").AsString()));
  }
  query.Close();
  return rows;
}

void RoundTrip(zl::dataset::TDbfTable& article, const std::string& input) {
  const std::string cb = input.substr(0, 20);
  const std::string lib1 = input.substr(0, 100);
  zl::sql::TSqlQuery query;
  zl::sql::TQueryDataSetItem& item = query.DataSets().Add();
  item.SetAlias("article");
  item.SetDataSet(&article);
  const bool nul = lib1.find('\0') != std::string::npos;
  try {
    query.SetSQLText("INSERT INTO article (num, cb, lib1) VALUES (1, :cb, :lib1)");
    SetText(query.ParamByName("cb"), cb);
    SetText(query.ParamByName("lib1"), lib1);
    query.ExecSQL();
  } catch (const zl::data::Exception& e) {
    ZL_FUZZ_CHECK(nul && std::string(e.what()).find("holds a NUL character") != std::string::npos,
                  "INSERT of " + Hex(input) + " refused: " + e.what());
    ZL_FUZZ_CHECK(Rows(query, "").empty(), "a refused INSERT left a row");
    return;
  }
  ZL_FUZZ_CHECK(!nul, "INSERT of " + Hex(input) + ", which holds a NUL byte, was not refused");
  ZL_FUZZ_CHECK(query.RowsAffected() == 1, "INSERT of " + Hex(input) + " changed " +
                                               std::to_string(query.RowsAffected()) + " rows");
  const std::string row = "1|" + Hex(Stored(cb)) + "|" + Hex(Stored(lib1));
  try {
    const std::vector<std::string> all = Rows(query, "");
    ZL_FUZZ_CHECK(all == std::vector<std::string>{row},
                  "inserted " + row + ", read back " + (all.empty() ? "nothing" : all[0]));
  } catch (const zl::data::Exception& e) {
    zl::fuzz::Fail(std::string("the table is not read back: ") + e.what());
  }
  for (const std::string field : {"lib1", "cb"}) {
    const std::string& value = field == "cb" ? cb : lib1;
    const std::string where = " WHERE " + field + " = :" + field;
    const bool found = !value.empty() && Stored(value) == value;
    try {
      const std::vector<std::string> rows = Rows(query, where, field, value);
      ZL_FUZZ_CHECK(
          rows == (found ? std::vector<std::string>{row} : std::vector<std::string>{}),
          where + " with " + Hex(value) + " found " + std::to_string(rows.size()) + " rows");
    } catch (const zl::data::Exception& e) {
      zl::fuzz::Fail(where + " with " + Hex(value) + " refused: " + e.what());
    }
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
