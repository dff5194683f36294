// A DBF table with its memo file, as a user or another program hands it to
// the system. The input is the table's bytes, then optionally the part
// separator and the memo file's bytes (written as both t.dbt and t.fpt, so
// that every table version finds it).
//
// The table is opened through the table component, as the program opens a
// table, and every row is visited once and every field read (memos through
// their blob streams). It is then opened with USE and every record is read
// field by field; each memo is read through the line buffer, through a blob
// stream and straight from the memo file. Checked: the walk visits no row
// twice and ends; a memo that all three read without error gives the same
// bytes each way (the line buffer joined again, the blob stream, the file),
// except on a block of a headed DBT without a memo header, which the line
// buffer reads as no memo and a blob stream as plain text up to its 0x1A.
#include <cstdint>
#include <set>
#include <string>

#include "dataset/table_component.h"
#include "fuzz_support.h"
#include "platform/data/exceptions.h"
#include "storage/bytes.h"
#include "storage/dbf_file.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/memo_file.h"
#include "storage/memo_format.h"
#include "storage/memo_ops.h"
#include "storage/work_areas.h"

namespace {

namespace st = zl::storage;
using zl::fuzz::Hex;

// The table through the table component: every visible row once, every
// field read.
void WalkComponent() {
  zl::dataset::TDbfTable table;
  table.SetCreateIfNotFound(false);
  table.SetCreateIndex(zl::dataset::TCreateIndexType::ciNever);
  table.SetHideDeletedRecs(true);
  table.SetTableLanguage(zl::dataset::TTableLanguage::tlAnsi);
  table.SetDbfFileName("t.dbf");
  try {
    table.Open();
  } catch (const zl::data::Exception&) {
    return;  // refused with the data layer's error
  }
  try {
    std::set<int> seen;
    for (table.First(); !table.Eof(); table.Next()) {
      ZL_FUZZ_CHECK(seen.insert(table.RecNo()).second,
                    "row " + std::to_string(table.RecNo()) + " visited twice");
      for (int i = 0; i < table.FieldCount(); ++i) (void)table.Fields()[i].AsString();
    }
  } catch (const zl::data::Exception&) {
    // A record or memo that cannot be read ends the walk with its error.
  }
  try {
    table.Close();
  } catch (const zl::data::Exception&) {
  }
}

// Every memo field of the current record, read three ways.
void ReadMemos() {
  st::TWorkArea* area = st::CurrentArea();
  for (int f = 1; f <= st::FieldCount(); ++f) {
    if (st::FieldType(f) != 'M') continue;
    st::SettleNative();
    const auto block = static_cast<int32_t>(st::GetLE32(area->Native + area->NativeOffsets[f - 1]));
    // The line buffer and the native record (and so the table component)
    // read the block number from the field's text alike.
    st::Engine().LastError = 0;
    const bool lines_read = st::GetMemo(f);
    const std::string joined = st::JoinMemoLines();
    const bool lines_clean = lines_read && st::Engine().LastError == 0;
    if (block <= 0 || st::CurrentMemo() == nullptr) continue;
    std::string stored;
    const bool stored_read =
        st::ReadMemoText(st::CurrentMemo()->File, static_cast<uint32_t>(block), stored) == 0;
    st::Engine().LastError = 0;
    std::string streamed;
    bool streamed_clean = false;
    bool both_read_it = false;
    if (st::CreateBlobDescriptor(false, block, st::bmRead) != 0) {
      // A block of a headed DBT that does not start with a memo header is
      // no memo to the line buffer, but plain text up to its 0x1A to a
      // blob stream: the two agree only on blocks that are memos to both.
      const uint8_t type = st::CurrentMemo()->File.Type;
      both_read_it = type == st::memo::kTypeDb3 || type == st::memo::kTypeFox ||
                     st::CurrentMemo()->Blob.HeaderLength == st::memo::kMemoHeaderSize;
      char chunk[4096];
      for (int32_t got; (got = st::ReadBlobStream(chunk, sizeof chunk)) > 0;) {
        streamed.append(chunk, static_cast<size_t>(got));
        ZL_FUZZ_CHECK(streamed.size() <= (size_t{1} << 26), "an endless blob stream");
      }
      streamed_clean = st::Engine().LastError == 0;
      st::DestroyBlobDescriptor();
    }
    st::Engine().LastError = 0;
    if (stored_read && streamed_clean && both_read_it) {
      ZL_FUZZ_CHECK(streamed == stored, "blob " + Hex(streamed) + " file " + Hex(stored));
    }
    if (stored_read && lines_clean) {
      ZL_FUZZ_CHECK(joined == stored, "lines " + Hex(joined) + " file " + Hex(stored));
    }
  }
}

// The table with USE: every record, every field, every memo.
void WalkWorkArea() {
  st::Select(1);
  if (!st::USE("t")) return;
  const int32_t count = st::RecCount();
  for (int32_t r = 1; r <= count; ++r) {
    st::Engine().LastError = 0;
    st::GO(r);
    if (st::Engine().LastError != 0) break;
    for (int f = 1; f <= st::FieldCount(); ++f) {
      (void)st::Field(f);
      (void)st::FieldType(f);
      (void)st::Peek(f, r);
    }
    ReadMemos();
  }
  // The natural walk from the top ends within the record count.
  int32_t steps = 0;
  st::Engine().LastError = 0;
  for (st::GoTop(); !st::dEOF() && st::Engine().LastError == 0; st::SKIP()) {
    ZL_FUZZ_CHECK(++steps <= count, "SKIP walked past the record count");
  }
  st::CloseAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zl::fuzz::EmptyWorkDir();
  zl::fuzz::StartEngine();
  const auto parts = zl::fuzz::SplitParts(data, size, 2);
  zl::fuzz::WriteFile("t.dbf", parts[0]);
  if (parts.size() > 1) {
    zl::fuzz::WriteFile("t.dbt", parts[1]);
    zl::fuzz::WriteFile("t.fpt", parts[1]);
  }
  WalkComponent();
  zl::fuzz::StartEngine();
  WalkWorkArea();
  st::ResetWorkAreas();
  return 0;
}
