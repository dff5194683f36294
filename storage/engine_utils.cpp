// Storage engine utilities.
#include "storage/engine_utils.h"

#include <fnmatch.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <vector>

#include "platform/data/conversions.h"
#include "platform/os/codepage.h"
#include "platform/os/file.h"
#include "platform/os/path.h"
#include "platform/os/temp.h"
#include "storage/dates.h"
#include "storage/engine_errors.h"

namespace zl::storage {

namespace {

// Every byte up to the space character counts as blank, control characters included; the unsigned
// cast keeps bytes of 128 and above from counting as blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Position just after the last directory separator.
size_t NameStart(std::string_view path) {
  size_t i = path.find_last_of("/\\");
  // Both "/" and "\" count as separators; a path without either starts its name at 0.
  return i == std::string_view::npos ? 0 : i + 1;
}

// Position of the extension's "." in the name part, npos when none.
size_t ExtensionStart(std::string_view path) {
  size_t start = NameStart(path);
  size_t dot = path.rfind('.');
  // A dot in the directory part is ignored, so "old.dir/file" has no extension, while "file." and
  // ".cfg" both have one starting at their dot.
  return dot == std::string_view::npos || dot < start ? std::string_view::npos : dot;
}

// Cuts a number text at its first blank, then at the first character that
// is neither a digit nor `alsoAllowed`.
void CutNumber(std::string& text, char alsoAllowed) {
  // Keeps the longest leading run of digits and `alsoAllowed`, e.g. "12.5 kg" with '.' becomes
  // "12.5"; the allowed character may repeat.
  size_t k = 0;
  while (k < text.size() && (IsDigit(text[k]) || text[k] == alsoAllowed)) ++k;
  text.resize(k);
}

}  // namespace

// Gives a plain number text with '.' as decimal point: '$' is removed, leading blanks and '+' are
// skipped, and one '-' is kept as the sign. E.g. with ',' as decimal separator, " $-1.234,5"
// becomes "-1234.5". A text without digits ends as "-" or empty.
void NormalizeNumber(std::string& text) {
  const char dec = Engine().DecimalSeparator;
  std::string s;
  for (char c : text)
    if (c != '$') s += c;
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '+')) ++i;
  std::string sign;
  if (i < s.size() && s[i] == '-') {
    sign = "-";
    ++i;
    while (i < s.size() && (s[i] == ' ' || s[i] == '+' || s[i] == '-')) ++i;
  }
  std::string body;
  for (; i < s.size(); ++i) {
    char c = s[i];
    // With another decimal separator, '.' is taken as grouping and dropped; with '.', commas are
    // the grouping that is dropped.
    if (dec != '.') {
      if (c == '.') continue;
      if (c == dec) c = '.';
    } else if (c == ',') {
      continue;
    }
    body += c;
  }
  // ".5" becomes "0.5"; a trailing point is removed below, so "12." becomes "12".
  if (!body.empty() && body[0] == '.') body = "0" + body;
  CutNumber(body, '.');
  if (!body.empty() && body.back() == '.') body.pop_back();
  text = sign + body;
}

