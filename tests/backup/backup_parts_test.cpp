// The pieces under the archive: block coding and names.
#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <string>

#include "backup/backup_block.h"
#include "backup/backup_format.h"
#include "backup/backup_paths.h"
#include "backup_test_util.h"

namespace zl::backup {
namespace {

using test::RandomBytes;
using test::TextBytes;

// Deflates one chunk into an output buffer exactly one chunk long. The bytes are kept only when
// the coder reports a compressed block; a stored result comes back empty, so callers judge it by
// the kind alone.
std::string Compress(BlockDeflater& d, const std::string& in, BlockKind* kind) {
  std::string out(format::kChunkSize, '\0');
  std::size_t size = 0;
  *kind = d.Compress(reinterpret_cast<const unsigned char*>(in.data()), in.size(),
                     reinterpret_cast<unsigned char*>(out.data()), &size);
  out.resize(*kind == BlockKind::kCompressed ? size : 0);
  return out;
}

// Inflates into a buffer of exactly one chunk and trims it to the size reported, even when the
// inflater fails. Its boolean is passed on unchanged so that tests can see refusals.
bool Expand(BlockInflater& inf, const std::string& in, std::string* out) {
  out->assign(format::kChunkSize, '\0');
  std::size_t size = 0;
  bool ok = inf.Expand(reinterpret_cast<const unsigned char*>(in.data()), in.size(),
                       reinterpret_cast<unsigned char*>(out->data()), &size);
  out->resize(size);
  return ok;
}

// Each chunk is one complete zlib stream, equal to a fresh stream's bytes even
// though the coder is reused; incompressible chunks and level 0 do not fit.
TEST(BackupBlock, CompressesEachChunkAsOneStream) {
  // Levels 1, 9 and -1 (zlib's default) must each give byte for byte what a fresh compress2 call
  // gives. That holds only if the one reused deflater is reset between chunks.
  for (int level : {1, 9, -1}) {
    BlockDeflater d(level);
    BlockInflater inf;
    ASSERT_TRUE(d.ok());
    // The empty chunk must still come out as a compressed block, a complete zlib stream of its
    // own.
    for (const std::string& chunk : {TextBytes(16384), std::string(), TextBytes(100)}) {
      BlockKind kind;
      const std::string packed = Compress(d, chunk, &kind);
      ASSERT_EQ(kind, BlockKind::kCompressed);
      // compressBound is the worst case, so compress2 cannot run out of room here.
      std::string fresh(compressBound(chunk.size()), '\0');
      uLongf fresh_size = fresh.size();
      ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(fresh.data()), &fresh_size,
                          reinterpret_cast<const Bytef*>(chunk.data()), chunk.size(), level),
                Z_OK);
      EXPECT_EQ(packed, fresh.substr(0, fresh_size)) << "level " << level;
      std::string back;
      ASSERT_TRUE(Expand(inf, packed, &back));
      EXPECT_EQ(back, chunk);
    }
    BlockKind kind;
    // Random bytes grow under deflate, so a full chunk of them cannot fit the chunk-sized output
    // and is reported stored.
    Compress(d, RandomBytes(16384), &kind);
    EXPECT_EQ(kind, BlockKind::kStored) << "level " << level;
  }
  // Level 0 still adds deflate's block headers and the zlib header and checksum, so a full chunk
  // outgrows the chunk.
  BlockDeflater none(0);
  BlockKind kind;
  Compress(none, TextBytes(16384), &kind);
  EXPECT_EQ(kind, BlockKind::kStored);
}

// A block must be exactly one stream whose data fits in one chunk.
TEST(BackupBlock, ExpandRefusesWhatIsNotExactlyOneStream) {
  BlockDeflater d(6);
  BlockInflater inf;
  BlockKind kind;
  const std::string packed = Compress(d, TextBytes(5000), &kind);
  std::string out;
  // A well-formed stream that inflates to 16385 bytes, one past the chunk the other tests fill, so
  // it overflows Expand's output.
  std::string big(compressBound(16385), '\0');
  uLongf big_size = big.size();
  compress2(reinterpret_cast<Bytef*>(big.data()), &big_size,
            reinterpret_cast<const Bytef*>(std::string(16385, 'x').data()), 16385, 6);
  big.resize(big_size);
  const struct {
    const char* what;
    std::string block;
  } cases[] = {
      {"trailing byte", packed + "x"},
      {"second stream", packed + packed},
      {"cut short", packed.substr(0, packed.size() - 1)},
      {"garbage", RandomBytes(200)},
      {"empty", ""},
      {"more than a chunk", big},
  };
  // Each malformed block must be refused; the contents left in out are not checked.
  for (const auto& c : cases) EXPECT_FALSE(Expand(inf, c.block, &out)) << c.what;
  ASSERT_TRUE(Expand(inf, packed, &out));  // the coder is usable after failures
  EXPECT_EQ(out, TextBytes(5000));
}

