// Text conversions of the engines' code pages.
//
// Text inside the engines is Windows-1252 ("ANSI") bytes; tables marked OEM
// hold code page 850. Characters that the target code page lacks become '?'.
// Bytes below 0x80 are the same in all of them and are never changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zl::os {

// One character Windows-1252 -> code page 850.
char AnsiToOemChar(char c);
// One character code page 850 -> Windows-1252.
char OemToAnsiChar(char c);
// Converts `length` bytes in place.
void AnsiToOemBuffer(char* text, size_t length);
void OemToAnsiBuffer(char* text, size_t length);
// Converts a whole text.
std::string AnsiToOem(std::string_view text);
std::string OemToAnsi(std::string_view text);

// Upper and lower case of one Windows-1252 character ('à' -> 'À', 'ÿ' -> 'Ÿ';
// 'ß' and 'µ' keep their form).
char CharUpper(char c);
char CharLower(char c);
// Upper and lower case of a text, byte by byte.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
void UpperCaseBuffer(char* text, size_t length);
void LowerCaseBuffer(char* text, size_t length);
// True when the Windows-1252 character is a letter (A-Z, a-z and the
// accented and other letters of the upper half).
bool IsCharAlpha(char c);

// Windows-1252 -> UTF-8 (the 5 unassigned bytes become U+0081 etc.).
std::string AnsiToUtf8(std::string_view text);
// UTF-8 -> Windows-1252; characters it lacks and malformed sequences become
// '?'.
std::string Utf8ToAnsi(std::string_view text);
// The Unicode code point of one Windows-1252 character.
char32_t AnsiToUnicode(char c);
// False for the five bytes Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F,
// 0x90, 0x9D): other programs reading a table refuse them.
bool IsAssignedAnsiChar(char c);

// a * b / c with a 64-bit intermediate, rounded half away from zero; -1 when
// c is 0 or the result does not fit in 32 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

}  // namespace zl::os