// Thousands separators and the first '$' are removed before the cut, so with ',' as separator
// "$1,234" gives 1234. Results are clamped to int16: "40000" gives 32767, "-40000" gives -32768,
// and "-" or an empty text gives 0.
int16_t ValInt(std::string_view text) {
  std::string s = AllTrim(text);
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  const char thousands = Engine().ThousandsSeparator;
  std::string t;
  bool dollarSeen = false;
  for (char c : s) {
    if (c == thousands) continue;
    if (c == '$' && !dollarSeen) {
      dollarSeen = true;
      continue;
    }
    t += c;
  }
  CutNumber(t, '-');
  if (t.empty()) return 0;
  bool negative = t[0] == '-';
  int64_t v = 0;
  // CutNumber keeps a '-' anywhere in the text, so digits stop at the next non-digit: "12-3" gives
  // 12.
  for (size_t k = negative ? 1 : 0; k < t.size() && IsDigit(t[k]); ++k) {
    v = v * 10 + (t[k] - '0');
    if (v > 100000) break;  // already beyond the range; stop before overflow
  }
  if (negative) v = -v;
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

std::string StrFloat(double value, int width, int decimals) {
  // Decimals are capped at 100 and width at 255; afterwards every '.' in the result becomes the
  // configured decimal separator.
  std::string s = zl::data::FormatFixedC(value, std::min(decimals, 100), std::min(width, 255));
  const char dec = Engine().DecimalSeparator;
  if (dec != '.')
    for (char& c : s)
      if (c == '.') c = dec;
  return s;
}

std::string StrInt(int64_t value, int width) {
  char buf[300];
  // Width is capped at 255, so the 300-byte buffer holds the padding plus any 64-bit number with
  // its sign; a wider number is not shortened.
  std::snprintf(buf, sizeof buf, "%*lld", std::min(width, 255), static_cast<long long>(value));
  return buf;
}

std::string PadRight(std::string_view text, int width) {
  std::string s(text);
  // Only pads, never truncates; a width below 1 returns the text unchanged.
  if (width >= 1 && static_cast<int>(s.size()) < width) s.append(width - s.size(), ' ');
  return s;
}

std::string UpperCase(std::string_view text) { return zl::os::UpperCase(text); }

std::string LTrim(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return std::string(text.substr(i));
}

std::string RTrim(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && IsBlank(text[n - 1])) --n;
  return std::string(text.substr(0, n));
}

std::string AllTrim(std::string_view text) { return LTrim(RTrim(text)); }

bool IsAlpha(std::string_view text) { return !text.empty() && zl::os::IsCharAlpha(text[0]); }

char CharUpper(char c) { return zl::os::CharUpper(c); }

char CharLower(char c) { return zl::os::CharLower(c); }

int Occurs(std::string_view part, std::string_view text) {
  // Counts non-overlapping matches: "aa" occurs twice in "aaaa".
  if (part.empty()) return 0;
  int count = 0;
  for (size_t i = text.find(part); i != std::string_view::npos;
       i = text.find(part, i + part.size()))
    ++count;
  return count;
}

int NthPos(int n, std::string_view part, std::string_view text) {
  // Gives the 1-based position of the n-th non-overlapping match, or 0 when there are fewer: n =
  // 2, "ab" in "xabab" finds 1 then 3, so 4.
  if (part.empty() || n < 1) return 0;
  for (size_t i = text.find(part); i != std::string_view::npos;
       i = text.find(part, i + part.size()))
    if (--n == 0) return static_cast<int>(i) + 1;
  return 0;
}

// A negative length gives an empty text.
std::string Replicate(char c, int length) { return std::string(length > 0 ? length : 0, c); }

std::string AnsiToOemStr(std::string_view text) { return zl::os::AnsiToOem(text); }

std::string OemToAnsiStr(std::string_view text) { return zl::os::OemToAnsi(text); }

TPathParts FSplit(std::string_view path) {
  TPathParts parts;
  // "C:\data\cust.dbf" splits into dir "C:\data\" (separator kept), name "cust" and ext ".dbf"
  // (dot kept); name and ext are each cut to 64 characters.
  size_t start = NameStart(path);
  parts.dir = std::string(path.substr(0, start));
  size_t dot = ExtensionStart(path);
  std::string_view name = path.substr(start, dot == std::string_view::npos ? dot : dot - start);
  parts.name = std::string(name.substr(0, 64));
  if (dot != std::string_view::npos) parts.ext = std::string(path.substr(dot, 64));
  return parts;
}

std::string StripExtension(std::string_view path) {
  size_t dot = ExtensionStart(path);
  return std::string(path.substr(0, dot));
}

std::string DefaultExtension(std::string_view path, std::string_view extension) {
  // `extension` is given without its dot; an existing extension, even a bare trailing dot, is
  // kept.
  if (ExtensionStart(path) != std::string_view::npos) return std::string(path);
  return std::string(path) + "." + std::string(extension);
}

std::string ForceExtension(std::string_view path, std::string_view extension) {
  // Only the last extension is replaced: "a.b.c" with "dbf" gives "a.b.dbf".
  return StripExtension(path) + "." + std::string(extension);
}

