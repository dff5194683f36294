#include "ugerelanguage.h"

#include <span>

#include "platform/data/conversions.h"
#include "platform/os/codepage.h"
#include "platform/os/path.h"
#include "textfile.h"

namespace zl::app {

namespace {

// Lines of the file before its first text line.
constexpr int kHeadingLines = 10;

// True when the text holds nothing but blanks and control characters.
bool BlankAfterTrim(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

// One extra text in the four languages (UTF-8 here).
struct TExtraRow {
  TExtraText Key;
  std::array<std::string_view, 4> Texts;
};

// The extra texts; each message that needs one adds its row.
constexpr std::span<const TExtraRow> kExtraRows{};

}  // namespace

bool Tgerelanguage::Load(const std::string& file_name) {
  FileName = file_name;
  loaded_ = false;
  text_count_ = 0;
  slots_.fill({});
  if (!zl::os::FileExists(file_name)) return false;
  try {
    TTextFile file;
    file.SetSeparator(';');
    file.SetFileName(file_name);
    for (int line = 1; !file.Eof(); ++line, file.Next()) {
      if (line == 1) {
        LanguageName = file.GetField(2);
      } else if (line == 2) {
        FontName = file.GetField(2);
      } else if (line == 3) {
        Charset = zl::data::StrToIntDef(file.GetField(2), 1);
      } else if (line > kHeadingLines) {
        const int n = line - kHeadingLines;
        if (n > kLanguageSlotCount) break;
        std::string text = file.GetField(2);
        if (BlankAfterTrim(text)) text = file.GetField(1);
        slots_[static_cast<std::size_t>(n)] = std::move(text);
        text_count_ = n;
      }
    }
    // A file without a single text line would blank the whole interface.
    loaded_ = text_count_ > 0;
  } catch (...) {
    // An unreadable or damaged file leaves the built-in texts in force.
    loaded_ = false;
  }
  return loaded_;
}

std::string Tgerelanguage::GetText(int n, int language) const {
  if (!loaded_) return BuiltInText(n, language);
  if (n < 1 || n > kLanguageSlotCount) return {};
  if (n > text_count_) return BuiltInText(n, language);
  return slots_[static_cast<std::size_t>(n)];
}

std::string GetExtraText(TExtraText key, int language, bool file_loaded) {
  if (file_loaded) language = kEnglish;
  if (language < kFrench || language > kSpanish) return {};
  for (const TExtraRow& row : kExtraRows) {
    if (row.Key == key)
      return zl::os::Utf8ToAnsi(row.Texts[static_cast<std::size_t>(language - 1)]);
  }
  return {};
}

}  // namespace zl::app
