// Temporary placeholders until the layer is implemented.
#include <cerrno>

#include "platform/os/clock.h"
#include "platform/os/codepage.h"
#include "platform/os/errors.h"
#include "platform/os/file.h"
#include "platform/os/hooks.h"
#include "platform/os/mapping.h"
#include "platform/os/path.h"
#include "platform/os/system.h"
#include "platform/os/temp.h"
#include "platform/os/testing.h"

namespace zl::os {

// Every error number gives kGeneralFailure, and the second argument is ignored.
int CodeFromErrno(int, bool) { return kGeneralFailure; }
// Names come back unchanged, with no separator change and no case-insensitive lookup; FileExists
// and DirectoryExists report false for every name.
std::string ResolveFileName(std::string_view name) { return std::string(name); }
bool FileExists(std::string_view) { return false; }
bool DirectoryExists(std::string_view) { return false; }
std::string ExpandFileName(std::string_view name) { return std::string(name); }
int ForceDirectories(std::string_view) { return kGeneralFailure; }
bool ValidOpenMode(int) { return false; }
// File holds no state here. Moving one copies nothing, opening or creating reports
// kGeneralFailure, and every handle-based call reports kInvalidHandle, as for a file that is not
// open.
File::File() = default;
File::~File() = default;
File::File(File&&) noexcept {}
File& File::operator=(File&&) noexcept { return *this; }
int File::Open(std::string_view, int) { return kGeneralFailure; }
int File::Create(std::string_view, int) { return kGeneralFailure; }
int File::CreateNew(std::string_view, int) { return kGeneralFailure; }
int File::Close() { return kInvalidHandle; }
int File::ChangeMode(int) { return kInvalidHandle; }
int File::ReadAt(uint64_t, void*, size_t, size_t*) { return kInvalidHandle; }
int File::WriteAt(uint64_t, const void*, size_t, size_t*) { return kInvalidHandle; }
int File::Seek(uint64_t) { return kInvalidHandle; }
int File::Read(void*, size_t, size_t*) { return kInvalidHandle; }
int File::Write(const void*, size_t, size_t*) { return kInvalidHandle; }
int File::GetSize(uint64_t*) const { return kInvalidHandle; }
int File::Truncate(uint64_t) { return kInvalidHandle; }
int File::Flush() { return kInvalidHandle; }
int File::Lock(uint64_t, uint64_t) { return kInvalidHandle; }
int File::Unlock(uint64_t, uint64_t) { return kInvalidHandle; }
int DeleteFile(std::string_view) { return kGeneralFailure; }
int RenameFile(std::string_view, std::string_view, bool) { return kGeneralFailure; }
// FileAge and DiskFreeBytes return -1 for every name or path.
int32_t FileAge(std::string_view) { return -1; }
int SetFileAge(std::string_view, int32_t) { return kGeneralFailure; }
int64_t DiskFreeBytes(std::string_view) { return -1; }
// The result is always /tmp/ with its trailing slash, whatever TMPDIR holds.
std::string TempDirectory() { return "/tmp/"; }
int CreateTempFile(std::string_view, std::string*, std::string_view) { return kGeneralFailure; }
TempFile::~TempFile() = default;
TempFile::TempFile(TempFile&&) noexcept {}
TempFile& TempFile::operator=(TempFile&&) noexcept { return *this; }
int TempFile::Create(std::string_view, std::string_view) { return kGeneralFailure; }
// With no file behind it, Remove reports kOk and Release returns an empty name.
int TempFile::Remove() { return kOk; }
std::string TempFile::Release() { return {}; }
// Code-page conversions and case changes return their input as it is, and IsCharAlpha is false for
// every character.
char AnsiToOemChar(char c) { return c; }
char OemToAnsiChar(char c) { return c; }
void AnsiToOemBuffer(char*, size_t) {}
void OemToAnsiBuffer(char*, size_t) {}
std::string AnsiToOem(std::string_view t) { return std::string(t); }
std::string OemToAnsi(std::string_view t) { return std::string(t); }
char CharUpper(char c) { return c; }
char CharLower(char c) { return c; }
std::string UpperCase(std::string_view t) { return std::string(t); }
std::string LowerCase(std::string_view t) { return std::string(t); }
void UpperCaseBuffer(char*, size_t) {}
void LowerCaseBuffer(char*, size_t) {}
bool IsCharAlpha(char) { return false; }
std::string AnsiToUtf8(std::string_view t) { return std::string(t); }
std::string Utf8ToAnsi(std::string_view t) { return std::string(t); }
// The byte is read as unsigned, so 0x80..0xFF give U+0080..U+00FF rather than negative code
// points.
char32_t AnsiToUnicode(char c) { return static_cast<unsigned char>(c); }
// MulDiv returns -1 for any arguments, both tick counts are 0, and SleepMs returns at once.
int32_t MulDiv(int32_t, int32_t, int32_t) { return -1; }
uint32_t TickCount() { return 0; }
uint64_t TickCount64() { return 0; }
void SleepMs(uint32_t) {}
// Every environment gets the fixed id 0x0409, and total memory is reported as 0.
uint16_t UserDefaultLangId() { return 0x0409; }
uint64_t TotalMemoryBytes() { return 0; }
// The silent host answers every message with kOk without showing anything, and ignores progress
// and end requests.
MessageAnswer SilentHost::ShowMessage(const std::string&, const std::string&, MessageButtons,
                                      MessageIcon) {
  return MessageAnswer::kOk;
}
void SilentHost::ProgressBegin(const std::string&) {}
void SilentHost::RequestEnd(int) {}
MessageAnswer SilentHost::DecliningAnswer(MessageButtons) { return MessageAnswer::kOk; }
// Host() always returns the silent host; SetHost ignores its argument, so an installed host never
// takes effect.
HostHooks& Host() { return DefaultSilentHost(); }
void SetHost(HostHooks*) {}
// One function-local static instance is shared by every caller.
SilentHost& DefaultSilentHost() {
  static SilentHost host;
  return host;
}
void WaitProcessingEvents(uint32_t) {}
// MappedFile holds nothing: Map fails with kGeneralFailure, and Unmap has nothing to release.
MappedFile::~MappedFile() = default;
MappedFile::MappedFile(MappedFile&&) noexcept {}
MappedFile& MappedFile::operator=(MappedFile&&) noexcept { return *this; }
int MappedFile::Map(File&, uint64_t, bool) { return kGeneralFailure; }
void MappedFile::Unmap() {}
// The test hooks record nothing: no fault is ever armed, and WriteFaultsFired stays 0.
void SetWriteFault(int, uint32_t, bool, std::string_view) {}
void ClearWriteFault() {}
uint64_t WriteFaultsFired() { return 0; }
void SetDiskFreeOverride(int64_t) {}
void ResetOsState() {}

}  // namespace zl::os
