// Interface texts: the built-in table of 136 numbered texts in French,
// English, Portuguese and Spanish, the language file "zebrolith.lg" that
// replaces them (TLanguageFile), and the texts outside the numbered rows.
// Every text is Windows-1252.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zl::app {

// Language numbers.
inline constexpr int kFrench = 1;
inline constexpr int kEnglish = 2;
inline constexpr int kPortuguese = 3;
inline constexpr int kSpanish = 4;

// Rows of the built-in table and text slots of a language file.
inline constexpr int kBuiltInTextCount = 136;
inline constexpr int kLanguageSlotCount = 300;

// Numbers of the interface texts that the program shows, by what they say
// or where they show. The numbers are the language file's slots: they never
// change.
// Main window: tool bar, pages and record page.
inline constexpr int kTextRestoreButtonHint = 1;
inline constexpr int kTextBackupButtonHint = 2;
inline constexpr int kTextAboutButton = 4;
inline constexpr int kTextAboutButtonHint = 5;
inline constexpr int kTextHelpButton = 6;
inline constexpr int kTextHelpButtonHint = 7;
inline constexpr int kTextRecordsPage = 8;
inline constexpr int kTextPrintPage = 9;
inline constexpr int kTextParametersPage = 10;
inline constexpr int kTextCriteriaGroup = 11;
// "Barcode": the criterion's label, and the field's name in the import.
inline constexpr int kTextBarcode = 12;
inline constexpr int kTextText1Criterion = 13;
inline constexpr int kTextText2Criterion = 14;
inline constexpr int kTextFlagGroup = 15;
inline constexpr int kTextFlagged = 115;
inline constexpr int kTextUnflagged = 116;
inline constexpr int kTextAnyFlag = 117;
inline constexpr int kTextRefreshButtonHint = 22;
// The record commands: buttons and menu items, with the buttons' hints.
inline constexpr int kTextAddCommand = 16;
inline constexpr int kTextAddCommandHint = 17;
inline constexpr int kTextViewEditCommand = 18;
inline constexpr int kTextViewEditCommandHint = 19;
inline constexpr int kTextImportCommand = 20;
inline constexpr int kTextImportCommandHint = 21;
inline constexpr int kTextDeleteCommand = 118;
inline constexpr int kTextDeleteCommandHint = 119;
inline constexpr int kTextToggleFlagCommand = 120;
// The grid's column titles beside kTextText1 and kTextText2.
inline constexpr int kTextBarcodeTitle = 45;
inline constexpr int kTextQuantityTitle = 122;
inline constexpr int kTextFlagTitle = 121;
// Print page.
inline constexpr int kTextPrintSettingsGroup = 23;
inline constexpr int kTextLabelFormat = 24;
inline constexpr int kTextPrintText1 = 25;
inline constexpr int kTextPrintText2 = 26;
inline constexpr int kTextPrintedRecordsGroup = 27;
inline constexpr int kTextPrintAll = 28;
inline constexpr int kTextPrintListed = 29;
inline constexpr int kTextPrintRunGroup = 30;
inline constexpr int kTextPrintButton = 31;
inline constexpr int kTextPrinterGroup = 136;
// The label formats' descriptions: the word "labels"; formats 5 to 12 are
// described by the texts from kTextFormat5Description on, in order.
inline constexpr int kTextLabelsWord = 123;
inline constexpr int kTextFormat5Description = 124;
inline constexpr int kTextFormat13Description = 134;
inline constexpr int kTextFormat14Description = 135;
// Parameters page, the quit button.
inline constexpr int kTextOperationsPage = 33;
inline constexpr int kTextApplyLanguageButton = 34;
inline constexpr int kTextExceptionalGroup = 35;
inline constexpr int kTextEraseAllButton = 36;
inline constexpr int kTextQuitButtonHint = 32;
// Questions, their captions and other messages.
inline constexpr int kTextEraseQuestion = 37;
inline constexpr int kTextConfirmCaption = 38;
inline constexpr int kTextSureQuestion = 39;
inline constexpr int kTextConfirmAgainCaption = 40;
inline constexpr int kTextOperationCancelled = 41;
inline constexpr int kTextDeleteQuestion = 44;
inline constexpr int kTextNotPossibleCaption = 52;
inline constexpr int kTextEntryRefused = 53;
// The file dialogs' titles of the restore and the backup.
inline constexpr int kTextRestoreTitle = 42;
inline constexpr int kTextBackupTitle = 43;
// Record editor: its title and labels (the texts and the quantity's also
// name those fields in the grid and the import), and its buttons' hints;
// kTextCancelEditing is also the question before leaving without saving.
inline constexpr int kTextEditorTitle = 82;
inline constexpr int kTextText1 = 46;
inline constexpr int kTextText2 = 47;
inline constexpr int kTextQuantity = 48;
inline constexpr int kTextFlag = 49;
inline constexpr int kTextConfirmEditing = 50;
inline constexpr int kTextCancelEditing = 51;
// CSV import wizard.
inline constexpr int kTextImportTitle = 111;
inline constexpr int kTextImportFileGroup = 91;
inline constexpr int kTextSeparator = 92;
inline constexpr int kTextHeaderLines = 93;
inline constexpr int kTextFieldsNote = 94;
inline constexpr int kTextCsvFile = 95;
inline constexpr int kTextBrowseButton = 96;
inline constexpr int kTextPreviousButton = 97;
inline constexpr int kTextNextButton = 98;
inline constexpr int kTextImportButton = 99;
inline constexpr int kTextImportFieldsGroup = 100;
inline constexpr int kTextNoFileSelected = 101;
// Before a number: the preview's column titles, the file fields to map.
inline constexpr int kTextPreviewColumn = 112;
inline constexpr int kTextFileField = 113;
inline constexpr int kTextNoField = 114;

