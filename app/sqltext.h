// Text that goes into SQL statements: string literals of the query
// component's dialect, and the conversion between Qt's text and the
// engines' Windows-1252 bytes.
#pragma once

#include <QString>
#include <string>

namespace zl::app {

// `cp1252_text` as a double-quoted SQL string literal, each '"' inside
// doubled (the lexer reads a doubled quote back as one), so that any typed
// text stays one literal and is stored as typed. Nothing else is escaped:
// '%' and '_' keep their meaning in a LIKE pattern.
std::string SqlString(const std::string& cp1252_text);

// Qt text -> Windows-1252 bytes. A character the code page lacks becomes
// '?'; `lossless` (when given) says whether every character had its byte.
std::string ToWindows1252(const QString& text, bool* lossless = nullptr);
// Windows-1252 bytes -> Qt text.
QString FromWindows1252(const std::string& text);

}  // namespace zl::app
