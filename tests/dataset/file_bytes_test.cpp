// The bytes the engine writes for the application's table, compared with
// the files an earlier build of the engine wrote for the same fixed-seed
// rows (fixtures/article-bytes/): appends through the table component with
// the CB tag kept, the table shared and exclusive, replaces of the code, and
// the CB tag built over the finished table. Only the dates of the headers
// may differ.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "dataset_test_support.h"
#include "storage/engine_errors.h"
#include "storage/index_driver.h"
#include "storage/work_areas.h"

namespace zl::dataset::test {
namespace {

namespace fs = std::filesystem;
namespace st = zl::storage;

constexpr int kRows = 300;
constexpr int kReplaces = 60;

// A generator whose sequence depends on its seed alone.
class Sequence {
 public:
  explicit Sequence(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  // 13 digits, the first not 0.
  std::string Code() {
    std::string code(1, static_cast<char>('1' + Below(9)));
    while (code.size() < 13) code += static_cast<char>('0' + Below(10));
    return code;
  }
  std::string Words(int count) {
    static const std::array<const char*, 12> kWords = {"Vis",   "Ecrou", "inox", "M8",
                                                       "lot",   "de",    "Clou", "tete",
                                                       "plate", "noir",  "x25",  "Equerre"};
    std::string text;
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += ' ';
      text += kWords[static_cast<size_t>(Below(static_cast<int>(kWords.size())))];
    }
    return text;
  }

 private:
  std::uint64_t state_;
};

// Appends the rows, then replaces the codes of some, through the table
// component.
void WriteArticles(const std::string& file, bool exclusive) {
  TDbfTable table;
  SetArticleSettings(table, file);
  table.SetExclusive(exclusive);
  table.Open();
  Sequence rows(36);
  for (int n = 1; n <= kRows; ++n) {
    table.Append();
    table.FieldByName("num").SetAsInteger(n);
    table.FieldByName("cb").SetAsString(rows.Code());
    table.FieldByName("lib1").SetAsString(rows.Words(2 + rows.Below(4)));
    table.FieldByName("lib2").SetAsString(rows.Words(1 + rows.Below(3)));
    table.FieldByName("quantite").SetAsInteger(rows.Below(6));
    table.FieldByName("topp").SetAsString(rows.Below(4) == 0 ? "O" : "N");
    table.Post();
  }
  for (int i = 0; i < kReplaces; ++i) {
    table.SetRecNo(1 + rows.Below(kRows));
    table.Edit();
    table.FieldByName("cb").SetAsString(rows.Code());
    table.Post();
  }
  table.Close();
}

// A file's bytes with the dates of its header blanked: a table's last
// update, an index's creation and its copy.
std::string Undated(const fs::path& file) {
  std::string bytes = zl::test::ReadFile(file.string());
  const bool index = file.extension() == ".mdx" || file.extension() == ".MDX";
  for (size_t at : index ? std::array<size_t, 2>{1, 44} : std::array<size_t, 2>{1, 1})
    if (bytes.size() >= at + 3) bytes.replace(at, 3, 3, '\0');
  return bytes;
}

fs::path Expected(const std::string& name) {
  return fs::path(ZL_FIXTURES_DIR) / "article-bytes" / name;
}

using FileBytesTest = DatasetTest;

TEST_F(FileBytesTest, TablesAndIndexesAreWrittenAsBefore) {
  // The index names its table: both tables have the same name, each in its
  // own directory.
  for (bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    const fs::path in = dir() / (exclusive ? "exclusive" : "shared");
    fs::create_directory(in);
    WriteArticles((in / "article.dbf").string(), exclusive);
    ASSERT_EQ(st::Engine().LastError, 0);
    EXPECT_EQ(Undated(in / "article.dbf"), Undated(Expected("article.dbf")));
    EXPECT_EQ(Undated(in / "article.mdx"), Undated(Expected("article.mdx")));
  }
  // The tag built in one pass over the finished table.
  fs::copy_file(dir() / "shared" / "article.dbf", path("built.dbf"));
  st::Engine().AnsiTables = true;
  st::Select(1);
  ASSERT_TRUE(st::USE(path("built.dbf")));
  ASSERT_TRUE(st::MakeIndex({{"CB", "cb", "", false, false}}, ""));
  st::Close();
  EXPECT_EQ(Undated(path("built.dbf")), Undated(Expected("article.dbf")));
  EXPECT_EQ(Undated(path("built.MDX")), Undated(Expected("built.mdx")));
}

}  // namespace
}  // namespace zl::dataset::test
