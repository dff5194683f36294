// zlib coding of the archive's blocks: each chunk of at most 16384 file bytes
// becomes one complete zlib stream (header, deflate data, checksum), or is
// stored raw when its compressed form does not fit in 16384 bytes.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace zl::backup {

// Result of compressing one chunk.
enum class BlockKind {
  kCompressed,  // out holds a zlib stream of `size` bytes
  kStored,      // the compressed form did not fit: store the chunk raw
  kError,       // zlib failed
};

// Compresses chunks one by one, each into a stream of its own. The zlib state
// is made once and reset between chunks, which gives the same bytes as a fresh
// stream per chunk without its set-up cost. Not copyable.
class BlockDeflater {
 public:
  // level: zlib level 0..9 or -1 (zlib's default).
  explicit BlockDeflater(int level);
  ~BlockDeflater();
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;

  // True when zlib accepted the level and has its memory.
  bool ok() const { return ok_; }

  // Compresses `size` bytes (at most kChunkSize) into out, which has room for
  // kChunkSize bytes; on kCompressed, *out_size is the stream's length.
  BlockKind Compress(const unsigned char* in, std::size_t size, unsigned char* out,
                     std::size_t* out_size);

 private:
  z_stream strm_{};
  bool ok_ = false;
};

// Expands blocks written by BlockDeflater. Not copyable.
class BlockInflater {
 public:
  BlockInflater();
  ~BlockInflater();
  BlockInflater(const BlockInflater&) = delete;
  BlockInflater& operator=(const BlockInflater&) = delete;

  bool ok() const { return ok_; }

  // Expands one block of `size` bytes into out (room for kChunkSize bytes).
  // Succeeds only when the block is exactly one complete zlib stream whose
  // data fits in kChunkSize bytes; then *out_size is the data's length.
  bool Expand(const unsigned char* in, std::size_t size, unsigned char* out, std::size_t* out_size);

 private:
  z_stream strm_{};
  bool ok_ = false;
};

}  // namespace zl::backup
