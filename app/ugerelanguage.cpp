/*
 * Loads the language file into numbered text slots and answers text lookups, falling back on the
 * built-in table. It also holds a fixed table of extra texts in four languages. Load resets all
 * state, then reads the file through TTextFile with ';' as separator. It takes heading values from
 * the first three non-blank lines and texts from the eleventh onward. GetText uses the slots only
 * after a load that succeeded. GetExtraText finds a row by key and converts its UTF-8 text to the
 * ANSI code page.
 */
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
    // The byte is compared as unsigned, so Windows-1252 letters above 127 count as text, while
    // tabs and control bytes count as blank.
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
constexpr TExtraRow kExtraRowTable[] = {
    {TExtraText::kRestoreRefused,
     {"La sauvegarde n'a pas été chargée : les données sont inchangées.",
      "The backup was not loaded: the data are unchanged.",
      "A cópia de segurança não foi carregada: os dados não foram alterados.",
      "La copia de seguridad no se ha cargado: los datos no se han modificado."}},
    {TExtraText::kArchiveWithoutTable,
     {"La sauvegarde ne contient pas la table article.dbf.",
      "The backup does not hold the table article.dbf.",
      "A cópia de segurança não contém a tabela article.dbf.",
      "La copia de seguridad no contiene la tabla article.dbf."}},
    {TExtraText::kTableInUse,
     {"Les fiches sont ouvertes par un autre programme : rien n'a été modifié.",
      "The records are open in another program: nothing was changed.",
      "As fichas estão abertas noutro programa: nada foi alterado.",
      "Las fichas están abiertas en otro programa: no se ha modificado nada."}},
    {TExtraText::kEraseFailed,
     {"Les données n'ont pas pu être supprimées.", "The data could not be erased.",
      "Os dados não puderam ser apagados.", "Los datos no se han podido borrar."}},
    {TExtraText::kHelpFileMissing,
     {"Impossible d'ouvrir le fichier d'aide %s", "Cannot open the help file %s",
      "Não é possível abrir o ficheiro de ajuda %s", "No se puede abrir el archivo de ayuda %s"}},
};
constexpr std::span<const TExtraRow> kExtraRows{kExtraRowTable};

}  // namespace

bool Tgerelanguage::Load(const std::string& file_name) {
  FileName = file_name;
  loaded_ = false;
  text_count_ = 0;
  // The reset comes before the existence check, so a failed load leaves no texts of an earlier
  // file.
  slots_.fill({});
  if (!zl::os::FileExists(file_name)) return false;
  // An exception raised mid-file clears loaded_, but the heading values and slots read so far stay
  // set.
  try {
    TTextFile file;
    file.SetSeparator(';');
    file.SetFileName(file_name);
    // TTextFile skips blank lines, so `line` counts only non-blank lines; Next runs after each
    // pass, and Eof stays false until the last non-blank line is handled.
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
        // Slots are filled in order, so text_count_ is both the highest slot filled and the number
        // of texts.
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
  // Checked before text_count_, so 0 and numbers above 300 give an empty text even from a loaded
  // file.
  if (n < 1 || n > kLanguageSlotCount) return {};
  // A slot past the file's last text line falls back on the built-in row.
  if (n > text_count_) return BuiltInText(n, language);
  return slots_[static_cast<std::size_t>(n)];
}

std::string GetExtraText(TExtraText key, int language, bool file_loaded) {
  // A loaded file forces English, which always passes the language range check.
  if (file_loaded) language = kEnglish;
  if (language < kFrench || language > kSpanish) return {};
  for (const TExtraRow& row : kExtraRows) {
    if (row.Key == key)
      return zl::os::Utf8ToAnsi(row.Texts[static_cast<std::size_t>(language - 1)]);
  }
  // A key without a row in the table gives an empty text.
  return {};
}

}  // namespace zl::app
