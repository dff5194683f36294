// Eight copies of the program at work at once on one data folder, each its
// own process running the real application (tests/app_process/copy): three
// adders, a CSV import, an editor, a deleter, a flag changer and a backup
// taker. Every copy logs each change the program told it was done; once all
// have ended, the table file, read byte by byte, must hold every one of
// them, record numbers stay unique, the CB tag holds exactly the table's
// records, and every archive taken meanwhile restores to a table whose tag
// agrees with it.
//
// Each copy takes 20 steps by default; ZL_COPIES_OPERATIONS=<n> asks for a
// larger run (for example 100, which takes some minutes under the
// sanitizers).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_state.h"
#include "app_units_test.h"
#include "backup/backup.h"
#include "dataset/table_component.h"
#include "dataset/table_dataset.h"
#include "platform/data/format_settings.h"
#include "platform/os/testing.h"
#include "storage/engine_errors.h"
#include "storage/index.h"
#include "storage/index_driver.h"
#include "storage/work_areas.h"
#include "test_support.h"

namespace zl::app::test {
namespace {

namespace fs = std::filesystem;

// Longest run of all copies together before the test gives up on them.
constexpr auto kRunLimit = std::chrono::minutes(10);

// One record of the article table as its bytes hold it.
struct TTableRecord {
  bool Deleted = false;
  std::string Num;      // the field's text, blanks removed
  std::string Cb;       // blanks at the end removed
  std::string CbField;  // the field's bytes
  std::string Lib1;
  std::string Topp;
};

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Trim(std::string text) {
  text = TrimRight(std::move(text));
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

unsigned Word(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// The records of a DBF table read from its bytes: the header's lengths and
// field descriptors say where each field is, the file size how many records
// there are. The header's own count must agree with it.
std::vector<TTableRecord> ReadTable(const std::string& file) {
  const std::string bytes = zl::test::ReadFile(file);
  std::vector<TTableRecord> records;
  if (bytes.size() < 32) {
    ADD_FAILURE() << file << " has no header";
    return records;
  }
  const std::size_t header = Word(bytes, 8);
  const std::size_t length = Word(bytes, 10);
  const std::uint32_t header_count = Word(bytes, 4) | Word(bytes, 6) << 16;
  std::map<std::string, std::pair<std::size_t, std::size_t>> fields;
  for (std::size_t at = 32, offset = 1; at + 32 <= header && bytes[at] != '\r'; at += 32) {
    std::string name = bytes.substr(at, std::min(bytes.find('\0', at), at + 11) - at);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t width = static_cast<unsigned char>(bytes[at + 16]);
    fields[name] = {offset, width};
    offset += width;
  }
  for (const char* name : {"num", "cb", "lib1", "topp"}) {
    if (!fields.contains(name)) ADD_FAILURE() << file << " has no field " << name;
  }
  if (fields.size() < 4 || length == 0) return records;
  auto field = [&fields](const std::string& record, const char* name) {
    const auto [offset, width] = fields[name];
    return record.substr(offset, width);
  };
  for (std::size_t at = header; at + length <= bytes.size(); at += length) {
    const std::string record = bytes.substr(at, length);
    EXPECT_TRUE(record[0] == ' ' || record[0] == '*')
        << file << ": record " << records.size() + 1 << " has the flag byte "
        << static_cast<int>(static_cast<unsigned char>(record[0]));
    records.push_back({record[0] == '*', Trim(field(record, "num")), TrimRight(field(record, "cb")),
                       field(record, "cb"), TrimRight(field(record, "lib1")),
                       TrimRight(field(record, "topp"))});
  }
  EXPECT_EQ(header_count, records.size()) << file << ": the header's record count";
  return records;
}

// The table's CB tag walked through its tree with a fresh engine handle: a
// valid tree holding one key for each record of the table (deleted ones
// too, as the engine keeps them), each key the record's bar code.
void ExpectTagHoldsTheTable(const std::string& table_file, const std::string& what) {
  namespace st = zl::storage;
  const std::vector<TTableRecord> records = ReadTable(table_file);
  ASSERT_TRUE(st::USE(table_file + " EXCLUSIVE")) << what << ": " << st::Engine().ErrorContext;
  struct TClose {
    ~TClose() { st::Close(); }
  } close_table;
  ASSERT_TRUE(st::SetIndexTo()) << what << ": " << st::Engine().ErrorContext;
  st::TIndexArea& index = *st::CurrentIndexArea();
  ASSERT_NE(index.Tags[1], nullptr) << what;
  st::TIndexTag& tag = *index.Tags[1];
  const st::TTreeCheck check =
      st::CheckTagTree(index.Index.File, tag.Header.data(), tag.Compare, st::RecCount(), false);
  ASSERT_TRUE(check.ok()) << what << ": " << check.Error;
  ASSERT_EQ(st::RecCount(), static_cast<std::int32_t>(records.size())) << what;
  ASSERT_EQ(check.Records.size(), records.size()) << what << ": keys in the CB tag";
  const std::size_t key_length = records.empty() ? 0 : check.KeyBytes.size() / records.size();
  std::vector<bool> keyed(records.size() + 1);
  for (std::size_t i = 0; i < check.Records.size(); ++i) {
    const std::int32_t n = check.Records[i];
    ASSERT_TRUE(n >= 1 && n <= static_cast<std::int32_t>(records.size())) << what << ": " << n;
    EXPECT_FALSE(keyed[static_cast<std::size_t>(n)]) << what << ": record " << n << " keyed twice";
    keyed[static_cast<std::size_t>(n)] = true;
    EXPECT_EQ(check.KeyBytes.substr(i * key_length, key_length),
              records[static_cast<std::size_t>(n - 1)].CbField.substr(0, key_length))
        << what << ": key of record " << n;
  }
}

// What the copies were told, from their logs: the last word of each kind
// per bar code.
struct TToldChanges {
  std::map<std::string, std::string> Added;  // cb -> num
  std::set<std::string> Imported;
  std::set<std::string> Deleted;
  std::map<std::string, std::string> Edited;   // cb -> lib1, the last one
  std::map<std::string, std::string> Flagged;  // cb -> topp, the last one
  std::vector<std::string> Backups;
  std::map<std::string, int> Skipped;  // by kind
  std::vector<std::string> Boxes;
};

// The roles of the eight copies.
const std::vector<std::string> kRoles = {"adder",   "adder",   "import", "editor",
                                         "deleter", "flagger", "adder",  "backup"};

class CopiesAtWorkTest : public AppUnitsTest {
 protected:
  void SetUp() override {
    AppUnitsTest::SetUp();
    if (const char* asked = std::getenv("ZL_COPIES_OPERATIONS")) {
      operations_ = std::max(1, std::atoi(asked));
    }
    fs::create_directories(path("data"));
    fs::create_directories(path("archives"));
    data_dir_ = path("data") + "/";
  }

  // The records the editor, the deleter and the flag changer work on.
  void WriteStartingRecords() {
    zl::dataset::TDbfTable table;
    SetUpArticleTable(table);
    table.SetDbfFileName(data_dir_ + "article.dbf");
    table.Open();
    int num = 0;
    auto add = [&](const std::string& cb) {
      table.Append();
      table.FieldByName("num").SetAsInteger(++num);
      table.FieldByName("cb").SetAsString(cb);
      table.FieldByName("lib1").SetAsString("start");
      table.FieldByName("quantite").SetAsInteger(1);
      table.FieldByName("topp").SetAsString("N");
      table.Post();
    };
    for (int k = 1; k <= operations_; ++k) add("D" + std::to_string(k));
    for (int k = 1; k <= 4; ++k) add("E" + std::to_string(k));
    for (int k = 1; k <= 4; ++k) add("F" + std::to_string(k));
    table.Close();
  }

  // Starts the copies, lets them go together, and waits for their end;
  // each must end normally.
  void RunCopies(const std::vector<std::string>& roles) {
    std::vector<pid_t> copies;
    for (std::size_t i = 0; i < roles.size(); ++i) {
      const std::string log = LogFile(i);
      const std::string operations = std::to_string(operations_);
      const std::string seed = std::to_string(1000 + i);
      const std::string id = std::to_string(i + 1);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // What Qt and the sanitizers say goes to a file beside the log.
        const int out = open((log + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execl(ZL_APP_COPY, ZL_APP_COPY, roles[i].c_str(), data_dir_.c_str(), log.c_str(),
              operations.c_str(), seed.c_str(), id.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      copies.push_back(pid);
    }
    const auto start = std::chrono::steady_clock::now();
    auto in_time = [&start] { return std::chrono::steady_clock::now() - start < kRunLimit; };
    auto all_ready = [&] {
      for (std::size_t i = 0; i < roles.size(); ++i) {
        if (!fs::exists(LogFile(i) + ".ready")) return false;
      }
      return true;
    };
    while (!all_ready() && in_time()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(data_dir_ + "go").put('g');

    std::vector<int> status(copies.size(), -1);
    for (std::size_t done = 0; done < copies.size() && in_time();) {
      done = 0;
      for (std::size_t i = 0; i < copies.size(); ++i) {
        int wait_status = 0;
        if (status[i] == -1 && waitpid(copies[i], &wait_status, WNOHANG) == copies[i]) {
          status[i] =
              WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
        }
        if (status[i] != -1) ++done;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::size_t i = 0; i < copies.size(); ++i) {
      if (status[i] == -1) {
        kill(copies[i], SIGKILL);
        waitpid(copies[i], nullptr, 0);
      }
      EXPECT_EQ(status[i], 0) << "copy " << i + 1 << " (" << roles[i] << ") said:\n"
                              << zl::test::ReadFile(LogFile(i) + ".out");
    }
  }

  // Everything the copies' logs say they were told.
  TToldChanges ReadLogs(std::size_t copies) {
    TToldChanges told;
    for (std::size_t i = 0; i < copies; ++i) {
      std::ifstream in(LogFile(i));
      std::string line;
      bool ended = false;
      while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, first, rest;
        words >> kind >> first;
        std::getline(words >> std::ws, rest);
        if (kind == "add") {
          told.Added[rest] = first;
        } else if (kind == "import") {
          told.Imported.insert(first);
        } else if (kind == "delete") {
          told.Deleted.insert(first);
        } else if (kind == "edit") {
          told.Edited[first] = rest;
        } else if (kind == "flag") {
          told.Flagged[first] = rest;
        } else if (kind == "backup") {
          told.Backups.push_back(first);
        } else if (kind == "skip") {
          ++told.Skipped[first];
        } else if (kind == "box") {
          told.Boxes.push_back("copy " + std::to_string(i + 1) + ": " + line);
        } else if (kind == "end") {
          ended = true;
        }
      }
      EXPECT_TRUE(ended) << "copy " << i + 1 << " did not end its log";
    }
    return told;
  }

  // The starting records, the eight copies at work, and what their logs
  // say they were told; a message box that a copy did not expect fails the
  // test.
  TToldChanges RunEightCopies() {
    WriteStartingRecords();
    RunCopies(kRoles);
    TToldChanges told = ReadLogs(kRoles.size());
    for (const std::string& box : told.Boxes) ADD_FAILURE() << box;
    std::printf(
        "told done: %zu additions, %zu imported lines, %zu deletions, %zu records edited, "
        "%zu flags switched, %zu backups\n",
        told.Added.size(), told.Imported.size(), told.Deleted.size(), told.Edited.size(),
        told.Flagged.size(), told.Backups.size());
    for (const auto& [kind, count] : told.Skipped) {
      std::printf("%d %s steps were not done\n", count, kind.c_str());
    }
    return told;
  }

  std::string LogFile(std::size_t copy) const {
    return path("copy-" + std::to_string(copy + 1) + ".log");
  }

  int operations_ = 20;
  std::string data_dir_;
};

TEST_F(CopiesAtWorkTest, EveryChangeReportedDoneIsInTheTableAndItsIndex) {
  const TToldChanges told = RunEightCopies();
  // Each kind of change was made at least once.
  EXPECT_FALSE(told.Added.empty());
  EXPECT_FALSE(told.Imported.empty());
  EXPECT_FALSE(told.Deleted.empty());
  EXPECT_FALSE(told.Edited.empty());
  EXPECT_FALSE(told.Flagged.empty());

  const std::vector<TTableRecord> records = ReadTable(data_dir_ + "article.dbf");
  std::multimap<std::string, const TTableRecord*> present;
  std::set<std::string> numbers;
  for (const TTableRecord& record : records) {
    if (record.Deleted) continue;
    present.emplace(record.Cb, &record);
    EXPECT_TRUE(!record.Num.empty() &&
                record.Num.find_first_not_of("0123456789") == std::string::npos &&
                std::atoi(record.Num.c_str()) > 0)
        << record.Cb << " has the number '" << record.Num << "'";
    EXPECT_TRUE(numbers.insert(record.Num).second) << "number " << record.Num << " given twice";
  }
  // The one record with this bar code; null, after a failure, when there
  // is none or more than one.
  auto only = [&present](const std::string& cb) -> const TTableRecord* {
    const auto count = present.count(cb);
    EXPECT_EQ(count, 1u) << cb << " is in the table " << count << " times";
    return count == 1 ? present.find(cb)->second : nullptr;
  };
  for (const auto& [cb, num] : told.Added) {
    if (told.Deleted.contains(cb)) continue;
    if (const TTableRecord* record = only(cb)) {
      EXPECT_EQ(record->Num, num) << cb;
    }
  }
  for (const std::string& cb : told.Imported) {
    if (!told.Deleted.contains(cb)) only(cb);
  }
  for (const std::string& cb : told.Deleted) {
    EXPECT_EQ(present.count(cb), 0u) << cb << " was deleted, and is still in the table";
  }
  for (const auto& [cb, lib1] : told.Edited) {
    if (const TTableRecord* record = only(cb)) {
      EXPECT_EQ(record->Lib1, lib1) << cb;
    }
  }
  for (const auto& [cb, flag] : told.Flagged) {
    if (const TTableRecord* record = only(cb)) {
      EXPECT_EQ(record->Topp, flag) << cb;
    }
  }
  ExpectTagHoldsTheTable(data_dir_ + "article.dbf", "the table");
}

// Every archive taken while the other copies write restores, apart, to a
// table and an index that agree. Disabled until a backup keeps the other
// copies from writing while it reads the table and its index: today it
// closes only its own copy's table, and an archive may hold a table and an
// index from different moments.
TEST_F(CopiesAtWorkTest, EveryBackupTakenMeanwhileRestoresToATableItsIndexAgreesWith) {
  const TToldChanges told = RunEightCopies();
  ASSERT_FALSE(told.Backups.empty());
  int restored = 0;
  for (const std::string& archive : told.Backups) {
    const std::string scratch = path("restored-" + std::to_string(++restored));
    fs::create_directories(scratch);
    zl::backup::TBackupFile backup;
    ASSERT_TRUE(backup.Restore(archive, scratch)) << archive;
    ExpectTagHoldsTheTable(scratch + "/article.dbf", archive);
  }
}

}  // namespace
}  // namespace zl::app::test
