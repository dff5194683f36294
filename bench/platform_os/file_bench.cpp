// Speed of the file layer: positioned record I/O, open with the share check,
// byte-range locks, and code-page conversion of record buffers.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/os/codepage.h"
#include "platform/os/file.h"
#include "platform/os/temp.h"

namespace {

// A temporary file of `size` bytes, removed at the end of the benchmark.
zl::os::TempFile MakeFile(size_t size) {
  zl::os::TempFile t;
  t.Create("zlb");
  zl::os::File f;
  f.Open(t.name(), zl::os::kModeReadWriteExclusive);
  f.Truncate(size);
  return t;
}

// Reads or writes records of range(0) bytes at successive record offsets of
// a 4 MiB file, as a table scan or update does.
void BM_RecordIo(benchmark::State& state, bool writing) {
  const size_t record = static_cast<size_t>(state.range(0));
  const uint64_t file_size = 4 << 20;
  zl::os::TempFile t = MakeFile(file_size);
  zl::os::File f;
  f.Open(t.name(), zl::os::kModeReadWriteShared);
  std::vector<char> buf(record, 'r');
  uint64_t offset = 0;
  for (auto _ : state) {
    size_t done = 0;
    if (writing) {
      f.WriteAt(offset, buf.data(), record, &done);
    } else {
      f.ReadAt(offset, buf.data(), record, &done);
    }
    benchmark::DoNotOptimize(done);
    offset += record;
    if (offset + record > file_size) offset = 0;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record));
}
BENCHMARK_CAPTURE(BM_RecordIo, read, false)->Arg(64)->Arg(512)->Arg(16384);
BENCHMARK_CAPTURE(BM_RecordIo, write, true)->Arg(64)->Arg(512)->Arg(16384);

// Open and close of a file with the share-mode check, with range(0) other
// handles of the file open (deny-none).
void BM_OpenClose(benchmark::State& state) {
  zl::os::TempFile t = MakeFile(100);
  std::vector<zl::os::File> others(static_cast<size_t>(state.range(0)));
  for (zl::os::File& o : others) o.Open(t.name(), zl::os::kModeReadWriteShared);
  for (auto _ : state) {
    zl::os::File f;
    benchmark::DoNotOptimize(f.Open(t.name(), zl::os::kModeReadWriteShared));
  }
}
BENCHMARK(BM_OpenClose)->Arg(0)->Arg(8);

// Lock and unlock of one record range, as RLock and UnlockRec do, while
// range(0) record locks of the same handle are held.
void BM_LockUnlock(benchmark::State& state) {
  zl::os::TempFile t = MakeFile(100);
  zl::os::File f;
  f.Open(t.name(), zl::os::kModeReadWriteShared);
  const uint64_t base = 0x40000000;
  for (int64_t i = 0; i < state.range(0); ++i) f.Lock(base + 1000 + i * 40, 40);
  for (auto _ : state) {
    f.Lock(base + 1, 1);
    f.Unlock(base + 1, 1);
  }
}
BENCHMARK(BM_LockUnlock)->Arg(0)->Arg(30);

// OEM to ANSI translation of a record buffer.
void BM_OemToAnsi(benchmark::State& state) {
  std::string record(static_cast<size_t>(state.range(0)), '\x82');
  for (auto _ : state) {
    zl::os::OemToAnsiBuffer(record.data(), record.size());
    benchmark::DoNotOptimize(record.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}
BENCHMARK(BM_OemToAnsi)->Arg(512);

}  // namespace
