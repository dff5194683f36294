// Memory and file streams read back what they wrote; seeks, sizes and errors.
#include "platform/data/streams.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/data/exceptions.h"
#include "platform/os/errors.h"
#include "platform/os/testing.h"
#include "test_support.h"

namespace zl::data {
namespace {

class StreamsTest : public test::TempDirTest {};

// The contract both stream kinds keep.
void CheckStream(TStream& s) {
  const std::string bytes(
      "ab\0c\xFF"
      "def",
      8);
  s.WriteString(bytes);
  EXPECT_EQ(s.Position(), 8);
  EXPECT_EQ(s.Size(), 8);

  s.SetPosition(0);
  EXPECT_EQ(s.ReadRest(), bytes);
  char buf[16] = {};
  EXPECT_EQ(s.Read(buf, 4), 0);  // at the end

  EXPECT_EQ(s.Seek(-3, TSeekOrigin::soEnd), 5);
  EXPECT_EQ(s.Read(buf, 10), 3);  // a short read at the end
  EXPECT_EQ(std::string(buf, 3), "def");
  EXPECT_EQ(s.Seek(-6, TSeekOrigin::soCurrent), 2);
  s.ReadBuffer(buf, 2);
  EXPECT_EQ(std::string(buf, 2), std::string("\0c", 2));
  EXPECT_THROW(s.ReadBuffer(buf, 10), EStreamError);
  EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);

  // Overwrite in the middle, then write past the end: the gap reads as zeros.
  s.SetPosition(1);
  s.WriteString("XY");
  s.SetPosition(10);
  s.WriteString("Z");
  EXPECT_EQ(s.Size(), 11);
  s.SetPosition(0);
  EXPECT_EQ(s.ReadRest(), std::string("aXYc\xFF"
                                      "def\0\0Z",
                                      11));

  // Cutting the size moves a position that lies beyond it.
  s.SetSize(4);
  EXPECT_EQ(s.Size(), 4);
  EXPECT_EQ(s.Position(), 4);
  s.SetSize(6);
  s.SetPosition(0);
  EXPECT_EQ(s.ReadRest(), std::string("aXYc\0\0", 6));
}

TEST_F(StreamsTest, MemoryStreamKeepsTheContract) {
  TMemoryStream s;
  CheckStream(s);
  EXPECT_EQ(s.Bytes(), std::string("aXYc\0\0", 6));
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
}

TEST_F(StreamsTest, FileStreamKeepsTheContract) {
  {
    TFileStream s(path("data.bin"), TFileMode::fmCreate);
    CheckStream(s);
  }
  EXPECT_EQ(test::ReadFile(path("data.bin")), std::string("aXYc\0\0", 6));

  TFileStream reader(path("data.bin"), TFileMode::fmOpenRead);
  EXPECT_EQ(reader.Size(), 6);
  EXPECT_THROW(reader.WriteString("no"), EStreamError);
  TFileStream writer(path("data.bin"), TFileMode::fmOpenReadWrite);
  writer.Seek(0, TSeekOrigin::soEnd);
  writer.WriteString("++");
  EXPECT_EQ(reader.Size(), 8);
  EXPECT_EQ(reader.ReadRest(), std::string("aXYc\0\0++", 8));
}

TEST_F(StreamsTest, FileStreamMeetsTheFileLayersWriteFaults) {
  // A full disk injected for one file's name fails that file's writes only.
  os::SetWriteFault(os::kDiskFull, 1, true, "full.bin");
  TFileStream full(path("full.bin"), TFileMode::fmCreate);
  full.WriteString("first");
  try {
    full.WriteString("second");
    ADD_FAILURE() << "no exception";
  } catch (const EStreamError& e) {
    // The file layer's code says why, beside the class library's text.
    EXPECT_EQ(e.SystemCode(), os::kDiskFull);
    EXPECT_EQ(e.Message(),
              "Erreur d'\xE9"
              "criture de flux");
  }
  TFileStream other(path("other.bin"), TFileMode::fmCreate);
  other.WriteString("fine");
  os::ClearWriteFault();
  full.WriteString("!");
  EXPECT_EQ(test::ReadFile(path("full.bin")), "first!");
  EXPECT_EQ(test::ReadFile(path("other.bin")), "fine");
}

TEST_F(StreamsTest, FileOpenErrorsNameTheFile) {
  try {
    TFileStream s(path("missing.dat"), TFileMode::fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Impossible d'ouvrir le fichier " + path("missing.dat"));
    EXPECT_EQ(e.SystemCode(), os::kFileNotFound);
  }
  try {
    TFileStream s(path("no/dir/x.dat"), TFileMode::fmCreate);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.SystemCode(), os::kPathNotFound);
  }
  TMemoryStream m;
  EXPECT_THROW(m.LoadFromFile(path("missing.dat")), EFOpenError);
}

TEST_F(StreamsTest, CopyAndFileRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7);
  TMemoryStream source;
  source.WriteString(bytes);
  source.SaveToFile(path("copy.bin"));
  EXPECT_EQ(test::ReadFile(path("copy.bin")), bytes);

  TMemoryStream loaded;
  loaded.WriteString("old contents");
  loaded.LoadFromFile(path("copy.bin"));
  EXPECT_EQ(loaded.Position(), 0);
  EXPECT_EQ(loaded.Bytes(), bytes);

  // Count 0 copies the whole source from its start, whatever its position.
  TFileStream file(path("copy2.bin"), TFileMode::fmCreate);
  EXPECT_EQ(file.CopyFrom(source, 0), static_cast<std::int64_t>(bytes.size()));
  // A counted copy starts at the source's position.
  source.SetPosition(10);
  TMemoryStream part;
  EXPECT_EQ(part.CopyFrom(source, 5), 5);
  EXPECT_EQ(part.Bytes(), bytes.substr(10, 5));
  EXPECT_THROW(part.CopyFrom(source, static_cast<std::int64_t>(bytes.size())), EStreamError);
  file.SetPosition(0);
  EXPECT_EQ(file.ReadRest(), bytes);
}

}  // namespace
}  // namespace zl::data
