// Interface texts: the built-in table of 136 numbered texts in French,
// English, Portuguese and Spanish, the language file "zebrolith.lg" that
// replaces them (Tgerelanguage), and the texts outside the numbered rows.
// Every text is Windows-1252.
#pragma once

#include <array>
#include <string>

namespace zl::app {

// Language numbers.
inline constexpr int kFrench = 1;
inline constexpr int kEnglish = 2;
inline constexpr int kPortuguese = 3;
inline constexpr int kSpanish = 4;

// Rows of the built-in table and text slots of a language file.
inline constexpr int kBuiltInTextCount = 136;
inline constexpr int kLanguageSlotCount = 300;

// Row n of the built-in table in a language; empty for a language outside
// 1-4, a number outside 1-136 and a row that no part of the program uses.
std::string BuiltInText(int n, int language);

// The language file: three heading lines (language name, font name,
// character set, each as the second ';'-separated field), seven ignored
// lines, then one text per line (its second field, or the first when the
// second is blank). Blank lines do not count.
class Tgerelanguage {
 public:
  std::string FileName;
  std::string LanguageName;
  std::string FontName;
  // Character set of the font (1 when the file's line is not a number);
  // kept for the file's sake: fonts on this system choose glyphs by
  // Unicode.
  int Charset = 0;

  // Reads the file. Loaded when it exists, reads without error and holds at
  // least one text line; otherwise the built-in texts stay in force (the
  // font name and character set read so far are still used). Lines past
  // the last slot are ignored.
  bool Load(const std::string& file_name);
  bool Loaded() const { return loaded_; }

  // Text n: from the file when loaded (slots 1-300; a slot past the file's
  // last text line takes the built-in text of `language`), else the built-in
  // row in `language`.
  std::string GetText(int n, int language) const;

 private:
  std::array<std::string, kLanguageSlotCount + 1> slots_{};
  int text_count_ = 0;
  bool loaded_ = false;
};

// Texts outside the numbered rows, one per message that the program shows
// beyond the built-in table. Each has a row in the four languages.
enum class TExtraText : int {
  // A restore that left the data directory as it was.
  kRestoreRefused,
  // Added to kRestoreRefused: the archive holds no article.dbf.
  kArchiveWithoutTable,
  // Another program holds the table, so it is neither replaced nor deleted.
  kTableInUse,
  // The reset could not delete the table files.
  kEraseFailed,
  // The help file cannot be shown; %s is its name.
  kHelpFileMissing,

  // Print run
  // Neither the chosen printer nor a default printer exists.
  kNoPrinter,
  // Title of the dialog that asks for the PDF file's name.
  kPdfFileTitle,
  // The question whether the newer report file replaces the built-in
  // layouts; %s is the file's name.
  kReportFileNewer,
  // Added to the message on a report file that cannot be used.
  kBuiltInLayoutsUsed,
  // Heads the list of the records whose bar code was not printed.
  kLabelsSkipped,
  // Why a bar code was not printed, one per EanFault.
  kEanEmpty,
  kEanNotDigits,
  kEanWrongLength,
  kEanWrongCheckDigit,
  // Ends a list cut short; %d is the number of lines left out.
  kMoreSkipped,

  // Record commands
  // Another copy of the program kept the record numbers locked for too long.
  kRecordNumbersBusy,

  // CSV import. %1, %2, %3 stand for the values given with the text.
  // Why a line is refused.
  kImportLineTooLong,
  kImportControlCharacter,
  kImportBadUtf8,
  kImportNotWindows1252,
  kImportOpenQuote,
  kImportBarcodeTooLong,
  kImportQuantityOutOfRange,
  // %1: the failure's message.
  kImportInsertFailed,
  // Warnings on an imported line. %1: the record field's name.
  kImportTextCut,
  // %1: the field number, %2: the record field's name.
  kImportFieldMissing,
  kImportInvalidEan,
  // The report: the counts of lines imported, refused and warned; a remark
  // with the line number, the reason and the line's start.
  kImportCounts,
  kImportRefusedLine,
  kImportWarnedLine,
  // Heads the remarks of a file whose lines were read in both encodings.
  // %1, %2: the lines read as UTF-8 and the first of them; %3, %4: the same
  // for Windows-1252.
  kImportMixedEncodings,
};

// The extra text in a language: English when a language file is loaded (the
// file has no row for it); empty for a language outside 1-4.
std::string GetExtraText(TExtraText key, int language, bool file_loaded);

}  // namespace zl::app
