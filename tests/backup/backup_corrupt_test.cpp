// Damaged and hostile archives: never a crash or a hang, never a file outside
// the target directory, always the archive's error. And an independent reader
// of the archives this component writes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "backup_fixture.h"
#include "platform/data/exceptions.h"

namespace zl::backup::test {
namespace {

namespace fs = std::filesystem;
using zl::test::ReadFile;
using zl::test::WriteFile;

const std::time_t kDate = LocalTime(2021, 3, 4, 5, 6, 8);

// Files in a directory tree, relative names, sorted.
std::vector<std::string> FilesUnder(const std::string& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) names.push_back(fs::relative(e.path(), dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(BackupTest, BadBodyMagicRaisesInvalidArchiveType) {
  WriteFile("bad.zbq", ArchiveBytes()
                           .Header("", 4, 1)
                           .Entry("c:\\x.txt", PackDate(kDate))
                           .Raw("EC3\0")
                           .U32(0)
                           .End()
                           .bytes());
  try {
    bf_.Restore("bad.zbq", "out");
    ADD_FAILURE() << "no exception";
  } catch (const data::Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid archive type");
  }
  // The run's error names the archive.
  EXPECT_EQ(bf_.ErrorCode(), static_cast<std::uint32_t>(kInvalidArchiveType));
  EXPECT_EQ(bf_.ErrorFile(), "bad.zbq");
  EXPECT_FALSE(bf_.Busy());
  EXPECT_TRUE(FilesUnder("out").empty());
}

// Every prefix of a small archive fails with error 3 and leaves only whole
// files behind: each file replaced in full, or its old contents kept.
TEST_F(BackupTest, TruncatedAtEveryPosition) {
  MakeFile("src/a.txt", TextBytes(20'000), kDate);
  MakeFile("src/b.bin", RandomBytes(300), kDate);
  bf_.SetBackupTitle("title");
  ASSERT_TRUE(bf_.Backup(List({"src/*.*"}), "a.zbq"));
  const std::string whole = ReadFile("a.zbq");
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    WriteFile("cut.zbq", whole.substr(0, cut));
    errors_.clear();
    fs::remove_all("out");
    MakeFile("out/a.txt", "old a", kDate - 100);
    EXPECT_FALSE(bf_.Restore("cut.zbq", "out"));
    EXPECT_EQ(errors_, std::vector<std::uint32_t>{kCannotReadArchive});
    const std::vector<std::string> names = FilesUnder("out");
    EXPECT_TRUE(names == std::vector<std::string>{"a.txt"} ||
                names == (std::vector<std::string>{"a.txt", "b.bin"}));
    for (const std::string& name : names) {
      const std::string bytes = ReadFile("out/" + name);
      EXPECT_TRUE(bytes == ReadFile("src/" + name) || (name == "a.txt" && bytes == "old a"))
          << name;
    }
  }
}

// Lengths no writer makes, and blocks that are not exactly one zlib stream.
TEST_F(BackupTest, HostileLengthsAndBlocks) {
  const std::string data = TextBytes(1000);
  ArchiveBytes packed;
  packed.Compressed(data);
  const std::string stream = packed.bytes().substr(4);
  const auto entry = [&] {
    return ArchiveBytes().Header("", 1000, 1).Entry("x.txt", PackDate(kDate));
  };
  const struct {
    const char* what;
    std::string archive;
    std::uint32_t error;
    bool restored = false;  // x.txt whole before the fault
  } cases[] = {
      {"title length -1", ArchiveBytes().U32(0xFFFFFFFF).bytes(), kCannotReadArchive},
      {"title length huge", ArchiveBytes().U32(0x7FFFFFFF).U32(0).U32(0).End().bytes(),
       kCannotReadArchive},
      {"name length 4097",
       ArchiveBytes().Header("", 0, 1).U32(4097).Raw(std::string(5000, 'n')).bytes(),
       kCannotReadArchive},
      {"name length huge", ArchiveBytes().Header("", 0, 1).U32(0x7FFFFFFF).bytes(),
       kCannotReadArchive},
      {"block 16385", entry().Magic().U32(16385).Raw(std::string(16385, 'x')).U32(0).End().bytes(),
       kCannotReadArchive},
      {"block -16385",
       entry().Magic().U32(-16385).Raw(std::string(16385, 'x')).U32(0).End().bytes(),
       kCannotReadArchive},
      {"block INT_MIN", entry().Magic().U32(0x80000000u).U32(0).End().bytes(), kCannotReadArchive},
      {"block huge", entry().Magic().U32(0x7FFFFFFF).U32(0).End().bytes(), kCannotReadArchive},
      {"stream with a trailing byte",
       entry().Magic().U32(stream.size() + 1).Raw(stream + "x").U32(0).End().bytes(),
       kCompressionError},
      {"stream cut short",
       entry()
           .Magic()
           .U32(stream.size() - 1)
           .Raw(stream.substr(0, stream.size() - 1))
           .U32(0)
           .End()
           .bytes(),
       kCompressionError},
      {"garbage block", entry().Magic().U32(64).Raw(RandomBytes(64)).U32(0).End().bytes(),
       kCompressionError},
      {"no end entry", entry().Body(data).bytes(), kCannotReadArchive, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("h.zbq", c.archive);
    errors_.clear();
    fs::remove_all("out");
    EXPECT_FALSE(bf_.Restore("h.zbq", "out"));
    EXPECT_EQ(errors_, std::vector<std::uint32_t>{c.error});
    EXPECT_EQ(fs::exists("out/x.txt"), c.restored);
  }
  // Negative name lengths are skipped; the same archive well formed restores.
  WriteFile("h.zbq", ArchiveBytes()
                         .Header("", 1000, 1)
                         .U32(-5)
                         .Entry("x.txt", PackDate(kDate))
                         .Magic()
                         .Compressed(data)
                         .Stored("tail")
                         .U32(0)
                         .End()
                         .bytes());
  errors_.clear();
  ASSERT_TRUE(bf_.Restore("h.zbq", "out"));
  EXPECT_EQ(ReadFile("out/x.txt"), data + "tail");
  EXPECT_EQ(MTime("out/x.txt"), kDate);
}

// Stored names that point elsewhere never leave the target directory.
TEST_F(BackupTest, StoredNamesStayInTheTarget) {
  const std::string names[] = {"c:\\prog\\article.dbf", "..\\..\\x", "/etc/x", "..", "../y/"};
  ArchiveBytes a;
  a.Header("", 0, std::size(names));
  for (const std::string& n : names) a.Entry(n, PackDate(kDate)).Body(n);
  a.End();
  fs::create_directories("deep/t");
  WriteFile("deep/h.zbq", a.bytes());
  fs::current_path("deep");

  EXPECT_FALSE(bf_.Restore("h.zbq", "t"));  // "..", "../y/" name no file
  EXPECT_EQ(errors_, std::vector<std::uint32_t>{kCannotReadArchive});
  EXPECT_EQ(FilesUnder("t"), (std::vector<std::string>{"article.dbf", "x"}));
  EXPECT_EQ(ReadFile("t/article.dbf"), names[0]);

  fs::remove_all("t");
  errors_.clear();
  bf_.SetRestoreFullPath(true);
  EXPECT_FALSE(bf_.Restore("h.zbq", "t"));
  EXPECT_EQ(errors_, std::vector<std::uint32_t>{kCannotReadArchive});
  EXPECT_EQ(FilesUnder("t"), (std::vector<std::string>{"etc/x", "prog/article.dbf"}));
  EXPECT_EQ(FilesUnder(".."),
            (std::vector<std::string>{"deep/h.zbq", "deep/t/etc/x", "deep/t/prog/article.dbf"}));
  fs::current_path(dir());
}

// Stored names with a NUL or another control byte are refused: the run
// ends, with the archive's error and nothing written.
TEST_F(BackupTest, NamesWithControlBytesAreRefused) {
  fs::create_directory("out");
  fs::copy_file(ZL_FIXTURES_DIR "/damaged/nul-names.zbq", "nul.zbq");
  EXPECT_FALSE(bf_.Restore("nul.zbq", "out"));
  EXPECT_EQ(errors_, std::vector<std::uint32_t>{kCannotReadArchive});
  EXPECT_EQ(FilesUnder("out"), std::vector<std::string>{});
}

// Nothing is written through a symbolic link met on the way, to a folder or
// in place of a file, even one found ignoring case: the entry is refused
// with the archive's error and the restore goes on with the next.
TEST_F(BackupTest, RestoreNeverFollowsALink) {
  fs::create_directories("outside");
  WriteFile("outside/victim.txt", "victim");
  fs::create_directories("t/real");
  fs::create_directory_symlink("../outside", "t/link");
  fs::create_symlink("../../outside/victim.txt", "t/real/f.txt");
  fs::create_symlink("../outside/new.txt", "t/dangling");
  const std::string names[] = {"c:\\link\\evil.txt", "c:\\LINK\\deeper\\x.txt",
                               "c:\\real\\f.txt",    "c:\\dangling",
                               "c:\\Real\\good.txt", "c:\\new\\made.txt"};
  ArchiveBytes a;
  a.Header("", 0, std::size(names));
  for (const std::string& n : names) a.Entry(n, PackDate(kDate)).Body(n);
  WriteFile("h.zbq", a.End().bytes());

  for (bool full_path : {true, false}) {
    SCOPED_TRACE(full_path ? "full path" : "file part");
    bf_.SetRestoreFullPath(full_path);
    errors_.clear();
    EXPECT_FALSE(bf_.Restore("h.zbq", "t"));
    EXPECT_EQ(errors_, std::vector<std::uint32_t>{kCannotReadArchive});
    EXPECT_EQ(FilesUnder("outside"), std::vector<std::string>{"victim.txt"});
    EXPECT_EQ(ReadFile("outside/victim.txt"), "victim");
    EXPECT_TRUE(fs::is_symlink("t/link") && fs::is_symlink("t/real/f.txt") &&
                fs::is_symlink("t/dangling"));
  }
  // The entries beside the links were restored, each where its name says.
  EXPECT_EQ(ReadFile("t/real/good.txt"), names[4]);
  EXPECT_EQ(ReadFile("t/new/made.txt"), names[5]);
  EXPECT_EQ(ReadFile("t/good.txt"), names[4]);
  EXPECT_EQ(ReadFile("t/made.txt"), names[5]);
}

// Each entry acts on the one file its name was found as: two files whose
// names differ only in case each receive their own entry, and nothing is
// left aside.
TEST_F(BackupTest, CaseCollidingNamesRestoreEachToItsOwnFile) {
  fs::create_directory("t");
  WriteFile("t/a.txt", "old lower");
  WriteFile("t/A.TXT", "old upper");
  WriteFile("h.zbq", ArchiveBytes()
                         .Header("", 0, 2)
                         .Entry("a.txt", PackDate(kDate))
                         .Body("new lower")
                         .Entry("A.TXT", PackDate(kDate))
                         .Body("new upper")
                         .End()
                         .bytes());
  ASSERT_TRUE(bf_.Restore("h.zbq", "t"));
  EXPECT_EQ(FilesUnder("t"), (std::vector<std::string>{"A.TXT", "a.txt"}));
  EXPECT_EQ(ReadFile("t/a.txt"), "new lower");
  EXPECT_EQ(ReadFile("t/A.TXT"), "new upper");
  EXPECT_EQ(MTime("t/a.txt"), kDate);
}

// A file that cannot be moved aside (every aside name taken) is not
// replaced; the search for a free name ends.
TEST_F(BackupTest, AsideNamesAreBounded) {
  fs::create_directory("t");
  WriteFile("t/f.txt", "kept");
  WriteFile("t/f.txt.~zbq", "");
  for (int n = 1; n < 1000; ++n) WriteFile("t/f.txt.~zbq" + std::to_string(n), "");
  WriteFile(
      "h.zbq",
      ArchiveBytes().Header("", 0, 1).Entry("f.txt", PackDate(kDate)).Body("new").End().bytes());
  EXPECT_FALSE(bf_.Restore("h.zbq", "t"));
  EXPECT_EQ(errors_, std::vector<std::uint32_t>{kOverwriteFailed});
  EXPECT_EQ(ReadFile("t/f.txt"), "kept");
}

// An archive of this component, volumes and file list included, read by an
// independent reader of the format.
TEST_F(BackupTest, IndependentReaderReadsTheArchive) {
  MakeFile("src/empty.dat", "", kDate);
  MakeFile("src/random.bin", RandomBytes(500'000), kDate);
  MakeFile("src/text.txt", TextBytes(300'000), kDate);
  MakeFile("src/chunk.txt", TextBytes(16385), kDate);
  bf_.SetSaveFileID(true);
  bf_.SetBackupTitle("independent");
  bf_.SetMaxSize(200'000);
  bf_.OnNeedDisk = [](TBackupFile&, std::uint16_t, bool&) {};
  ASSERT_TRUE(bf_.Backup(List({"src/*.*"}), "a.zbq"));
  ASSERT_TRUE(fs::exists("a.002"));
  fs::create_directory("py");
  const std::string cmd = std::string("/usr/bin/python3 ") + ZL_SOURCE_DIR +
                          "/tests/backup/read_archive.py a.zbq py > listing.txt 2> errors.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFile("errors.txt");
  std::vector<std::string> lines;
  std::ifstream listing("listing.txt");
  for (std::string line; std::getline(listing, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0].rfind("TITLE\tindependent\t", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("FILE:LIST\t", 0), 0u) << lines[1];
  EXPECT_EQ(lines[6], "END");
  for (const char* name : {"empty.dat", "random.bin", "text.txt", "chunk.txt"}) {
    EXPECT_TRUE(ReadFile(std::string("py/") + name) == ReadFile(std::string("src/") + name))
        << name;
    const std::string line = Stored(std::string("src/") + name) + "\t" +
                             std::to_string(PackDate(kDate)) + "\t" +
                             std::to_string(fs::file_size(std::string("src/") + name));
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
}

}  // namespace
}  // namespace zl::backup::test
