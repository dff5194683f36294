// TStream, the class library's byte stream, with a memory stream and a file
// stream. Blob streams of the dataset classes derive from these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zl::data {

// Where a seek offset is counted from.
enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A stream of bytes with a position and a size.
class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Reads up to count bytes at the position; returns how many were read (0 at
  // the end) and advances the position by that much.
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  // Writes count bytes at the position; returns how many were written and
  // advances the position.
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // Moves the position; returns the new position. A position before 0 raises
  // EStreamError; one past the end is allowed (a later write fills the gap
  // with zero bytes).
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  // Sets the size: cuts or extends (with zero bytes); the position stays
  // unless it lies past the new end, then it moves to the end.
  virtual void SetSize(std::int64_t size) = 0;
  // The size in bytes.
  virtual std::int64_t Size();

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

  // Reads exactly count bytes or raises EStreamError ("read error").
  void ReadBuffer(void* buffer, std::int64_t count);
  // Writes exactly count bytes or raises EStreamError ("write error").
  void WriteBuffer(const void* buffer, std::int64_t count);
  // Copies count bytes from another stream's position into this one; count 0 (or
  // less) copies the whole source from its start. Returns the bytes copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);

  // Reads the bytes from the position to the end.
  std::string ReadRest();
  // Writes a text's bytes.
  void WriteString(const std::string& bytes) {
    WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
};

// A stream over a growable block of memory that it owns.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }

  // The bytes (Size() of them); valid until the size changes.
  char* Memory() { return data_.data(); }
  const char* Memory() const { return data_.data(); }
  // The contents as a text.
  std::string Bytes() const { return std::string(data_.begin(), data_.end()); }
  // Empties the stream.
  void Clear();
  // Replaces the contents with another stream's whole contents; position 0.
  void LoadFromStream(TStream& source);
  // Writes the whole contents into another stream at its position.
  void SaveToStream(TStream& dest) const;
  // Replaces the contents with a file's; raises EFOpenError when unreadable.
  void LoadFromFile(const std::string& file_name);
  // Writes the contents to a file, replacing it; raises EFCreateError.
  void SaveToFile(const std::string& file_name) const;

 private:
  std::vector<char> data_;
  std::int64_t position_ = 0;
};

// How a file stream opens its file.
enum class TFileMode {
  fmCreate,         // create or truncate, read and write
  fmOpenRead,       // existing file, read only
  fmOpenWrite,      // existing file, write only
  fmOpenReadWrite,  // existing file, read and write
};

// A stream over an open file; the file closes with the stream.
class TFileStream : public TStream {
 public:
  // Opens the file; raises EFCreateError (fmCreate) or EFOpenError with the
  // file name when the system refuses.
  TFileStream(const std::string& file_name, TFileMode mode);
  // Takes over a descriptor the caller opened; the stream closes it.
  // `file_name` is what the stream reports as its name.
  TFileStream(int descriptor, std::string file_name);
  ~TFileStream() override;

  // Read and write failures of the system raise EStreamError.
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  std::int64_t Size() override;

  const std::string& FileName() const { return file_name_; }

 private:
  std::string file_name_;
  int fd_ = -1;
};

}  // namespace zl::data