std::string ExpandPath(std::string_view path) { return zl::os::ExpandFileName(path); }

bool FileExists(std::string_view name) { return zl::os::FileExists(name); }

bool FileDateIsToday(std::string_view name) {
  int32_t age = zl::os::FileAge(name);
  // -1 means no age could be read, so the file does not count as today's; only year, month and day
  // are compared.
  if (age == -1) return false;
  const TFileDate file = UnpackFileDate(age);
  const TTodayDate today = GetTodayDate();
  return file.year == today.year && file.month == today.month && file.day == today.day;
}

int EraseFile(std::string_view name) {
  // A file that another handle holds cannot be opened exclusively: it stays.
  zl::os::File file;
  // An open error code is returned as it is and nothing is deleted; the handle is closed before
  // deleting because it would otherwise hold the file.
  int code = file.Open(name, zl::os::kModeReadExclusive);
  if (code != 0) return code;
  file.Close();
  return zl::os::DeleteFile(name);
}

void EraseFiles(std::string_view mask) {
  // A mask without wildcards erases one file and records its error.
  if (mask.find_first_of("*?") == std::string_view::npos) {
    int code = EraseFile(mask);
    if (code != 0) SetError(static_cast<uint16_t>(code), "Error erasing " + std::string(mask));
    return;
  }
  size_t start = NameStart(mask);
  std::string dir(mask.substr(0, start));
  std::string pattern(mask.substr(start));
  // The directory text is kept as a prefix, so each match has the mask's own directory form;
  // without one the current directory is listed.
  std::string listed = dir.empty() ? "." : zl::os::ResolveFileName(dir);
  std::vector<std::string> matches;
  std::error_code ec;
  // Matches are collected first and erased afterwards, so the directory is not changed while it is
  // listed. A listing error ends with no matches and no error recorded.
  for (const auto& entry : std::filesystem::directory_iterator(listed, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string file = entry.path().filename().string();
    // FNM_CASEFOLD makes "*.DBF" match "cust.dbf".
    if (fnmatch(pattern.c_str(), file.c_str(), FNM_CASEFOLD) == 0) matches.push_back(dir + file);
  }
  int stayed = 0;
  for (const std::string& file : matches) {
    int code = EraseFile(file);
    if (code != 0) {
      ++stayed;
      SetError(static_cast<uint16_t>(code), "Error erasing " + file);
    }
  }
  // Each failure is recorded, then one summary error gives their count.
  if (stayed > 0)
    SetError(kErrAccessDenied,
             "Could not erase " + std::to_string(stayed) + " files like " + std::string(mask));
}

int64_t DiskFreeKB(std::string_view path) {
  int64_t bytes = zl::os::DiskFreeBytes(path);
  if (bytes < 0) return -1;
  int64_t kb = bytes / 1024;
  // Capped at the int32 maximum of 2147483647 KB, so 3 TiB free (3221225472 KB) is reported as
  // that maximum.
  return kb > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : kb;
}

// Only drive 0 is answered, through the empty path; any other drive gives -1.
int64_t DiskFreeKBOfDrive(int drive) { return drive == 0 ? DiskFreeKB("") : -1; }

std::string UniqueFilename() {
  std::string name;
  int code = zl::os::CreateTempFile("TZP", &name);
  if (code != 0) {
    SetError(static_cast<uint16_t>(code), "Error requesting unique file name [UniqueFilename]");
    // On failure the error is recorded and the name is empty.
    return {};
  }
  return name;
}

void GetMem(std::unique_ptr<uint8_t[]>& block, size_t size) {
  // Any earlier block is released by the reassignment; the array form of make_unique zero-fills
  // the new bytes.
  block = std::make_unique<uint8_t[]>(size);
}

void FreeMem(std::unique_ptr<uint8_t[]>& block) {
  // An empty block only records an error.
  if (!block) {
    SetError(kErrInvalidBlock, "Attempt to free NIL pointer [FreeMem()]");
    return;
  }
  block.reset();
}

}  // namespace zl::storage
