#include "sqltext.h"

#include "platform/os/codepage.h"
#include "qtext.h"

namespace zl::app {

std::string SqlString(const std::string& cp1252_text) {
  std::string literal;
  literal.reserve(cp1252_text.size() + 2);
  literal += '"';
  for (char c : cp1252_text) {
    if (c == '"') literal += '"';
    literal += c;
  }
  literal += '"';
  return literal;
}

std::string ToWindows1252(const QString& text, bool* lossless) {
  const std::string utf8 = text.toStdString();
  std::string ansi = zl::os::Utf8ToAnsi(utf8);
  // A character without a byte came out as '?', which does not convert
  // back to itself.
  if (lossless != nullptr) *lossless = zl::os::AnsiToUtf8(ansi) == utf8;
  return ansi;
}

QString FromWindows1252(const std::string& text) { return zl::dataset::AnsiToQString(text); }

}  // namespace zl::app