// Row n of the built-in table in a language; empty for a language outside
// 1-4, a number outside 1-136 and a row that no part of the program uses.
std::string BuiltInText(int n, int language);

// The language file: three heading lines (language name, font name,
// character set, each as the second ';'-separated field), seven ignored
// lines, then one text per line (its second field, or the first when the
// second is blank). Blank lines do not count.
class TLanguageFile {
 public:
  std::string FileName;
  std::string LanguageName;
  std::string FontName;
  // Character set of the font (1 when the file's line is not a number);
  // kept for the file's sake: fonts on this system choose glyphs by
  // Unicode.
  int Charset = 0;

  // Reads the file. Loaded when it is a regular file of at most 1 MiB,
  // reads without error, has no line longer than kLongestTextLine and holds
  // at least one text line; otherwise the built-in texts stay in force (the
  // font name and character set read so far are still used). A FIFO or a
  // device is not read at all. Lines past the last slot are ignored.
  bool Load(const std::string& file_name);
  bool Loaded() const { return loaded_; }
  // The number (1-4) of the language the file's name line names: the
  // number itself, or the language's name in one of the four languages,
  // with or without its accents, in any case; 0 for any other name.
  int LanguageNumber() const;

  // Text n: from the file when loaded (slots 1-300; a slot past the file's
  // last text line takes the built-in text of `language`), else the built-in
  // row in `language`.
  std::string GetText(int n, int language) const;

 private:
  std::array<std::string, kLanguageSlotCount + 1> slots_{};
  int text_count_ = 0;
  bool loaded_ = false;
};

// A text as the user reads it: in the stored texts (the built-in table and
// the language file alike) a doubled apostrophe stands for one.
std::string ShownText(std::string_view stored);

// Texts outside the numbered rows, one per message that the program shows
// beyond the built-in table. Each has a row in the four languages.
enum class TExtraText : int {
  // Forms: captions that were fixed in the forms.
  // The record editor's button that turns viewing into changing.
  kEditorModify,
  // The record editor's button that leaves it.
  kEditorBack,
  // The word before the about box's version number.
  kAboutVersion,
  // The import's file dialog: its title and its filter.
  kCsvOpenTitle,
  kCsvFileFilter,
  // The parameter file could not be written at the close: the text and the
  // caption of the message.
  kParametersProblem,
  kParametersNotSaved,
  // The kinds of file that Qt's file dialogs show, which the system's Qt
  // translations leave in English: a folder, a file, a file of a kind (%1:
  // its suffix) and a drive. English is Qt's own text.
  kFileTypeFolder,
  kFileTypeFile,
  kFileTypeSuffix,
  kFileTypeDrive,

