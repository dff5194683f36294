// An SQL statement, as the program's query component runs it. The input is
// the statement's text.
//
// Two tables are registered with the query: "article", the program's table
// with eight records and its index, and "t", the sample table of
// fuzz_support.h (a field of each kind, memos, an index of four tags). A
// text that starts with SELECT, TRANSFORM or a parenthesis is opened and
// every field of every row read; any other is run with ExecSQL. The
// statement is parsed, checked and run over the tables; the engine's own
// errors (data-layer exceptions) are expected, nothing else.
// Checked: after the statement, whether it succeeded or not, the index of
// each table is sound and holds one key per record of its table (a
// statement leaves no half-written row).
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>

#include "dataset/table_component.h"
#include "fuzz_support.h"
#include "platform/data/exceptions.h"
#include "sql/sql_query.h"
#include "storage/work_areas.h"

namespace {

namespace st = zl::storage;

// Rows read from a result at most: the time limit bounds the rest.
constexpr int kMaxRows = 100000;

bool OpensAResult(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) ++at;
  if (at < text.size() && text[at] == '(') return true;
  std::string word;
  while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])) != 0) {
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[at++])));
  }
  return word == "select" || word == "transform";
}

void RunStatement(zl::sql::TSqlQuery& query, const std::string& text) {
  try {
    query.SetSQLText(text);
    if (OpensAResult(text)) {
      query.Open();
      int rows = 0;
      for (query.First(); !query.Eof() && rows < kMaxRows; query.Next(), ++rows) {
        for (int i = 0; i < query.FieldCount(); ++i) (void)query.Fields()[i].AsString();
      }
    } else {
      query.ExecSQL();
    }
  } catch (const zl::data::Exception&) {
    // The statement's error.
  }
  try {
    query.Close();
  } catch (const zl::data::Exception&) {
  }
}

// The index of an open table holds one key per record.
void CheckTable(zl::dataset::TDbfTable& table, const char* index) {
  if (!table.Active()) return;
  st::Select(table.WorkAreaNumber());
  const int32_t records = st::RecCount();
  if (!std::filesystem::exists(index)) return;  // dropped by the statement
  const std::string problem = zl::fuzz::CheckIndexFile(index, records);
  ZL_FUZZ_CHECK(problem.empty(), std::string(index) + ": " + problem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zl::fuzz::EmptyWorkDir();
  zl::fuzz::WriteArticleTable(true);
  zl::fuzz::WriteSampleTable();
  zl::fuzz::StartEngine();
  {
    zl::dataset::TDbfTable article;
    zl::fuzz::SetUpArticleTable(article, "article.dbf");
    zl::dataset::TDbfTable sample;
    sample.SetCreateIfNotFound(false);
    sample.SetCreateIndex(zl::dataset::TCreateIndexType::ciNever);
    sample.SetTableLanguage(zl::dataset::TTableLanguage::tlAnsi);
    sample.SetDbfFileName("t.dbf");
    article.Open();
    sample.Open();
    {
      zl::sql::TSqlQuery query;
      zl::sql::TQueryDataSetItem& a = query.DataSets().Add();
      a.SetAlias("article");
      a.SetDataSet(&article);
      zl::sql::TQueryDataSetItem& t = query.DataSets().Add();
      t.SetAlias("t");
      t.SetDataSet(&sample);
      RunStatement(query, std::string(reinterpret_cast<const char*>(data), size));
    }
    CheckTable(article, "article.mdx");
    CheckTable(sample, "t.mdx");
    try {
      article.Close();
      sample.Close();
    } catch (const zl::data::Exception&) {
    }
  }
  st::ResetWorkAreas();
  return 0;
}
