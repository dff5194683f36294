// The mapped temporary file.
#include "sql/mapped_file.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/os/errors.h"
#include "temp_dir_fixture.h"

namespace zl::sql::test {
namespace {

using MapFileTest = SqlTempTest;
// Open mode that creates the file; the tests also use 0 for a read-only view of an existing file
// and 2 for a writable one.
constexpr int kCreate = TMemMapFile::kCreateMode;

// Each case builds a file and expects the exact message; with a map size of 0 the whole file is
// mapped, so an empty or newly created file leaves nothing to map and fails at the mapping step
// rather than at opening.
TEST_F(MapFileTest, OpenErrors) {
  zl::test::WriteFile("empty.dat", "");
  zl::test::WriteFile("ten.dat", "0123456789");
  struct Case {
    const char* what;
    const char* name;
    std::uint64_t map_size;
    int open_mode;
    const char* error;
  };
  const Case cases[] = {
      {"missing file", "missing.dat", 0, 2, "Failed to open or create file"},
      {"unknown open mode", "ten.dat", 0, 7, "Failed to open or create file"},
      {"map size 0 on an empty file", "empty.dat", 0, 2, "Failed to create file mapping"},
      {"map size 0 on a created file", "new.dat", 0, kCreate, "Failed to create file mapping"},
      {"read-only view past the file", "ten.dat", 11, 0, "Failed to create file mapping"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QueryErrorOf([&] { TMemMapFile f(c.name, true, c.map_size, c.open_mode); }), c.error)
        << c.what;
  }
}

TEST_F(MapFileTest, ReadOnlyAndReadWriteOpens) {
  zl::test::WriteFile("ten.dat", "0123456789");
  // Eleven bytes, so that after ten are read the trailing zero lets EXPECT_STREQ compare them as a
  // string.
  char buf[11] = {};
  {
    // Mode 0 with map size 0: a read-only view of the whole file.
    TMemMapFile f("ten.dat", true, 0, 0);
    EXPECT_EQ(f.MapSize(), 10u);
    EXPECT_EQ(f.FileSize(), 10u);
    f.Read(buf, 10);
    EXPECT_STREQ(buf, "0123456789");
    EXPECT_EQ(f.Position(), 10u);
    // At position 10 a read and a write both hit the end of the view before the read-only check is
    // reached.
    EXPECT_EQ(QueryErrorOf([&] { f.Read(buf, 1); }), "Position beyond EOF");
    EXPECT_EQ(QueryErrorOf([&] { f.Write("x", 1); }), "Position beyond EOF");
    f.SetPosition(2);
    // At position 2 the write stays inside the view, so it reaches the read-only check instead.
    EXPECT_EQ(QueryErrorOf([&] { f.Write("x", 1); }), "Cannot write to a read-only file mapping");
  }
  {
    // Mode 2: writes go through to the file but never past the view.
    TMemMapFile f("ten.dat", false, 0, 2);
    f.SetPosition(8);
    f.Write("ab", 2);
    // The write ends exactly at the view's end (8 + 2 = 10), so the used size stays 10.
    EXPECT_EQ(f.UsedSize(), 10u);
    EXPECT_EQ(QueryErrorOf([&] { f.Write("c", 1); }), "Position beyond EOF");
    f.SetPosition(9);
    // Two bytes from position 9 would end at 11, one past the 10-byte view.
    EXPECT_EQ(QueryErrorOf([&] { f.Read(buf, 2); }), "Position beyond EOF");
  }
  EXPECT_EQ(zl::test::ReadFile("ten.dat"), "01234567ab");
  {
    // A larger writable view extends the file.
    TMemMapFile f("ten.dat", true, 16, 2);
    f.SetPosition(15);
    f.Write("z", 1);
  }
  // The 16-byte view grows the file from 10 bytes, filling bytes 10 to 14 with zeros before the
  // 'z' at 15.
  EXPECT_EQ(zl::test::ReadFile("ten.dat"), std::string("01234567ab\0\0\0\0\0z", 16));
}

TEST_F(MapFileTest, CreatedFileGrowsAndReadsBack) {
  // The results must be the same whether the view is mapped at construction or not.
  for (bool map_now : {true, false}) {
    TMemMapFile f("grow.dat", map_now, 64, kCreate);
    EXPECT_EQ(QueryErrorOf([&] {
                f.SetPosition(64);
                char b;
                f.Read(&b, 1);
              }),
              "Position beyond EOF");
    f.SetPosition(0);
    for (std::uint64_t i = 0; i < 1000; ++i) f.Write(&i, sizeof i);
    std::string big(10000, 'q');  // one write past twice the view
    f.Write(big.data(), big.size());
    // The used size counts the bytes written: 1000 × 8 = 8000 from the integers plus 10000 from
    // the string gives 18000, so the 64-byte view must have grown.
    EXPECT_EQ(f.UsedSize(), 18000u);
    EXPECT_GE(f.MapSize(), 18000u);
    f.SetPosition(0);
    for (std::uint64_t i = 0; i < 1000; ++i) {
      std::uint64_t v = 0;
      f.Read(&v, sizeof v);
      ASSERT_EQ(v, i);
    }
    // The string starts right after the integers, at offset 8000.
    EXPECT_EQ(std::memcmp(f.View(8000, big.size()), big.data(), big.size()), 0);
  }
}

TEST_F(MapFileTest, FullDiskKeepsWhatWasWritten) {
  TMemMapFile f("full.dat", true, 4096, kCreate);
  std::string page(4096, 'p');
  f.Write(page.data(), page.size());
  // The page fills the 4096-byte view exactly, so the next byte needs the file to grow, and that
  // is where the injected fault hits.
  os::SetWriteFault(os::kDiskFull, 0, true);
  EXPECT_EQ(QueryErrorOf([&] { f.Write("x", 1); }),
            "Not enough disk space for the temporary file full.dat");
  // The failed write leaves the position, the used size and the data already written unchanged.
  EXPECT_EQ(f.Position(), 4096u);
  EXPECT_EQ(f.UsedSize(), 4096u);
  EXPECT_EQ(std::memcmp(f.View(0, 4096), page.data(), 4096), 0);
  // Another failure of the device to extend the file.
  os::SetWriteFault(os::kWriteFault, 0, true);
  EXPECT_EQ(QueryErrorOf([&] { f.Write("x", 1); }), "Failed to create file mapping");
  os::ClearWriteFault();
  // Once the fault is cleared the same write succeeds, so a failed extension leaves the file
  // usable.
  f.Write("x", 1);
  EXPECT_EQ(*f.View(4096, 1), 'x');
}

TEST_F(MapFileTest, TemporaryFileIsDeletedWithItsOwner) {
  {
    TTempMapFile temp(4096);
    EXPECT_EQ(TempFileCount(), 1);
    EXPECT_TRUE(temp.FileName().starts_with(dir().string() + "/" + kTempFilePrefix));
    temp.File().Write("abc", 3);
  }
  EXPECT_EQ(TempFileCount(), 0);
  // A creation that fails leaves no file either.
  EXPECT_EQ(QueryErrorOf([] { TTempMapFile temp(0); }), "Failed to create file mapping");
  // A size of 0 fails at the mapping step, and the file created for it is removed as well.
  EXPECT_EQ(TempFileCount(), 0);
}

}  // namespace
}  // namespace zl::sql::test
