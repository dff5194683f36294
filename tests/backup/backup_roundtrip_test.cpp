// Backing up and restoring: the format as written, round trips, volumes,
// restore rules, cancels and the caller's streams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "backup/backup_format.h"
#include "backup_fixture.h"
#include "platform/data/exceptions.h"
#include "platform/data/streams.h"
#include "platform/os/errors.h"
#include "platform/os/hooks.h"
#include "platform/os/testing.h"

namespace zl::backup::test {
namespace {

namespace fs = std::filesystem;
using zl::test::ReadFile;

const std::time_t kJune2020 = LocalTime(2020, 6, 15, 12, 30, 44);

// An empty file: its entry, the magic, the end of its body, the end.
TEST_F(BackupTest, EmptyFileByteForByte) {
  MakeFile("src/empty.dat", "", kJune2020);
  bf_.SetBackupTitle("T");
  ASSERT_TRUE(bf_.Backup(List({"src/*.dat"}), "a.zbq"));
  const std::string expected = ArchiveBytes()
                                   .Header("T", 0, 1)
                                   .Entry(Stored("src/empty.dat"), PackDate(kJune2020))
                                   .Magic()
                                   .U32(0)
                                   .End()
                                   .bytes();
  EXPECT_TRUE(ReadFile("a.zbq") == expected);
  ASSERT_TRUE(bf_.Restore("a.zbq", "out"));
  ExpectSameFile("src/empty.dat", "out/empty.dat");
  EXPECT_TRUE(errors_.empty());
}

// Sizes around the chunk, at every level: byte-identical files and dates,
// compressed or raw blocks as the data allows.
TEST_F(BackupTest, RoundTripsAtEveryLevel) {
  struct File {
    const char* name;
    std::string bytes;
  } files[] = {
      {"empty.bin", ""},
      {"random.bin", RandomBytes(40960)},  // incompressible: raw blocks
      {"chunk.txt", TextBytes(16384)},     // exactly one block
      {"chunk1.txt", TextBytes(16385)},    // a block and one byte
      {"small.txt", "hello"},
  };
  std::uint32_t total = 0;
  for (std::size_t i = 0; i < std::size(files); ++i) {
    MakeFile(std::string("src/") + files[i].name, files[i].bytes,
             kJune2020 + static_cast<std::time_t>(i) * 86402);
    total += static_cast<std::uint32_t>(files[i].bytes.size());
  }
  for (TCompressionLevel level : {TCompressionLevel::clFastest, TCompressionLevel::clNone,
                                  TCompressionLevel::clDefault, TCompressionLevel::clMax}) {
    SCOPED_TRACE(static_cast<int>(level));
    bf_.SetCompressionLevel(level);
    std::vector<int> percents;
    bf_.OnProgress = [&](TBackupFile&, const std::string&, int percent, bool&) {
      percents.push_back(percent);
    };
    ASSERT_TRUE(bf_.Backup(List({"src/*.*"}), "a.zbq"));
    EXPECT_EQ(bf_.FilesDone(), 5);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    for (int p : percents) EXPECT_TRUE(p >= 0 && p <= 100) << p;

    const WalkedArchive w = Walk("a.zbq");
    EXPECT_TRUE(w.ended);
    EXPECT_EQ(w.count, 5u);
    EXPECT_EQ(w.total, total);
    ASSERT_EQ(w.entries.size(), 5u);
    // Full chunks of random bytes (of any bytes at level 0) do not fit in a
    // chunk once compressed and are stored raw; shorter chunks fit.
    for (const WalkedEntry& e : w.entries) {
      const std::string name = fs::path(e.name).filename().string();
      const std::size_t size = fs::file_size("src/" + name);
      ASSERT_EQ(e.blocks.size(), (size + 16383) / 16384) << name;
      for (std::size_t i = 0; i < e.blocks.size(); ++i) {
        const bool full = size - i * 16384 >= 16384;
        const bool raw = full && (level == TCompressionLevel::clNone || name == "random.bin");
        EXPECT_EQ(e.blocks[i], raw ? -16384 : std::max(e.blocks[i], 1)) << name << " " << i;
      }
    }

    fs::remove_all("out");
    percents.clear();
    ASSERT_TRUE(bf_.Restore("a.zbq", "out"));
    EXPECT_EQ(bf_.FilesDone(), 5);
    EXPECT_EQ(percents.back(), 100);
    for (int p : percents) EXPECT_TRUE(p >= 0 && p <= 100) << p;
    for (const File& f : files) {
      ExpectSameFile(std::string("src/") + f.name, std::string("out/") + f.name);
    }
  }
  EXPECT_TRUE(errors_.empty());
}

// " /s" takes the subdirectories; directories are found ignoring case, names
// are stored in lower case, "/s" inside a path is no switch.
TEST_F(BackupTest, DirectoryTreeWithSubdirectories) {
  MakeFile("src/Data/A.DBF", "a", kJune2020);
  MakeFile("src/Data/Sub/b.dbf", TextBytes(20000), kJune2020);
  MakeFile("src/Data/Sub/Deeper/C.Dbf", "c", kJune2020);
  MakeFile("src/Data/Sub/notes.txt", "not me", kJune2020);
  MakeFile("src/Data/s/d.dbf", "d", kJune2020);
  ASSERT_TRUE(bf_.Backup(List({path("src/data") + "/*.dbf /s", "src/DATA/s/*.dbf"}), "a.zbq"));

  std::vector<std::string> names;
  for (const WalkedEntry& e : Walk("a.zbq").entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {Stored("src/Data/A.DBF"),
                                       Stored("src/Data/Sub/Deeper/C.Dbf"),
                                       Stored("src/Data/Sub/b.dbf"), Stored("src/Data/s/d.dbf")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);

  bf_.SetRestoreFullPath(true);
  ASSERT_TRUE(bf_.Restore("a.zbq", path("out")));
  const std::string root = path("out") + Stored("src/Data");
  ExpectSameFile("src/Data/A.DBF", root + "/a.dbf");
  ExpectSameFile("src/Data/Sub/b.dbf", root + "/sub/b.dbf");
  ExpectSameFile("src/Data/Sub/Deeper/C.Dbf", root + "/sub/deeper/c.dbf");
  ExpectSameFile("src/Data/s/d.dbf", root + "/s/d.dbf");
  EXPECT_TRUE(errors_.empty());
}

// Names are found ignoring case, as the files were made on a system that
// ignores it: the archive, the restored files; the archive never archives
// itself.
TEST_F(BackupTest, NamesFoundIgnoringCase) {
  MakeFile("src/a.txt", "new", kJune2020);
  MakeFile("src/A.ZBQ", "old archive", kJune2020);
  ASSERT_TRUE(bf_.Backup(List({"src/*.*"}), "src/a.zbq"));
  EXPECT_FALSE(fs::exists("src/a.zbq"));
  const WalkedArchive w = Walk("src/A.ZBQ");
  ASSERT_EQ(w.entries.size(), 1u);
  EXPECT_EQ(w.entries[0].name, Stored("src/a.txt"));

  MakeFile("out/A.TXT", "present", kJune2020 - 100);
  ASSERT_TRUE(bf_.Restore("SRC/a.zbq", "OUT"));
  ExpectSameFile("src/a.txt", "out/A.TXT");
  EXPECT_FALSE(fs::exists("out/a.txt"));
  EXPECT_GT(os::DefaultSilentHost().events_processed, 0u);
}

// 3 MB over volumes of 1,300,000 bytes: the archive, .001 and .002; the
// restore asks for each volume in turn (here through the message box).
TEST_F(BackupTest, VolumesSplitAndRestoreInTurn) {
  MakeFile("src/big.bin", RandomBytes(3'000'000), kJune2020);
  MakeFile("src/tail.txt", TextBytes(50'000), kJune2020 + 2);
  bf_.SetMaxSize(1'300'000);
  std::vector<int> asked;
  bf_.OnNeedDisk = [&](TBackupFile&, std::uint16_t disk, bool&) { asked.push_back(disk); };
  ASSERT_TRUE(bf_.Backup(List({"src/*.*"}), "a.zbq"));
  EXPECT_EQ(asked, (std::vector<int>{1, 2}));
  EXPECT_EQ(bf_.ArchiveFiles(), (std::vector<std::string>{"a.zbq", "a.001", "a.002"}));
  for (const char* v : {"a.zbq", "a.001", "a.002"}) {
    ASSERT_TRUE(fs::exists(v)) << v;
    EXPECT_LE(fs::file_size(v), 1'300'000u) << v;
  }
  EXPECT_FALSE(fs::exists("a.003"));

  bf_.OnNeedDisk = nullptr;
  os::DefaultSilentHost().has_forced_answer = true;
  os::DefaultSilentHost().forced_answer = os::MessageAnswer::kOk;
  ASSERT_TRUE(bf_.Restore("a.zbq", "out"));
  const auto& shown = os::DefaultSilentHost().messages;
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Please insert disk 1 and click OK to continue.");
  EXPECT_EQ(shown[1].text, "Please insert disk 2 and click OK to continue.");
  EXPECT_EQ(shown[0].buttons, os::MessageButtons::kOkCancel);
  ExpectSameFile("src/big.bin", "out/big.bin");
  ExpectSameFile("src/tail.txt", "out/tail.txt");
  EXPECT_TRUE(errors_.empty());
}

// A missing volume is asked for again until the user gives up; the file it
// would have ended is not left half restored.
TEST_F(BackupTest, MissingVolumeAskedUntilCancel) {
  MakeFile("src/big.bin", RandomBytes(100'000), kJune2020);
  bf_.SetMaxSize(format::kMinVolumeSize + 30'000);
  bf_.OnNeedDisk = [](TBackupFile&, std::uint16_t, bool&) {};
  ASSERT_TRUE(bf_.Backup(List({"src/*.*"}), "a.zbq"));
  ASSERT_TRUE(fs::exists("a.003"));
  fs::remove("a.002");
  int asks = 0;
  bf_.OnNeedDisk = [&](TBackupFile&, std::uint16_t disk, bool& cont) {
    if (disk == 2) cont = ++asks < 3;
  };
  EXPECT_FALSE(bf_.Restore("a.zbq", "out"));
  EXPECT_EQ(asks, 3);
  EXPECT_FALSE(fs::exists("out/big.bin"));
  EXPECT_TRUE(errors_.empty());
}

// Too small a volume limit is refused; the three digits stop at volume 999.
TEST_F(BackupTest, VolumeLimits) {
  MakeFile("src/zeros.bin", std::string(1001 * 16384, '\0'), kJune2020);
  bf_.SetMaxSize(format::kMinVolumeSize - 1);
  EXPECT_FALSE(bf_.Backup(List({"src/*.*"}), "a.zbq"));
  EXPECT_FALSE(fs::exists("a.zbq"));
  EXPECT_EQ(errors_, std::vector<std::uint32_t>{kCannotWriteArchive});

  // At the smallest limit each volume holds one block: 1001 blocks need 1000
  // volumes after the archive.
  errors_.clear();
  bf_.SetMaxSize(format::kMinVolumeSize);
  int asked = 0;
  bf_.OnNeedDisk = [&](TBackupFile&, std::uint16_t, bool&) { ++asked; };
  EXPECT_FALSE(bf_.Backup(List({"src/*.*"}), "a.zbq"));
  EXPECT_EQ(asked, 999);
  EXPECT_TRUE(fs::exists("a.999"));
  EXPECT_EQ(errors_, std::vector<std::uint32_t>{kCannotWriteArchive});
  for (int v = 0; v <= 999; v += 333) {
    const std::string name = v == 0 ? "a.zbq" : "a." + std::to_string(v);
    EXPECT_LE(fs::file_size(name), format::kMinVolumeSize) << name;
  }
}

// The five rules on (target missing, older, newer).
TEST_F(BackupTest, RestoreRules) {
  MakeFile("src/f.txt", "archived", kJune2020);
  ASSERT_TRUE(bf_.Backup(List({"src/f.txt"}), "a.zbq"));
  const struct {
    TRestoreMode mode;
    bool missing, older, newer;  // whether the stored file is restored
  } cases[] = {
      {TRestoreMode::rmAll, true, true, true},
      {TRestoreMode::rmNoOverwrite, true, false, false},
      {TRestoreMode::rmNewer, true, true, false},
      {TRestoreMode::rmExisting, false, true, true},
      {TRestoreMode::rmExistingNewer, false, true, false},
  };
  for (const auto& c : cases) {
    bf_.SetRestoreMode(c.mode);
    const struct {
      const char* state;
      bool restored;
      std::time_t date;  // 0: no target
    } targets[] = {{"missing", c.missing, 0},
                   {"older", c.older, LocalTime(2019, 1, 1, 8, 0, 0)},
                   {"newer", c.newer, LocalTime(2021, 1, 1, 8, 0, 0)}};
    for (const auto& t : targets) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " " + t.state);
      fs::remove_all("out");
      fs::create_directory("out");
      if (t.date != 0) MakeFile("out/f.txt", "present", t.date);
      ASSERT_TRUE(bf_.Restore("a.zbq", "out"));
      EXPECT_EQ(bf_.FilesDone(), t.restored ? 1 : 0);
      if (t.restored) {
        ExpectSameFile("src/f.txt", "out/f.txt");
      } else if (t.date == 0) {
        EXPECT_FALSE(fs::exists("out/f.txt"));
      } else {
        EXPECT_EQ(ReadFile("out/f.txt"), "present");
        EXPECT_EQ(MTime("out/f.txt"), t.date);
      }
    }
  }
  EXPECT_TRUE(errors_.empty());
}

// OnRestoreFile may rename or refuse; OnFileRestored sees the written stream.
TEST_F(BackupTest, RestoreEvents) {
  MakeFile("src/a.txt", "aaa", kJune2020);
  MakeFile("src/b.txt", "bbb", kJune2020);
  ASSERT_TRUE(bf_.Backup(List({"src/*.txt"}), "a.zbq"));
  std::vector<std::string> written;
  bf_.OnRestoreFile = [&](TBackupFile&, std::string& name, std::int32_t fa, bool& restore) {
    EXPECT_EQ(fa, PackDate(kJune2020));
    if (name.ends_with("a.txt")) name = path("out/renamed.txt");
    if (name.ends_with("b.txt")) restore = false;
  };
  bf_.OnFileRestored = [&](TBackupFile&, std::string& name, data::TStream& stream) {
    written.push_back(name + "=" + std::to_string(stream.Size()));
  };
  ASSERT_TRUE(bf_.Restore("a.zbq", "out"));
  EXPECT_EQ(written, std::vector<std::string>{path("out/renamed.txt") + "=3"});
  ExpectSameFile("src/a.txt", "out/renamed.txt");
  EXPECT_FALSE(fs::exists("out/a.txt"));
  EXPECT_FALSE(fs::exists("out/b.txt"));
}

// A cancel stops at once: no end entry, False; a cancelled restore leaves no
// half-written file and keeps the files done before.
TEST_F(BackupTest, CancelFromProgress) {
  MakeFile("src/1.txt", "first", kJune2020);
  MakeFile("src/2.bin", RandomBytes(100'000), kJune2020);
  int blocks = 0;
  bf_.OnProgress = [&](TBackupFile&, const std::string& name, int, bool& cont) {
    if (name.ends_with("2.bin") && ++blocks == 2) cont = false;
  };
  EXPECT_FALSE(bf_.Backup(List({"src/*.*"}), "cut.zbq"));
  EXPECT_EQ(bf_.ErrorCode(), 0u);
  const WalkedArchive w = Walk("cut.zbq");
  EXPECT_FALSE(w.ended);
  ASSERT_EQ(w.entries.size(), 2u);
  EXPECT_EQ(w.entries[1].blocks.size(), 2u);

  bf_.OnProgress = nullptr;
  ASSERT_TRUE(bf_.Backup(List({"src/*.*"}), "a.zbq"));
  blocks = 0;
  bf_.OnProgress = [&](TBackupFile&, const std::string& name, int, bool& cont) {
    if (name.ends_with("2.bin") && ++blocks == 3) cont = false;
  };
  EXPECT_FALSE(bf_.Restore("a.zbq", "out"));
  ExpectSameFile("src/1.txt", "out/1.txt");
  EXPECT_FALSE(fs::exists("out/2.bin"));
  EXPECT_TRUE(errors_.empty());
}

// A file that vanishes while the backup runs ends it with error 1 and its
// name; the archive written so far is named for the caller to remove.
TEST_F(BackupTest, VanishedFileFailsTheBackupWithItsName) {
  MakeFile("src/1.bin", RandomBytes(100'000), kJune2020);
  MakeFile("src/2.txt", "second", kJune2020);
  bf_.OnProgress = [&](TBackupFile&, const std::string& name, int, bool&) {
    if (name.ends_with("1.bin")) fs::remove("src/2.txt");
  };
  EXPECT_FALSE(bf_.Backup(List({"src/*.*"}), "a.zbq"));
  EXPECT_EQ(errors_, std::vector<std::uint32_t>{kCannotReadFile});
  EXPECT_EQ(bf_.CurrentFile(), path("src/2.txt"));
  EXPECT_EQ(bf_.ErrorFile(), path("src/2.txt"));
  EXPECT_EQ(bf_.FilesDone(), 1);
  EXPECT_EQ(bf_.ArchiveFiles(), std::vector<std::string>{"a.zbq"});
  EXPECT_FALSE(Walk("a.zbq").ended);
}

// The file list comes first, is never restored, and its temporary file is
// gone afterwards.
TEST_F(BackupTest, FileListEntry) {
  MakeFile("src/a.txt", "aaa", kJune2020);
  MakeFile("src/b.txt", "", kJune2020);
  fs::create_directory("tmp");
  const char* old_tmp = std::getenv("TMPDIR");
  const std::string saved = old_tmp ? old_tmp : "";
  setenv("TMPDIR", path("tmp").c_str(), 1);
  bf_.SetSaveFileID(true);
  // Level 0 keeps the list's text visible inside its zlib stream.
  bf_.SetCompressionLevel(TCompressionLevel::clNone);
  const bool ok = bf_.Backup(List({"src/*.txt"}), "a.zbq");
  old_tmp ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
  ASSERT_TRUE(ok);
  EXPECT_TRUE(fs::is_empty("tmp"));

  const std::string list = Stored("src/a.txt") + "\t" + std::to_string(PackDate(kJune2020)) +
                           "=3\r\n" + Stored("src/b.txt") + "\t" +
                           std::to_string(PackDate(kJune2020)) + "=0\r\n";
  const WalkedArchive w = Walk("a.zbq");
  EXPECT_EQ(w.count, 2u);
  EXPECT_EQ(w.total, 3 + list.size());
  ASSERT_EQ(w.entries.size(), 3u);
  EXPECT_EQ(w.entries[0].name, "FILE:LIST");
  EXPECT_NE(ReadFile("a.zbq").find(list), std::string::npos);

  fs::create_directory("out");
  ASSERT_TRUE(bf_.Restore("a.zbq", "out"));
  EXPECT_EQ(bf_.FilesDone(), 2);
  std::vector<std::string> restored;
  for (const auto& e : fs::directory_iterator("out")) restored.push_back(e.path().filename());
  std::sort(restored.begin(), restored.end());
  EXPECT_EQ(restored, (std::vector<std::string>{"a.txt", "b.txt"}));
}

// ":STREAM" reads and writes the caller's streams.
TEST_F(BackupTest, CallerStreams) {
  MakeFile("src/a.txt", TextBytes(30'000), kJune2020);
  data::TMemoryStream mem;
  bf_.SetBackupStream(&mem);
  ASSERT_TRUE(bf_.Backup(List({"src/*.txt"}), ":STREAM"));
  EXPECT_FALSE(fs::exists(":STREAM"));
  mem.SetPosition(0);
  bf_.SetRestoreStream(&mem);
  ASSERT_TRUE(bf_.Restore(":STREAM", "out"));
  ExpectSameFile("src/a.txt", "out/a.txt");
}

// What is reported and how: a missing archive is only False; without an
// OnError handler an error shows in a message box.
TEST_F(BackupTest, ErrorReports) {
  EXPECT_FALSE(bf_.Restore("none.zbq", "out"));
  EXPECT_TRUE(errors_.empty());
  bf_.OnError = nullptr;
  bf_.SetMaxSize(100);
  EXPECT_FALSE(bf_.Backup(List({"src/*.*"}), "a.zbq"));
  EXPECT_EQ(bf_.ErrorCode(), static_cast<std::uint32_t>(kCannotWriteArchive));
  const auto& shown = os::DefaultSilentHost().messages;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Cannot write to archive");
  EXPECT_EQ(shown[0].buttons, os::MessageButtons::kOk);
  EXPECT_FALSE(bf_.Busy());
}

// After a failure the run's error says what failed, on which file and, for
// a failure of the system, the file layer's code; failures of files and
// streams still leave as the class library's exceptions.
TEST_F(BackupTest, FailuresNameTheirFileAndTheSystemsCode) {
  MakeFile("src/f.txt", TextBytes(3 * 16384), kJune2020);
  MakeFile("big/r.bin", RandomBytes(3 * 16384), kJune2020);
  ASSERT_TRUE(bf_.Backup(List({"src/*.*"}), "good.zbq"));
  const std::string good = ReadFile("good.zbq");
  zl::test::WriteFile("cut.zbq", good.substr(0, good.size() / 2));
  // The first block's zlib header spoilt: it no longer inflates.
  std::string spoilt = good;
  spoilt[spoilt.find(std::string("EC2\0", 4)) + 8] = 0;
  zl::test::WriteFile("spoilt.zbq", spoilt);
  bf_.OnNeedDisk = [](TBackupFile&, std::uint16_t, bool&) {};
  struct Case {
    const char* name;
    std::function<bool()> run;
    std::uint32_t code;
    std::string file;
    int system;
    bool raises;
  };
  auto backup = [this](const char* pattern, const char* archive, const char* fault) {
    return [=, this] {
      if (fault != nullptr) os::SetWriteFault(os::kDiskFull, 0, true, fault);
      return bf_.Backup(List({pattern}), archive);
    };
  };
  auto restore = [this](const char* archive, const char* fault) {
    return [=, this] {
      if (fault != nullptr) os::SetWriteFault(os::kDiskFull, 0, true, fault);
      return bf_.Restore(archive, "out");
    };
  };
  const Case cases[] = {
      {"archive in a missing folder", backup("src/*.*", "no/a.zbq", nullptr), kCannotWriteArchive,
       "no/a.zbq", os::kPathNotFound, true},
      {"archive on a full disk", backup("src/*.*", "a.zbq", ".zbq"), kCannotWriteArchive, "a.zbq",
       os::kDiskFull, true},
      {"volume on a full disk", backup("big/*.*", "v.zbq", "v.001"), kCannotWriteArchive, "v.001",
       os::kDiskFull, true},
      {"restored file on a full disk", restore("good.zbq", "f.txt"), kOverwriteFailed, "out/f.txt",
       os::kDiskFull, true},
      {"archive cut short", restore("cut.zbq", nullptr), kCannotReadArchive, "cut.zbq", 0, false},
      {"block that does not inflate", restore("spoilt.zbq", nullptr), kCompressionError,
       "spoilt.zbq", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bf_.SetMaxSize(std::string(c.name).starts_with("volume") ? format::kMinVolumeSize : 0);
    bool raised = false;
    try {
      EXPECT_FALSE(c.run());
    } catch (const data::EStreamError&) {
      raised = true;
    }
    os::ClearWriteFault();
    EXPECT_EQ(raised, c.raises);
    EXPECT_EQ(bf_.ErrorCode(), c.code);
    EXPECT_EQ(bf_.ErrorFile(), c.file);
    EXPECT_EQ(bf_.SystemError(), c.system);
    EXPECT_FALSE(bf_.Busy());
  }
  // The next run starts without them.
  ASSERT_TRUE(bf_.Restore("good.zbq", "out"));
  EXPECT_EQ(bf_.ErrorCode(), 0u);
  EXPECT_EQ(bf_.ErrorFile(), "");
  EXPECT_EQ(bf_.SystemError(), 0);
}

// Properties with side effects.
TEST(BackupProperties, VersionAndIncrementalMode) {
  TBackupFile bf;
  bf.SetVersion("1.0");
  EXPECT_EQ(bf.Version(), "5.00");
  EXPECT_FALSE(bf.SetArchiveFlag());
  bf.SetBackupMode(TBackupMode::bmIncremental);
  EXPECT_TRUE(bf.SetArchiveFlag());
}

}  // namespace
}  // namespace zl::backup::test
