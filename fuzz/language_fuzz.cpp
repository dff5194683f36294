// A language file (zebrolith.lg), read as the program reads it at start.
// The input is the file.
//
// The file is loaded (TLanguageFile::Load), its language named, and every
// text slot fetched in each language and shown. When it loads, the texts
// read are written into a language file again (each text as the second
// field between two separators, a blank one as the first field) and that
// file loaded.
// Checked: no text holds a line end; the file written from the texts loads
// and gives the same language name, font, character set and texts.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "interface_texts.h"
#include "text_file.h"

namespace {

using zl::app::TLanguageFile;
using zl::fuzz::Hex;

constexpr int kSlots = 300;

// A text that the file gives from the first field of its line: nothing
// in it above a blank.
bool Blank(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zl::fuzz::EmptyWorkDir();
  zl::fuzz::WriteFile("zebrolith.lg", std::string_view(reinterpret_cast<const char*>(data), size));
  TLanguageFile file;
  const bool loaded = file.Load("zebrolith.lg");
  (void)file.LanguageNumber();
  for (int language = 1; language <= 4; ++language) {
    for (int n = 0; n <= kSlots + 1; ++n) {
      const std::string text = file.GetText(n, language);
      ZL_FUZZ_CHECK(text.find('\n') == std::string::npos,
                    "text " + std::to_string(n) + ": " + Hex(text));
      (void)zl::app::ShownText(text);
    }
  }
  if (!loaded) return 0;

  // The texts written again as a language file. A field of a heading line
  // or a text may end with a CR: the separator after it keeps it from being
  // taken as part of the line end.
  std::string again = ";" + file.LanguageName + ";\n;" + file.FontName + ";\n;" +
                      std::to_string(file.Charset) + ";\n";
  for (int i = 0; i < 7; ++i) again += "ignored;line\n";
  // Slots past the file's last text give the built-in texts (in language 2
  // here), which are written too, up to the first that a line cannot hold
  // (a built-in text may hold the separator); the file's own texts never
  // hold it, being fields.
  int slots = 0;
  for (int n = 1; n <= kSlots; ++n) {
    const std::string text = file.GetText(n, 2);
    if (text.find_first_of(";\n") != std::string::npos) break;
    if (text.size() + 2 > zl::app::kLongestTextLine) return 0;
    again += Blank(text) ? text + ";\n" : ";" + text + ";\n";
    slots = n;
  }
  if (slots == 0 || again.size() > (1u << 20)) return 0;
  zl::fuzz::WriteFile("again.lg", again);
  TLanguageFile reread;
  ZL_FUZZ_CHECK(reread.Load("again.lg"), "the texts written again do not load");
  ZL_FUZZ_CHECK(reread.LanguageName == file.LanguageName,
                Hex(file.LanguageName) + " read again as " + Hex(reread.LanguageName));
  ZL_FUZZ_CHECK(reread.FontName == file.FontName,
                Hex(file.FontName) + " read again as " + Hex(reread.FontName));
  ZL_FUZZ_CHECK(reread.Charset == file.Charset, "character set read again otherwise");
  for (int n = 1; n <= slots; ++n) {
    ZL_FUZZ_CHECK(reread.GetText(n, 2) == file.GetText(n, 2),
                  "text " + std::to_string(n) + " " + Hex(file.GetText(n, 2)) + " read again as " +
                      Hex(reread.GetText(n, 2)));
  }
  return 0;
}
