#include "backup_block.h"

#include "backup_format.h"

namespace zl::backup {

BlockDeflater::BlockDeflater(int level) { ok_ = deflateInit(&strm_, level) == Z_OK; }

BlockDeflater::~BlockDeflater() {
  if (ok_) deflateEnd(&strm_);
}

BlockKind BlockDeflater::Compress(const unsigned char* in, std::size_t size, unsigned char* out,
                                  std::size_t* out_size) {
  if (!ok_ || size > format::kChunkSize) return BlockKind::kError;
  if (deflateReset(&strm_) != Z_OK) return BlockKind::kError;
  // zlib takes a non-const input pointer but does not write through it.
  strm_.next_in = const_cast<unsigned char*>(in);
  strm_.avail_in = static_cast<uInt>(size);
  strm_.next_out = out;
  strm_.avail_out = static_cast<uInt>(format::kChunkSize);
  switch (deflate(&strm_, Z_FINISH)) {
    case Z_STREAM_END:
      *out_size = format::kChunkSize - strm_.avail_out;
      return BlockKind::kCompressed;
    case Z_OK:         // output buffer full before the stream ended
    case Z_BUF_ERROR:  // no room left to make progress
      return BlockKind::kStored;
    default:
      return BlockKind::kError;
  }
}

BlockInflater::BlockInflater() { ok_ = inflateInit(&strm_) == Z_OK; }

BlockInflater::~BlockInflater() {
  if (ok_) inflateEnd(&strm_);
}

bool BlockInflater::Expand(const unsigned char* in, std::size_t size, unsigned char* out,
                           std::size_t* out_size) {
  if (!ok_ || size > format::kChunkSize) return false;
  if (inflateReset(&strm_) != Z_OK) return false;
  strm_.next_in = const_cast<unsigned char*>(in);
  strm_.avail_in = static_cast<uInt>(size);
  strm_.next_out = out;
  strm_.avail_out = static_cast<uInt>(format::kChunkSize);
  // The stream must end, and end exactly where the block does.
  if (inflate(&strm_, Z_FINISH) != Z_STREAM_END || strm_.avail_in != 0) return false;
  *out_size = format::kChunkSize - strm_.avail_out;
  return true;
}

}  // namespace zl::backup
