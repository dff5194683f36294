// Storage engine utilities: number texts, text helpers, file and path
// helpers and memory wrappers shared by the engine's units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zl::storage {

// ---- Numbers ----

// Makes a number text typed with the engine's separators parseable: drops
// "$", blanks, "+" and thousands separators, turns the decimal separator into
// "." and cuts the text at the first character that cannot belong to it.
void NormalizeNumber(std::string& text);
// A 16-bit integer from a text (clamped to -32768..32767; 0 when empty).
int16_t ValInt(std::string_view text);
// Right-aligned number texts; StrFloat writes DecimalSeparator.
std::string StrFloat(double value, int width, int decimals);
std::string StrInt(int64_t value, int width);
// The text left-aligned in `width` characters (longer texts are kept).
std::string PadRight(std::string_view text, int width);

// ---- Texts (Windows-1252) ----

std::string UpperCase(std::string_view text);
// Trimming; every character up to the blank counts as a blank.
std::string AllTrim(std::string_view text);
std::string LTrim(std::string_view text);
std::string RTrim(std::string_view text);
// True when the first character is a letter.
bool IsAlpha(std::string_view text);
char CharUpper(char c);
char CharLower(char c);
// Occurrences of `part` in `text` (not overlapping).
int Occurs(std::string_view part, std::string_view text);
// 1-based position of the n-th occurrence of `part` in `text`, 0 when none.
int NthPos(int n, std::string_view part, std::string_view text);
std::string Replicate(char c, int length);
std::string AnsiToOemStr(std::string_view text);
std::string OemToAnsiStr(std::string_view text);

// ---- Files and paths ('\' and '/' both separate directories) ----

// The parts of a path: directory (with its trailing separator when not
// empty), name without extension, extension with its ".".
struct TPathParts {
  std::string dir;
  std::string name;
  std::string ext;
};
TPathParts FSplit(std::string_view path);
std::string StripExtension(std::string_view path);
// Adds "." + extension when the name has none.
std::string DefaultExtension(std::string_view path, std::string_view extension);
// Replaces the extension (or adds it).
std::string ForceExtension(std::string_view path, std::string_view extension);
// The full path of a name.
std::string ExpandPath(std::string_view path);
bool FileExists(std::string_view name);
// True when the file exists and was last written today.
bool FileDateIsToday(std::string_view name);
// Erases a file that no one holds open; returns 0 or a platform code.
int EraseFile(std::string_view name);
// Erases one file or every file matching a mask with "*" and "?"; records
// each failure and, when files stayed, error 5.
void EraseFiles(std::string_view mask);
// Free space for the caller in kilobytes (at most 2147483647; -1 when the
// query fails); an empty path means the current directory.
int64_t DiskFreeKB(std::string_view path);
// The same for drive n (0 = current; this platform has no drive letters, so
// other drives give -1).
int64_t DiskFreeKBOfDrive(int drive);
// A new empty temporary file ("TZP" prefix); its name, or empty with the
// error recorded.
std::string UniqueFilename();

// ---- Memory ----

// Allocates `size` zeroed bytes.
void GetMem(std::unique_ptr<uint8_t[]>& block, size_t size);
// Frees a block; freeing an empty pointer records error 9.
void FreeMem(std::unique_ptr<uint8_t[]>& block);

}  // namespace zl::storage
