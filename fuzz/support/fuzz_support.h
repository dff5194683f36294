// What the fuzz targets share: the work folder of the process (made once,
// emptied before each input), inputs cut into the files of one case, the
// storage engine started afresh as the program starts it, and the checks
// that end the run when a target's property does not hold.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/engine_errors.h"

namespace zl::fuzz {

// The process's own folder under the temporary directory ($TMPDIR, else
// /tmp), made at the first call and removed when the process exits. It
// holds "work/", the current directory of every input, and "tmp/", which
// TMPDIR names for the engines' temporary files.
const std::string& ProcessDir();
// ProcessDir() + "work/".
std::string WorkDir();
// Removes everything in the work folder (and in "tmp/") and makes the work
// folder the current directory. Every input starts here.
void EmptyWorkDir();

// The regular files below `dir`, names relative to it, sorted; links are
// listed, never followed.
std::vector<std::string> FilesUnder(const std::string& dir);
void WriteFile(const std::string& name, std::string_view bytes);
std::string ReadFile(const std::string& name);

// An input that holds several files keeps them one after the other with
// this line between them; the seeds are made the same way.
inline constexpr std::string_view kPartSeparator = "\n--zl-fuzz-part--\n";
// The parts of an input: at most `max_parts`, the last one taking the rest.
std::vector<std::string_view> SplitParts(const std::uint8_t* data, std::size_t size,
                                         std::size_t max_parts);

// Resets the process-wide state of the platform layer, the lexer runtime,
// the format settings, the dataset unit and the storage engine (work areas, memo, index and
// expression units) and starts the engine as the program does: errors only
// recorded, US English dates, the default number settings.
void StartEngine();

// Ends the run with a message on stderr (libFuzzer saves the input).
[[noreturn]] void Fail(const std::string& what);

// Checks a target's property; on failure prints where and what, and aborts.
#define ZL_FUZZ_CHECK(condition, what)                                          \
  do {                                                                          \
    if (!(condition)) {                                                         \
      ::zl::fuzz::Fail(std::string(__FILE__) + ":" + std::to_string(__LINE__) + \
                       ": " #condition ": " + (what));                          \
    }                                                                           \
  } while (false)

// Hex of bytes, for messages.
std::string Hex(std::string_view bytes);

// Checks every tag of the index file `mdx_file` with the tree checker: an
// empty text when each tree is valid and (unless it has a FOR condition or
// unique keys) holds one key for each of `records` records, else what is
// wrong.
std::string CheckIndexFile(const std::string& mdx_file, int records);

// Runs an engine command; false when it raised or recorded an error (which
// is cleared).
template <typename Step>
bool RunEngineStep(Step step) {
  try {
    step();
  } catch (const zl::storage::EStorageError&) {
    zl::storage::Engine().LastError = std::max<uint16_t>(zl::storage::Engine().LastError, 1);
  }
  const bool clean = zl::storage::Engine().LastError == 0;
  zl::storage::Engine().LastError = 0;
  return clean;
}

}  // namespace zl::fuzz

namespace zl::fuzz {

// The files of a small table with one field of each kind the targets read
// (NAME C 10, NUM N 5, PRICE N 8.2, WHEN D, OK L, NOTE M) and fourteen
// rows (blank and repeated values, negative numbers, a blank date, memos
// empty, of several lines and longer than a block, one record deleted),
// with an index of four tags (NAME, NUM, WHEN descending, and NAME FOR
// OK): t.dbf, t.dbt and t.mdx, made by the engine once per process.
// Written into the current directory.
void WriteSampleTable();
// Its record count.
inline constexpr int kSampleRecords = 14;

}  // namespace zl::fuzz

namespace zl::dataset {
class TDbfTable;
}

namespace zl::fuzz {

// The program's article table on a table component, set up as the program
// sets it up, on `file_name`; not opened.
void SetUpArticleTable(zl::dataset::TDbfTable& table, const std::string& file_name);
// The files of the article table (article.dbf, article.mdx), with eight
// records when `rows` is set and empty otherwise, made by the engine once
// per process; written into the current directory.
void WriteArticleTable(bool rows);
inline constexpr int kArticleRecords = 8;

}  // namespace zl::fuzz
