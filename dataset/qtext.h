// Conversion of the engines' Windows-1252 text where it meets Qt.
#pragma once

#include <QString>
#include <string_view>

#include "platform/os/codepage.h"

namespace zl::dataset {

// Windows-1252 bytes -> QString.
inline QString AnsiToQString(std::string_view text) {
  return QString::fromStdString(zl::os::AnsiToUtf8(text));
}

}  // namespace zl::dataset
