/*
 * Provides what the fuzz targets share: a per-process temporary folder with "work/" and "tmp/"
 * inside, emptied before each input; small file helpers; cutting an input into parts; restarting
 * the engine; failure and hex reporting; a tree check of every tag of an index file; and the
 * sample and article table files. The table files are built once by the engine in a scratch
 * folder, kept in statics and rewritten into the current directory on each call. A target calls
 * EmptyWorkDir, then a Write*Table, then StartEngine, because building the files the first time
 * starts the engine in a folder of its own.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <system_error>

#include "app_state.h"
#include "dataset/table_component.h"
#include "dataset/table_dataset.h"
#include "parse/lexer_runtime.h"
#include "platform/data/conversions.h"
#include "platform/data/format_settings.h"
#include "platform/os/testing.h"
#include "storage/bytes.h"
#include "storage/dbf_format.h"
#include "storage/engine_errors.h"
#include "storage/index.h"
#include "storage/mdx_file.h"
#include "storage/mdx_format.h"
#include "storage/work_areas.h"

namespace zl::fuzz {

namespace fs = std::filesystem;

namespace {

// Runs at exit: it leaves the folder first, since the current directory is usually "work/" inside
// it, and it ignores errors because nothing can report them any more.
void RemoveProcessDir() {
  std::error_code ec;
  fs::current_path("/", ec);
  fs::remove_all(ProcessDir(), ec);
}

// Removes what a directory holds, leaving the directory.
void EmptyDir(const std::string& dir) {
  std::error_code ec;
  // When the folder cannot be listed, the loop runs zero times. An error from permissions is
  // overwritten by remove_all, so only a failed removal ends the run.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    // A folder an input made unreadable or unwritable is opened up first.
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(entry.path(), ec);
    if (ec) Fail("cannot empty the work folder: " + entry.path().string() + ": " + ec.message());
  }
}

}  // namespace

const std::string& ProcessDir() {
  // The lambda runs once, on the first call. mkdtemp replaces the XXXXXX in the buffer, and the
  // run aborts if no folder can be made, since no input could run without one.
  static const std::string dir = [] {
    const char* env = std::getenv("TMPDIR");
    std::string base = env != nullptr && *env != '\0' ? env : "/tmp";
    // base is never empty here: it is either a non-empty $TMPDIR or "/tmp".
    if (base.back() != '/') base += '/';
    std::string pattern = base + "zl-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::string made = pattern + "/";
    fs::create_directory(made + "work");
    fs::create_directory(made + "tmp");
    // The engines' temporary files (result sets, sort lists) go in here.
    setenv("TMPDIR", (made + "tmp").c_str(), 1);
    return made;
  }();
  // Registered once the name is made, so that it runs before the name goes.
  static const bool removed_at_exit = std::atexit(RemoveProcessDir) == 0;
  (void)removed_at_exit;
  return dir;
}

std::string WorkDir() { return ProcessDir() + "work/"; }

void EmptyWorkDir() {
  std::error_code ec;
  // The current directory moves to "work/" before the emptying, so the relative names every input
  // writes land there; a failure here ends the run.
  fs::current_path(WorkDir(), ec);
  if (ec) Fail("cannot enter the work folder: " + ec.message());
  EmptyDir(WorkDir());
  // "tmp/" is emptied too, so no result set or sort list from the previous input is left behind.
  EmptyDir(ProcessDir() + "tmp/");
}

std::vector<std::string> FilesUnder(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // The walk stops at its first error and returns what it has gathered. symlink_status keeps links
  // from being followed, and everything that is not a directory is listed, links included.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const fs::file_status status = it->symlink_status();
    if (!fs::is_directory(status)) names.push_back(fs::relative(it->path(), dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void WriteFile(const std::string& name, std::string_view bytes) {
  // A failed open and a failed write both leave the stream false and end the run.
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + name);
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  // A missing or unreadable file reads as an empty string, with no failure.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string_view> SplitParts(const std::uint8_t* data, std::size_t size,
                                         std::size_t max_parts) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  // One slot is kept for the rest. With max_parts 3 and an input "a", sep, "b", sep, "c", sep,
  // "d", the parts are "a", "b" and "c", sep, "d". With max_parts 0 or 1 the whole input is the
  // only part; adjacent separators give empty parts.
  while (parts.size() + 1 < max_parts) {
    const std::size_t at = rest.find(kPartSeparator);
    if (at == std::string_view::npos) break;
    parts.push_back(rest.substr(0, at));
    rest.remove_prefix(at + kPartSeparator.size());
  }
  parts.push_back(rest);
  return parts;
}

void StartEngine() {
  zl::os::ResetOsState();
  zl::GetLexLibState().Reset();
  zl::data::ResetFormatSettings();
  // The reset settings are then replaced by default-constructed ones, the same value that is given
  // to the engine two lines below.
  zl::data::FormatSettings() = zl::data::TFormatSettings{};
  zl::dataset::ResetDatasetUnit();
  zl::dataset::StartStorageEngine(0x0409);
  zl::dataset::ApplySystemSettingsToEngine(zl::data::TFormatSettings{});
  // Called after the engine has started, so that from here on errors are only recorded in
  // LastError (see RunEngineStep).
  zl::dataset::DisableEngineErrorHandling();
}

void Fail(const std::string& what) {
  // Flushed by hand because abort does not flush stdio buffers.
  std::fprintf(stderr, "\n==== fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // Two lowercase digits per byte, high nibble first: byte 0xC9 gives "c9", and an empty input
  // gives an empty text.
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string CheckIndexFile(const std::string& mdx_file, int records) {
  namespace st = zl::storage;
  st::TIndexFile index;
  // Problems come back as text rather than through Fail, so the caller decides how to report them.
  if (!st::OpenMdxFile(index, mdx_file, zl::os::kModeReadShared)) return "cannot open " + mdx_file;
  const int tags = st::TagCount(index.Header.data());
  if (tags < 1) return "no tag in " + mdx_file;
  // Tags are numbered from 1 up to the count in the file header.
  for (int tag = 1; tag <= tags; ++tag) {
    std::array<std::uint8_t, st::mdx::kTagHeaderKept> header{};
    if (!st::ReadTagHeader(index, tag, header.data())) return "cannot read tag header";
    const bool descending = (header[st::mdx::kTagOptions] & st::mdx::kOptionDescending) != 0;
    // The comparator is chosen by the tag's key type byte and its descending flag.
    const st::TTreeCheck check = st::CheckTagTree(
        index.File, header.data(),
        st::ComparatorFor(static_cast<char>(header[st::mdx::kTagKeyType]), descending), records,
        false);
    if (!check.ok()) return "tag " + std::to_string(tag) + ": " + check.Error;
    // Only a tag with neither a FOR condition nor unique keys must hold exactly one key per
    // record. For the sample table that is 14 keys, the deleted record included.
    const bool every_record = st::TagForExpression(header.data()).empty() &&
                              (header[st::mdx::kTagOptions] & st::mdx::kOptionUnique) == 0;
    if (every_record && check.Keys != records) {
      return "tag " + std::to_string(tag) + " holds " + std::to_string(check.Keys) + " keys, " +
             std::to_string(records) + " records";
    }
  }
  return "";
}

}  // namespace zl::fuzz

namespace zl::fuzz {

namespace {

struct SampleFile {
  std::string name;
  std::string bytes;
};

// The files `names` that `make` writes with the engine into a folder of
// their own, `folder` under the process's folder, removed afterwards.
std::vector<SampleFile> MadeInFolder(const std::string& folder,
                                     std::initializer_list<const char*> names,
                                     const std::function<void()>& make) {
  // The folder sits beside "work/", not inside it, so EmptyWorkDir never touches it and the
  // current input's files never mix with the sample files.
  const std::string dir = ProcessDir() + folder + "/";
  fs::create_directory(dir);
  std::error_code ec;
  const fs::path before = fs::current_path(ec);
  fs::current_path(dir);
  // The files are made on a freshly started engine; the caller must start it again afterwards.
  StartEngine();
  make();
  std::vector<SampleFile> files;
  // A name that make() did not write is kept as an empty file.
  for (const char* name : names) files.push_back({name, ReadFile(name)});
  // The engine's open state is released before the folder is removed.
  zl::storage::ResetWorkAreas();
  fs::current_path(before, ec);
  fs::remove_all(dir, ec);
  return files;
}

void MakeSampleTable() {
  {
    zl::dataset::TDbfTable table;
    for (const char* line : {"NAME, C, 10, 0", "NUM, N, 5, 0", "PRICE, N, 8, 2", "WHEN, D, 8, 0",
                             "OK, L, 1, 0", "NOTE, M, 10, 0"}) {
      table.DbfFields().Add(line);
    }
    // The lines come in pairs: a tag, then its FOR condition, empty for none. Only OKNAME has one
    // ("OK").
    for (const char* line :
         {"NAME,F,F,NAME", "", "NUM,F,F,NUM", "", "WHEN,T,F,WHEN", "", "OKNAME,F,F,NAME", "OK"}) {
      table.IndexList().Add(line);
    }
    table.SetTableLanguage(zl::dataset::TTableLanguage::tlAnsi);
    table.SetCreateIndex(zl::dataset::TCreateIndexType::ciNotFound);
    table.SetExclusive(true);
    table.SetDbfFileName("t.dbf");
    table.Open();
    struct Row {
      const char* name;
      int num;
      double price;
      int year;  // 0: blank date
      bool ok;
      std::string note;
    };
    const Row rows[] = {
        {"pear", 3, 1.25, 2005, true, "one line"},
        {"apple", -12, 0, 1999, false, ""},
        {"", 0, -3.5, 0, true, "two\r\nlines\r\n"},
        {"PEAR", 99999, 99999.99, 2024, false, std::string(700, 'x') + "end"},
        {"zebra", 7, 12.5, 1900, true, "tab\there; semi"},
        {"apple", 7, 12.5, 2000, true, "\x8d\nsoft"},
        {"01/02/05", 4000, 0.01, 2038, false, "caf\xe9"},
        {"pear", 3, 1.25, 2005, true, "same as the first"},
        {"a'b\"c", -1, -0.01, 1970, false, std::string(513, 'm')},
        {"  lead", 12345, 123.45, 2100, true, "\x1a in it"},
        {"trail  ", 2, 2, 2001, false, "last"},
        {"zz", 1, 1, 2002, true, "x"},
        {"gone", 5, 5, 2003, false, "deleted row"},
        {"\xc9t\xe9", 6, 6, 2004, true, ""},
    };
    // Ties the row list to the record count that the targets check against.
    static_assert(std::size(rows) == kSampleRecords);
    for (const Row& row : rows) {
      table.Append();
      table.FieldByName("NAME").SetAsString(row.name);
      table.FieldByName("NUM").SetAsInteger(row.num);
      table.FieldByName("PRICE").SetAsFloat(row.price);
      // Year 0 leaves WHEN blank; every other date is 28 February of its year.
      if (row.year != 0) {
        table.FieldByName("WHEN").SetAsDateTime(zl::data::EncodeDate(row.year, 2, 28));
      }
      table.FieldByName("OK").SetAsBoolean(row.ok);
      // An empty note leaves the memo unset.
      if (!row.note.empty()) table.FieldByName("NOTE").SetAsString(row.note);
      table.Post();
    }
    table.Close();
  }
  // Record 13 carries the delete flag.
  {
    // This is done after Close, on the file's bytes. Record n starts at header + (n - 1) * record
    // and begins with its delete flag, so 12 * record reaches record 13, the "gone" row. at()
    // throws if the file is shorter.
    std::string dbf = ReadFile("t.dbf");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(dbf.data());
    const std::size_t header = zl::storage::GetLE16(bytes + zl::storage::dbf::kHeaderLength);
    const std::size_t record = zl::storage::GetLE16(bytes + zl::storage::dbf::kRecordLength);
    dbf.at(header + 12 * record) = '*';
    WriteFile("t.dbf", dbf);
  }
}

}  // namespace

void WriteSampleTable() {
  // Made on the first call only; later calls just write the kept bytes.
  static const std::vector<SampleFile> files =
      MadeInFolder("sample", {"t.dbf", "t.dbt", "t.mdx"}, MakeSampleTable);
  for (const SampleFile& file : files) WriteFile(file.name, file.bytes);
}

}  // namespace zl::fuzz

namespace zl::fuzz {

void SetUpArticleTable(zl::dataset::TDbfTable& table, const std::string& file_name) {
  table.SetName("tarticle");
  // The file name is set after the program's own setup, so it replaces any name that setup gives.
  zl::app::SetUpArticleTable(table);
  table.SetDbfFileName(file_name);
}

namespace {

void MakeArticleTable(bool rows) {
  {
    zl::dataset::TDbfTable table;
    SetUpArticleTable(table, "article.dbf");
    table.Open();
    struct Row {
      int num;
      const char* cb;
      const char* lib1;
      const char* lib2;
      int quantite;
      const char* topp;
    };
    const Row kRows[] = {
        {1, "5901234123457", "Pommes", "rouges", 3, "O"},
        {2, "4006381333931", "Poires", "", 0, "N"},
        {3, "", "sans code", "ligne 2", 12, "N"},
        {4, "5901234123457", "doublon", "du code", 1, "O"},
        {5, "123", "court", "a'b\"c", -5, "N"},
        {7, "00000000", "Caf\xe9", "\xc9t\xe9", 999, "O"},
        {8, "9780201379624", "livre", "", 2, "N"},
        {12, "ZEBRA", "", "", 0, "O"},
    };
    // Ties the row list to kArticleRecords.
    static_assert(std::size(kRows) == kArticleRecords);
    // When rows is false, the table is opened and closed with no records, which gives the empty
    // table's files.
    if (rows) {
      for (const Row& row : kRows) {
        table.Append();
        table.FieldByName("num").SetAsInteger(row.num);
        // An empty text leaves the field unset rather than setting it to "".
        if (*row.cb != '\0') table.FieldByName("cb").SetAsString(row.cb);
        if (*row.lib1 != '\0') table.FieldByName("lib1").SetAsString(row.lib1);
        if (*row.lib2 != '\0') table.FieldByName("lib2").SetAsString(row.lib2);
        table.FieldByName("quantite").SetAsInteger(row.quantite);
        table.FieldByName("topp").SetAsString(row.topp);
        table.Post();
      }
    }
    table.Close();
  }
}

std::vector<SampleFile> MakeArticleFiles(bool rows) {
  return MadeInFolder("article", {"article.dbf", "article.mdx"},
                      [rows] { MakeArticleTable(rows); });
}

}  // namespace

void WriteArticleTable(bool rows) {
  // Both sets are built on the first call, whatever `rows` is. Each build creates and then removes
  // the "article" folder in turn.
  static const std::vector<SampleFile> full = MakeArticleFiles(true);
  static const std::vector<SampleFile> empty = MakeArticleFiles(false);
  for (const SampleFile& file : rows ? full : empty) WriteFile(file.name, file.bytes);
}

}  // namespace zl::fuzz
