// UTF-8 helpers shared by the code-page and path units (internal).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zl::os::internal {

// Decodes one UTF-8 sequence at text[*pos]; advances *pos and returns the
// code point, or returns U+FFFF and advances by one byte when the sequence is
// malformed (overlong forms, surrogates and values above U+10FFFF included).
char32_t DecodeUtf8(std::string_view text, size_t* pos);
// True when the whole text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string* out, char32_t cp);
// Code points of a name: UTF-8 when valid, else Windows-1252 bytes.
std::vector<char32_t> NameCodePoints(std::string_view name);
// Folds a code point to lower case for comparing file names (ASCII,
// Latin-1 and the few Windows-1252 letters above U+00FF).
char32_t FoldCase(char32_t cp);

}  // namespace zl::os::internal
