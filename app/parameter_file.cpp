/*
 * Keeps the settings record in a fixed-size binary file between runs. ReadParameterFile reads only
 * a regular file and needs exactly one whole record, which Decode turns into fields with bounded
 * lengths and a bounded language. WriteParameterFile has Encode build the bytes, writes them to a
 * temporary file in the target's directory and renames that file over the target. SaveParameters
 * wraps the write and shows a message box when it fails.
 */
#include "parameter_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "app_state.h"
#include "parameter_format.h"
#include "platform/os/codepage.h"
#include "platform/os/errors.h"
#include "platform/os/file.h"
#include "platform/os/hooks.h"
#include "platform/os/path.h"
#include "platform/os/temp.h"
#include "storage/bytes.h"

namespace zl::app {

namespace {

using TRecordBytes = std::array<std::uint8_t, parfile::kRecordSize>;

void Decode(const TRecordBytes& bytes, TParameterRecord& record) {
  using zl::storage::GetLE32;
  // A stored length larger than its field is clamped: a length byte of 200 still reads only the 3
  // tag bytes, so a damaged file never makes a field read into the next one.
  const std::size_t tag_length =
      std::min<std::size_t>(bytes[parfile::kTagLength], parfile::kTagCapacity);
  record.Tag.assign(reinterpret_cast<const char*>(&bytes[parfile::kTag]), tag_length);
  record.Language = static_cast<std::int32_t>(GetLE32(&bytes[parfile::kLanguage]));
  record.FormatPosition = static_cast<std::int32_t>(GetLE32(&bytes[parfile::kFormatPosition]));
  const std::size_t name_length =
      std::min<std::size_t>(bytes[parfile::kPrinterLength], parfile::kPrinterNameCapacity);
  record.PrinterName.assign(reinterpret_cast<const char*>(&bytes[parfile::kPrinterName]),
                            name_length);
  // Only the language is bounded; the format position is taken as stored, and -1 still means none.
  if (record.Language < 1 || record.Language > 4) record.Language = 1;
}

TRecordBytes Encode(const TParameterRecord& record) {
  using zl::storage::PutLE32;
  // Value-initialized, so the padding and the unused tail of the printer field are written as
  // zero.
  TRecordBytes bytes{};
  bytes[parfile::kTagLength] = static_cast<std::uint8_t>(parfile::kTagCapacity);
  // The tag written is always "ZLT", whatever record.Tag holds.
  std::copy_n("ZLT", parfile::kTagCapacity, &bytes[parfile::kTag]);
  PutLE32(&bytes[parfile::kLanguage], static_cast<std::uint32_t>(record.Language));
  PutLE32(&bytes[parfile::kFormatPosition], static_cast<std::uint32_t>(record.FormatPosition));
  const std::size_t name_length =
      std::min(record.PrinterName.size(), parfile::kPrinterNameCapacity);
  bytes[parfile::kPrinterLength] = static_cast<std::uint8_t>(name_length);
  std::copy_n(record.PrinterName.data(), name_length, &bytes[parfile::kPrinterName]);
  return bytes;
}

// Permissions of a newly created file under the process's umask.
mode_t UsualFileMode() {
  // The umask can only be read by setting it, so it is set to 0 and put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The directory part of a file name, with its separator ("" for none).
std::string DirectoryOf(const std::string& file_name) {
  const std::size_t slash = file_name.find_last_of('/');
  // "/home/u/z.par" gives "/home/u/", and a bare "z.par" gives "".
  return slash == std::string::npos ? std::string() : file_name.substr(0, slash + 1);
}

}  // namespace

bool ReadParameterFile(const std::string& file_name, TParameterRecord& record) {
  if (!zl::os::FileExists(file_name)) {
    // On a first run there is no record to read, so only the language gets its default.
    record.Language = 1;
    return false;
  }
  // A FIFO would block the start and a device would be read as a record:
  // only a regular file is read. Anything else is left alone (the close
  // puts a regular file in its place) and the settings keep their values.
  struct stat st;
  if (::stat(zl::os::ResolveFileName(file_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return true;
  }
  TRecordBytes bytes{};
  std::size_t done = 0;
  zl::os::File file;
  int code = file.Open(file_name, zl::os::kModeReadShared);
  if (code == zl::os::kOk) code = file.ReadAt(0, bytes.data(), bytes.size(), &done);
  file.Close();
  // A short read counts as damage, for example a 100-byte file against 116 bytes: the file is
  // removed and the record keeps the values it came in with.
  if (code != zl::os::kOk || done != bytes.size()) {
    zl::os::DeleteFile(file_name);
    return true;
  }
  Decode(bytes, record);
  return true;
}

int WriteParameterFile(const std::string& file_name, const TParameterRecord& record) {
  const std::string target = zl::os::ResolveFileName(file_name);
  zl::os::TempFile temp;
  // The temporary file goes in the target's own directory, so the final rename replaces the file
  // within that directory.
  if (int code = temp.Create("ZLT", DirectoryOf(target)); code != zl::os::kOk) return code;
  const TRecordBytes bytes = Encode(record);
  zl::os::File file;
  int code = file.Open(temp.name(), zl::os::kModeReadWriteExclusive);
  if (code == zl::os::kOk) code = file.Write(bytes.data(), bytes.size());
  // The temporary file is private; the record gets the usual permissions.
  if (code == zl::os::kOk) fchmod(file.descriptor(), UsualFileMode());
  if (code == zl::os::kOk) code = file.Flush();
  // The close always runs, but its code counts only when every earlier step succeeded, so the
  // first error is the one returned.
  if (int closed = file.Close(); code == zl::os::kOk) code = closed;
  if (code == zl::os::kOk) code = zl::os::RenameFile(temp.name(), target, true);
  // Release is reached only after the rename, once the temporary name has become the target.
  if (code == zl::os::kOk) temp.Release();
  return code;
}

bool SaveParameters(const std::string& file_name, const TParameterRecord& record) {
  if (WriteParameterFile(file_name, record) == zl::os::kOk) return true;
  zl::os::Host().ShowMessage(GetExtraText(TExtraText::kParametersProblem),
                             GetExtraText(TExtraText::kParametersNotSaved),
                             zl::os::MessageButtons::kOk, zl::os::MessageIcon::kNone);
  return false;
}

}  // namespace zl::app