// Recursion is set only by a trailing "/s" after a space, in either case, with surrounding spaces
// trimmed. A "/s" inside a path, or standing alone, stays part of the pattern.
TEST(BackupNames, ListEntryTakesOnlyATrailingSwitch) {
  const struct {
    const char* entry;
    const char* pattern;
    bool recursive;
  } cases[] = {
      {"/data/*.dbf", "/data/*.dbf", false},         {"/data/*.dbf /s", "/data/*.dbf", true},
      {"  /data/*.DBF   /S  ", "/data/*.DBF", true}, {"/srv/data/*.dbf", "/srv/data/*.dbf", false},
      {"/srv/s/x.dbf /s", "/srv/s/x.dbf", true},     {"/s", "/s", false},
      {"c:\\base\\*.* /s", "c:\\base\\*.*", true},
  };
  for (const auto& c : cases) {
    ListPattern p = ParseListEntry(c.entry);
    EXPECT_EQ(p.pattern, c.pattern) << c.entry;
    EXPECT_EQ(p.recursive, c.recursive) << c.entry;
  }
}

// Matching covers the whole name: "*" spans any run, empty included, and "?" stands for exactly
// one character. "*.*" also matches a name without a dot. The last case checks case folding on
// bytes above 127, not only ASCII.
TEST(BackupNames, WildcardsMatchIgnoringCase) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.dbf", "article.dbf", true},
      {"*.dbf", "ARTICLE.DBF", true},
      {"*.DBF", "article.dbf", true},
      {"*.dbf", "article.dbt", false},
      {"*.dbf", "article.dbf.bak", false},
      {"*.*", "readme", true},
      {"*", "x.y.z", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"article.dbf", "Article.Dbf", true},
      {"*e*e*", "eee", true},
      {"*e*e*", "xe", false},
      {"\xC9t\xE9.txt", "\xE9T\xC9.TXT", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

// Without full_path only the last name part is placed under the target. With full_path, the drive
// letter, leading separators and "." parts are dropped and backslashes become slashes. A name that
// climbs out through "..", or has no file part, gives nullopt.
TEST(BackupNames, RestoreTargetStaysInTheTargetDirectory) {
  const struct {
    const char* stored;
    bool full_path;
    std::optional<std::string> target;
  } cases[] = {
      {"c:\\prog\\article.dbf", false, "/t/article.dbf"},
      {"c:\\prog\\article.dbf", true, "/t/prog/article.dbf"},
      {"/home/u/data/article.dbf", false, "/t/article.dbf"},
      {"/home/u/data/article.dbf", true, "/t/home/u/data/article.dbf"},
      {"..\\..\\x", false, "/t/x"},
      {"..\\..\\x", true, std::nullopt},
      {"/etc/x", false, "/t/x"},
      {"/etc/x", true, "/t/etc/x"},
      {"a/../../x", true, std::nullopt},
      {"c:\\.\\x", true, "/t/x"},
      {"..", false, std::nullopt},
      {".", false, std::nullopt},
      {"dir\\", false, std::nullopt},
      {"dir\\", true, std::nullopt},
      {"c:\\", true, std::nullopt},
      {"\\\\server\\share\\x", true, "/t/server/share/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RestoreTargetName(c.stored, "/t/", c.full_path), c.target)
        << c.stored << (c.full_path ? " (full path)" : "");
  }
  // An empty target directory returns the stored name as it is, drive and backslashes included.
  EXPECT_EQ(RestoreTargetName("c:\\x\\y", "", false), "c:\\x\\y");
  // No file name holds a control byte, wherever it lies in the stored name.
  for (const std::string& stored :
       {std::string("a\0x", 3), std::string("d\0ir\\x", 7), std::string("tab\tname"),
        std::string("line\nfeed"), std::string("\x01x"), std::string("del\x7F")}) {
    // The explicit lengths keep the embedded NULs that plain literals would cut. Every combination
    // of target and mode must refuse, including the empty target that otherwise returns the name
    // unchanged.
    for (const char* dir : {"/t/", ""}) {
      for (bool full_path : {false, true}) {
        EXPECT_EQ(RestoreTargetName(stored, dir, full_path), std::nullopt) << stored;
      }
    }
  }
}

// ChangeFileExt replaces only an extension of the last name part, and adds one when there is none,
// so "/a.d/b" keeps its directory's dot. ExtractFilePath keeps the trailing slash and is empty for
// a bare name.
TEST(BackupNames, VolumeNames) {
  EXPECT_EQ(ChangeFileExt("/a/b.zbq", ".001"), "/a/b.001");
  EXPECT_EQ(ChangeFileExt("/a.d/b", ".002"), "/a.d/b.002");
  EXPECT_EQ(ChangeFileExt("b.x.zbq", ".999"), "b.x.999");
  EXPECT_EQ(ExtractFilePath("/a/b.zbq"), "/a/");
  EXPECT_EQ(ExtractFilePath("b.zbq"), "");
}

}  // namespace
}  // namespace zl::backup
