/*
 * Builds the inputs of the backup tests and reads archives back for checking. RandomBytes and
 * TextBytes make repeatable payloads, and the time helpers set file times and pack them into the
 * archive's date form. ArchiveBytes appends little-endian fields in call order. Walk reads a
 * header (a length-prefixed title, the total and the count), then entries: each has a
 * length-prefixed name, a date and a body made of the magic and signed block lengths, ended by 0.
 * Faults are reported through gtest, and Walk returns what it read up to the fault.
 */
#include "backup_test_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace zl::backup::test {

std::string RandomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  // Each char keeps the low byte of one 32-bit draw, so the same seed gives the same bytes.
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

std::string TextBytes(std::size_t size) {
  static const char* const kWords[] = {"article ", "barcode ",    "label ",
                                       "sheet ",   "1234567890 ", "quantity\r\n"};
  std::string s;
  // The fixed seed makes TextBytes(n) a prefix of TextBytes(m) for any n < m.
  std::mt19937 gen(7);
  while (s.size() < size) s += kWords[gen() % 6];
  s.resize(size);
  return s;
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // With -1, mktime itself decides whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

std::time_t MTime(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mtime;
}

void SetMTime(const std::string& path, std::time_t t) {
  struct timespec times[2] = {{t, 0}, {t, 0}};
  EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::int32_t PackDate(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // Years count from 1980 in bits 9 and up, the month sits in bits 5–8 and the day in bits 0–4.
  // For 2021-03-05 this is 41<<9 | 3<<5 | 5 = 21093.
  const std::uint32_t date =
      static_cast<std::uint32_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  const std::uint32_t time =
      static_cast<std::uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  return static_cast<std::int32_t>(date << 16 | time);
}

void MakeFile(const std::string& path, const std::string& bytes, std::time_t mtime) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  zl::test::WriteFile(path, bytes);
  SetMTime(path, mtime);
}

ArchiveBytes& ArchiveBytes::U32(std::uint32_t v) {
  // Writes the low byte first (little-endian).
  for (int i = 0; i < 4; ++i) bytes_ += static_cast<char>(v >> (8 * i));
  return *this;
}

ArchiveBytes& ArchiveBytes::Raw(const std::string& bytes) {
  bytes_ += bytes;
  return *this;
}

ArchiveBytes& ArchiveBytes::Header(const std::string& title, std::uint32_t total,
                                   std::uint32_t count) {
  return U32(static_cast<std::uint32_t>(title.size())).Raw(title).U32(total).U32(count);
}

ArchiveBytes& ArchiveBytes::Entry(const std::string& name, std::int32_t date) {
  return U32(static_cast<std::uint32_t>(name.size()))
      .Raw(name)
      .U32(static_cast<std::uint32_t>(date));
}

ArchiveBytes& ArchiveBytes::Compressed(const std::string& data) {
  // compressBound sizes the buffer for the worst case; compress2 then stores the real length in
  // size, and the buffer is cut to it.
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(data.data()), data.size(), 6),
            Z_OK);
  out.resize(size);
  return U32(static_cast<std::uint32_t>(size)).Raw(out);
}

ArchiveBytes& ArchiveBytes::Stored(const std::string& data) {
  // A negative length marks raw data. For example, 5 bytes are written as -5, that is 0xFFFFFFFB.
  return U32(static_cast<std::uint32_t>(-static_cast<std::int32_t>(data.size()))).Raw(data);
}

ArchiveBytes& ArchiveBytes::Body(const std::string& data) {
  Magic();
  // The data is split into chunks of at most 16384 bytes, the limit the walker accepts. Empty data
  // gives only the magic and the ending 0.
  for (std::size_t i = 0; i < data.size(); i += 16384) Compressed(data.substr(i, 16384));
  return U32(0);
}

namespace {

// Reads little-endian fields from a file, across the archive's volumes.
class Cursor {
 public:
  explicit Cursor(const std::string& archive) : archive_(archive), in_(archive, std::ios::binary) {}

  bool Read(char* p, std::size_t n) {
    in_.read(p, static_cast<std::streamsize>(n));
    // A short read means the end of the file.
    return static_cast<std::size_t>(in_.gcount()) == n;
  }
  bool I32(std::int32_t* v) {
    unsigned char b[4];
    if (!Read(reinterpret_cast<char*>(b), 4)) return false;
    *v = static_cast<std::int32_t>(b[0] | b[1] << 8 | b[2] << 16 |
                                   static_cast<std::uint32_t>(b[3]) << 24);
    return true;
  }
  void NextVolume(const std::string& digits) {
    in_.close();
    // The volume keeps the archive's path with its extension replaced by the digits, so
    // "dir/a.bak" with ".002" becomes "dir/a.002".
    in_.open(std::filesystem::path(archive_).replace_extension(digits).string(), std::ios::binary);
    EXPECT_TRUE(in_.good()) << "volume " << digits;
  }

 private:
  std::string archive_;
  std::ifstream in_;
};

// Reads one body, appending its block lengths; false on a fault.
bool WalkBody(Cursor& c, WalkedEntry* e) {
  char magic[4];
  if (!c.Read(magic, 4) || std::memcmp(magic, "EC2\0", 4) != 0) return false;
  std::string skip;
  for (;;) {
    std::int32_t n = 0;
    if (!c.I32(&n)) return false;
    if (n == 0) return true;
    // This bound check comes before the negation and the resize. A larger length counts as a fault
    // and is never allocated.
    if (n > 16384 || n < -16384) return false;
    e->blocks.push_back(n);
    skip.resize(static_cast<std::size_t>(n < 0 ? -n : n));
    if (!c.Read(skip.data(), skip.size())) return false;
  }
}

}  // namespace

WalkedArchive Walk(const std::string& archive) {
  WalkedArchive w;
  Cursor c(archive);
  std::int32_t n = 0;
  if (!c.I32(&n)) {
    ADD_FAILURE() << "no header";
    return w;
  }
  w.title.resize(static_cast<std::size_t>(n));
  std::int32_t total = 0, count = 0;
  if (!c.Read(w.title.data(), w.title.size()) || !c.I32(&total) || !c.I32(&count)) {
    ADD_FAILURE() << "short header";
    return w;
  }
  w.total = static_cast<std::uint32_t>(total);
  w.count = static_cast<std::uint32_t>(count);
  // If the file ends here, without a 0 length, the loop stops and ended stays false.
  while (c.I32(&n)) {
    if (n == 0) {
      w.ended = true;
      return w;
    }
    WalkedEntry e;
    e.name.resize(static_cast<std::size_t>(n));
    if (!c.Read(e.name.data(), e.name.size())) break;
    // A volume-change entry has no date: the text after its 9-character prefix becomes the next
    // volume's extension. If its body fails, the entry is not recorded.
    if (e.name.rfind("NEXT:DISK", 0) == 0) {
      c.NextVolume("." + e.name.substr(9));
      if (!WalkBody(c, &e)) break;
    } else if (!c.I32(&e.date) || !WalkBody(c, &e)) {
      w.entries.push_back(e);
      break;
    }
    w.entries.push_back(e);
  }
  return w;  // ended stays false: the archive stops without its end entry
}

}  // namespace zl::backup::test
