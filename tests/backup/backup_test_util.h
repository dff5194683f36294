// Helpers of the backup tests: files with set dates, an archive writer that
// makes any byte sequence (for corrupt archives), and a walker that lists an
// archive's entries and block lengths.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "test_support.h"

namespace zl::backup::test {

// Random bytes from a fixed seed (incompressible).
std::string RandomBytes(std::size_t size, std::uint32_t seed = 1);
// Text-like compressible bytes.
std::string TextBytes(std::size_t size);

// Local time as a time_t (seconds even, so that the packed date holds it).
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second);
// Modification time of a file, and setting it.
std::time_t MTime(const std::string& path);
void SetMTime(const std::string& path, std::time_t t);
// Packed date and time of a local time (date high, time low).
std::int32_t PackDate(std::time_t t);

// Writes a file (and its directories) with a modification time.
void MakeFile(const std::string& path, const std::string& bytes, std::time_t mtime);

// Builds archive bytes field by field.
class ArchiveBytes {
 public:
  ArchiveBytes& U32(std::uint32_t v);
  ArchiveBytes& Raw(const std::string& bytes);
  // Header: title, total bytes, file count.
  ArchiveBytes& Header(const std::string& title, std::uint32_t total, std::uint32_t count);
  // Entry name (with its length) and date.
  ArchiveBytes& Entry(const std::string& name, std::int32_t date);
  ArchiveBytes& Magic() { return Raw(std::string("EC2\0", 4)); }
  // One compressed block of `data` (zlib stream, level 6).
  ArchiveBytes& Compressed(const std::string& data);
  // One raw block (negative length).
  ArchiveBytes& Stored(const std::string& data);
  // A whole body of `data` in compressed chunks, ended by 0.
  ArchiveBytes& Body(const std::string& data);
  ArchiveBytes& End() { return U32(0); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// One entry as the walker found it.
struct WalkedEntry {
  std::string name;
  std::int32_t date = 0;
  std::vector<std::int32_t> blocks;  // block lengths, the ending 0 not listed
};

// Walks an archive file (and its volumes); fails the test on a fault.
struct WalkedArchive {
  std::string title;
  std::uint32_t total = 0;
  std::uint32_t count = 0;
  std::vector<WalkedEntry> entries;  // volume changes included
  bool ended = false;                // the end entry was found
};
WalkedArchive Walk(const std::string& archive);

}  // namespace zl::backup::test
