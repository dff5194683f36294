/*
 * Base fixture and shared helpers for the storage tests. EngineTest gives each test a temporary
 * directory and resets OS, engine, work area, index, parser and memo driver state on both setup
 * and teardown. Byte builders assemble table images in memory, with overrides for damaged headers.
 * Other helpers copy the fixture tables, or write an embedded Python script and run it with
 * python3-dbfread, so tests can compare that program's printed reading with the engine's own.
 */
#include "storage_test_support.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/testing.h"
#include "storage/dbf_file.h"
#include "storage/engine_errors.h"
#include "storage/index_driver.h"
#include "storage/work_areas.h"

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
// Writes the low 16 bits of v little-endian at s[at]; higher bits are dropped, so 65536 is written
// as 0.
void Put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Four bytes little-endian; bits above the 32nd are dropped.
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

// Prints, for each table named on the command line, "== " and its name,
// its fields as "NAME:T:length:decimals" joined by ",", then one line per
// record: the live records, then the deleted ones (each list in file
// order), each line the delete mark (" " or "*") followed by the values
// joined by "|": "~" for none, T or F, a number as "%.17g", a date as
// "yyyyMMdd", a text or memo as the hex of its bytes. Exits 77 when the
// module is missing.
constexpr char kValueReader[] = R"(import sys, datetime
try:
    import dbfread
except ImportError:
    sys.exit(77)
def token(v):
    if v is None:
        return '~'
    if isinstance(v, bool):
        return 'T' if v else 'F'
    if isinstance(v, (int, float)):
        return format(float(v), '.17g')
    if isinstance(v, str):
        return v.encode('cp1252', 'surrogateescape').hex()
    if isinstance(v, bytes):
        return v.hex()
    if isinstance(v, datetime.date):
        return f'{v.year:04d}{v.month:02d}{v.day:02d}'
    return '?' + repr(v)
for name in sys.argv[1:]:
    table = dbfread.DBF(name, encoding='cp1252', char_decode_errors='surrogateescape', load=True)
    print('==', name)
    print(','.join(f'{f.name}:{f.type}:{f.length}:{f.decimal_count}' for f in table.fields))
    for mark, records in ((' ', table.records), ('*', table.deleted)):
        for record in records:
            print(mark + '|'.join(token(v) for v in record.values()))
)";

// Marks the running test as skipped.
void SkipWithoutDbfread() { GTEST_SKIP_("python3-dbfread is not installed"); }

// Runs `script` with /usr/bin/python3 on the quoted `arguments`; `output`
// receives what it printed. A missing module (exit 77) skips the test, or
// fails it when the environment says CI=true.
bool RunDbfread(const char* script, const std::vector<std::string>& arguments,
                std::string& output) {
  output.clear();
  zl::test::WriteFile("dbfread_reader.py", script);
  // Each argument is wrapped in single quotes, so a path with spaces stays a single argument.
  std::string command = "/usr/bin/python3 dbfread_reader.py";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  // Standard error goes into the same pipe, so a Python traceback appears in the message printed
  // on a nonzero exit.
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run /usr/bin/python3";
    return false;
  }
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) output.append(buf.data(), n);
  const int status = pclose(pipe);
  // A process ended by a signal counts as -1, which is neither 77 nor 0 and so fails the check
  // below.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 77) {
    output.clear();
    const char* ci = std::getenv("CI");
    // Only the exact value "true" turns the skip into a failure.
    if (ci != nullptr && std::string(ci) == "true") {
      ADD_FAILURE() << "python3-dbfread is missing for /usr/bin/python3";
    } else {
      // The skip macro returns only from this helper, so the false return is what tells the caller
      // to stop.
      SkipWithoutDbfread();
    }
    return false;
  }
  EXPECT_EQ(code, 0) << output;
  return code == 0;
}
}  // namespace

bool ReadWithDbfread(const std::string& table, std::string& output) {
  return RunDbfread(kReader, {table}, output);
}

bool ReadValuesWithDbfread(const std::vector<std::string>& tables, std::string& output) {
  return RunDbfread(kValueReader, tables, output);
}