  // A restore that left the data directory as it was.
  kRestoreRefused,
  // A restore whose swap could be neither finished nor undone: the new
  // files stand beside some old ones; %s is the folder that keeps the
  // replaced files, which the next start settles.
  kRestoreStuck,
  // Added to kRestoreRefused: the archive holds no article.dbf.
  kArchiveWithoutTable,
  // Another program holds the table, so it is neither replaced nor deleted.
  kTableInUse,
  // The reset could not delete the table files.
  kEraseFailed,
  // The help file cannot be shown; %s is its name.
  kHelpFileMissing,
  // A backup that finished: %d is the number of files saved, %s the
  // archive files written, one a line.
  kBackupDone,
  // A backup that did not finish; what it had written was removed.
  kBackupFailed,
  // The box that asks for the disk of a volume on removable media; %s is
  // the volume file.
  kInsertVolumeDisk,
  // Added to kRestoreRefused: a volume file of the archive is missing; %s
  // is its name.
  kVolumeMissing,
  // Added to kRestoreRefused: the archive holds a file name twice; %s is
  // the name.
  kArchiveFileTwice,
  // Added to kRestoreRefused: the restored table cannot be opened or read;
  // %s says why.
  kRestoredTableUnreadable,
  // Added to kRestoreRefused: the restored table has other fields than the
  // program's; %s lists the fields it has.
  kRestoredTableFields,
  // Added to kRestoreRefused: the restored index does not match its table;
  // %s says how.
  kRestoredIndexMismatch,
  // A restore stopped during its swap of the files, settled when the data
  // are opened again: completed, undone, or left with the replaced files
  // kept in the folder %s.
  kInterruptedRestoreFinished,
  kInterruptedRestoreUndone,
  kInterruptedRestoreKept,
  // What made the archive component fail, one per error code of its run;
  // %1 is the file it concerns. The first two say it of any file.
  kFileUnreadable,
  kFileUnwritable,
  kArchiveUnreadable,
  kArchiveUnwritable,
  kArchiveInvalidType,
  kArchiveCompressionError,
  kArchiveFileListFailed,
  // The details of kRestoredIndexMismatch and kRestoredTableUnreadable: no
  // index; its tags, %1 listing them; its tree damaged; %1 keys for %2
  // records; record %1 keyed twice; record %1 under another key; %1 of %2
  // records listed; record %1 unreadable, %2 saying why.
  kRestoredNoIndex,
  kRestoredIndexTags,
  kRestoredIndexTreeDamaged,
  kRestoredIndexKeyCount,
  kRestoredRecordKeyedTwice,
  kRestoredRecordOtherKey,
  kRestoredRecordsListed,
  kRestoredRecordUnreadable,

  // Why an operation failed, below the message that says which.
  // A failure of the system: %1 what it is (one of the texts after this
  // one), %2 the file layer's code.
  kSystemReason,
  kSystemFileNotFound,
  kSystemPathNotFound,
  kSystemTooManyFiles,
  kSystemAccessDenied,
  kSystemWriteProtected,
  kSystemDeviceFault,
  kSystemFileInUse,
  kSystemFileLocked,
  kSystemFileExists,
  kSystemDiskFull,
  kSystemOtherFailure,
  // A failure that the storage engine recorded; %1 is its error code.
  kEngineError,

  // Print run
  // Neither the chosen printer nor a default printer exists.
  kNoPrinter,
  // The PDF printer's name in the printer list, and the title of the dialog
  // that asks for the PDF file's name.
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
  // The next record number does not fit the table's number field; %1: the
  // highest number the field holds.
  kRecordNumbersUsedUp,
  // A change or deletion found no record to act on: it is gone from the
  // table.
  kRecordGone,
  // A typed text (of the editor or a criterion) that the table cannot hold
  // as typed. %1: the zone's name, as its label shows it; %2: text 53.
  kEntryRefusedInZone,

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
  // The line holds UTF-8 letters beside bytes that are not UTF-8: it was
  // read as Windows-1252.
  kImportLineMixesEncodings,
  // The report: the counts of lines imported, refused and warned; a remark
  // with the line number, the reason and the line's start.
  kImportCounts,
  kImportRefusedLine,
  kImportWarnedLine,
  // The import ended before the end of the file. %1: the line it stopped
  // at, %2: why.
  kImportStopped,
  // Heads the remarks of a file whose lines were read in both encodings.
  // %1, %2: the lines read as UTF-8 and the first of them; %3, %4: the same
  // for Windows-1252.
  kImportMixedEncodings,
};

// The extra text in a language; empty for a language outside 1-4.
std::string GetExtraText(TExtraText key, int language);

// The text with %1, %2, ... replaced by the values in order (values are
// not searched again).
std::string FormatText(std::string_view text, std::initializer_list<std::string> values);

}  // namespace zl::app
