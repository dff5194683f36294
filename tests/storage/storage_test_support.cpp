#include "storage_test_support.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/testing.h"
#include "storage/dbf4.h"
#include "storage/tzcommon.h"
#include "storage/tzdbflow.h"
#include "storage/tzndx_driver.h"

namespace zl::storage::test {

void EngineTest::SetUp() {
  zl::test::TempDirTest::SetUp();
  zl::os::ResetOsState();
  ResetEngine(0x0409);
  ResetWorkAreas();
  ResetIndexDriverUnit();
  ResetParserDriver();
  Engine().ErrorsOn = false;
  ResetMemoDriver();
}

void EngineTest::TearDown() {
  ResetWorkAreas();
  ResetIndexDriverUnit();
  ResetParserDriver();
  zl::os::ResetOsState();
  ResetEngine(0x0409);
  ResetMemoDriver();
  zl::test::TempDirTest::TearDown();
}

namespace {
void Put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, size_t at, uint64_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Prints every record as its values joined by "|"; exits 77 when the module
// is missing.
constexpr char kReader[] = R"(import sys
try:
    import dbfread
except ImportError:
    sys.exit(77)
table = dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict')
print(table.header.dbversion)
print(','.join(f.name + ':' + f.type for f in table.fields))
for record in table:
    print('|'.join(repr(v) for v in record.values()))
)";

// Marks the running test as skipped.
void SkipWithoutDbfread() { GTEST_SKIP_("python3-dbfread is not installed"); }
}  // namespace

bool ReadWithDbfread(const std::string& table, std::string& output) {
  output.clear();
  zl::test::WriteFile("dbfread_reader.py", kReader);
  const std::string command = "/usr/bin/python3 dbfread_reader.py '" + table + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run /usr/bin/python3";
    return false;
  }
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) output.append(buf.data(), n);
  const int status = pclose(pipe);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 77) {
    output.clear();
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") {
      ADD_FAILURE() << "python3-dbfread is missing for /usr/bin/python3";
    } else {
      SkipWithoutDbfread();
    }
    return false;
  }
  EXPECT_EQ(code, 0) << output;
  return code == 0;
}

std::vector<std::string> CopyRealDbaseTables(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  const fs::path source = fs::path(ZL_FIXTURES_DIR) / "real-dbase";
  if (!fs::is_directory(source)) {
    ADD_FAILURE() << "missing fixtures " << source;
    return {};
  }
  const fs::path copy = dir / "real-dbase";
  fs::copy(source, copy, fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(copy))
    fs::permissions(entry.path(),
                    fs::perms::owner_read | fs::perms::owner_write |
                        (entry.is_directory() ? fs::perms::owner_exec : fs::perms::none));
  std::vector<std::string> tables;
  for (const auto& entry : fs::recursive_directory_iterator(copy)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".DBF" || ext == ".dbf") tables.push_back(entry.path().string());
  }
  return tables;
}

std::string TableBytes::Build() const {
  const size_t descSize = level7 ? 48 : 32;
  const size_t start = level7 ? 68 : 32;
  const size_t headerLength = start + fields.size() * descSize + 1;
  size_t recordLength = 1;
  for (const auto& f : fields) recordLength += f.length;
  std::string s(headerLength, '\0');
  s[0] = static_cast<char>(version);
  s[1] = 126;
  s[2] = 3;
  s[3] = 15;
  Put32(s, 4, countOverride >= 0 ? static_cast<uint64_t>(countOverride) : records.size());
  Put16(s, 8, headerLengthOverride >= 0 ? headerLengthOverride : headerLength);
  Put16(s, 10, recordLengthOverride >= 0 ? recordLengthOverride : recordLength);
  if (level7) std::memcpy(&s[32], "DBWINWE0", 8);
  for (size_t i = 0; i < fields.size(); ++i) {
    size_t d = start + i * descSize;
    std::memcpy(&s[d], fields[i].name.data(),
                std::min<size_t>(fields[i].name.size(), level7 ? 32 : 11));
    s[d + (level7 ? 32 : 11)] = fields[i].type;
    s[d + (level7 ? 33 : 16)] = static_cast<char>(fields[i].length);
    s[d + (level7 ? 34 : 17)] = static_cast<char>(fields[i].decimals);
  }
  s[headerLength - 1] = '\x0D';
  for (const auto& r : records) {
    std::string rec = " " + r;
    rec.resize(recordLength, ' ');
    s += rec;
  }
  s += '\x1A';
  return s;
}

std::string Db2TableBytes(const std::vector<RawField>& fields,
                          const std::vector<std::string>& records, int count) {
  std::string s(521, '\0');
  size_t recordLength = 1;
  for (const auto& f : fields) recordLength += f.length;
  s[0] = 0x02;
  Put16(s, 1, count >= 0 ? count : records.size());
  s[3] = 3;
  s[4] = 15;
  s[5] = 126;
  Put16(s, 6, recordLength);
  for (size_t i = 0; i < fields.size(); ++i) {
    size_t d = 8 + i * 16;
    std::memcpy(&s[d], fields[i].name.data(), std::min<size_t>(fields[i].name.size(), 11));
    s[d + 11] = fields[i].type;
    s[d + 12] = static_cast<char>(fields[i].length);
    s[d + 15] = static_cast<char>(fields[i].decimals);
  }
  if (fields.size() < 32) s[8 + fields.size() * 16] = '\x0D';
  for (const auto& r : records) {
    std::string rec = " " + r;
    rec.resize(recordLength, ' ');
    s += rec;
  }
  return s;
}

std::filesystem::path CopyRealDbase(const std::filesystem::path& directory) {
  namespace fs = std::filesystem;
  const fs::path copy = directory / "copy";
  fs::copy(fs::path(ZL_FIXTURES_DIR) / "real-dbase", copy, fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(copy))
    fs::permissions(entry.path(),
                    fs::perms::owner_read | fs::perms::owner_write |
                        (entry.is_directory() ? fs::perms::owner_exec : fs::perms::none));
  return copy;
}

}  // namespace zl::storage::test