// Lists every .DBF or .dbf file under a fresh copy of the fixtures, sorted so the order is the
// same on each run and the dbfread script gets the tables in the order the engine reads them.
std::vector<std::string> CopyRealDbaseTables(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> tables;
  for (const auto& entry : fs::recursive_directory_iterator(CopyRealDbase(dir))) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".DBF" || ext == ".dbf") tables.push_back(entry.path().string());
  }
  std::sort(tables.begin(), tables.end());
  return tables;
}

std::string TableBytes::Build() const {
  // A level 7 table uses 48-byte field descriptors starting at byte 68, any other 32-byte ones at
  // byte 32; for example two fields at level 5 give a header of 32 + 2 * 32 + 1 = 97 bytes.
  const size_t descSize = level7 ? 48 : 32;
  const size_t start = level7 ? 68 : 32;
  const size_t headerLength = start + fields.size() * descSize + 1;
  // One byte for the delete mark comes before the field bytes of each record.
  size_t recordLength = 1;
  for (const auto& f : fields) recordLength += f.length;
  std::string s(headerLength, '\0');
  s[0] = static_cast<char>(version);
  s[1] = 126;
  s[2] = 3;
  s[3] = 15;
  // An override of zero or more replaces the computed value, so tests can write a count or length
  // that disagrees with the real layout.
  Put32(s, 4, countOverride >= 0 ? static_cast<uint64_t>(countOverride) : records.size());
  Put16(s, 8, headerLengthOverride >= 0 ? headerLengthOverride : headerLength);
  Put16(s, 10, recordLengthOverride >= 0 ? recordLengthOverride : recordLength);
  if (level7) std::memcpy(&s[32], "DBWINWE0", 8);
  for (size_t i = 0; i < fields.size(); ++i) {
    size_t d = start + i * descSize;
    std::memcpy(&s[d], fields[i].name.data(),
                std::min<size_t>(fields[i].name.size(), level7 ? 32 : 11));
    // Type, length and decimals sit at different descriptor offsets in the two layouts.
    s[d + (level7 ? 32 : 11)] = fields[i].type;
    s[d + (level7 ? 33 : 16)] = static_cast<char>(fields[i].length);
    s[d + (level7 ? 34 : 17)] = static_cast<char>(fields[i].decimals);
  }
  // The last header byte is the 0x0D terminator that follows the descriptors.
  s[headerLength - 1] = '\x0D';
  for (const auto& r : records) {
    // Each record gets a blank delete mark and is padded with blanks, or cut, to the record
    // length.
    std::string rec = " " + r;
    rec.resize(recordLength, ' ');
    s += rec;
  }
  // A single 0x1A byte follows the last record.
  s += '\x1A';
  return s;
}

std::string Db2TableBytes(const std::vector<RawField>& fields,
                          const std::vector<std::string>& records, int count) {
  // A fixed 521-byte header holds a 16-bit record count at byte 1, the record length at byte 6 and
  // 16-byte descriptors from byte 8; unlike TableBytes, no end byte follows the records.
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
  // The terminator is written only after fewer than 32 fields.
  if (fields.size() < 32) s[8 + fields.size() * 16] = '\x0D';
  for (const auto& r : records) {
    std::string rec = " " + r;
    rec.resize(recordLength, ' ');
    s += rec;
  }
  return s;
}

// Copies the fixtures into directory/copy and gives each entry owner read and write, plus execute
// for directories, so tests can rewrite and traverse the copies whatever permissions the fixtures
// carry.
std::filesystem::path CopyRealDbase(const std::filesystem::path& directory) {
  namespace fs = std::filesystem;
  const fs::path source = fs::path(ZL_FIXTURES_DIR) / "real-dbase";
  const fs::path copy = directory / "copy";
  if (!fs::is_directory(source)) {
    ADD_FAILURE() << "missing fixtures " << source;
    // The test fails, but the caller still gets a directory to iterate.
    fs::create_directories(copy);  // an empty copy: the caller finds no table
    return copy;
  }
  fs::copy(source, copy, fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(copy))
    fs::permissions(entry.path(),
                    fs::perms::owner_read | fs::perms::owner_write |
                        (entry.is_directory() ? fs::perms::owner_exec : fs::perms::none));
  return copy;
}

}  // namespace zl::storage::test
