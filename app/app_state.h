// Process-wide state of the main window unit, the data directory that every
// file of the application lives in, and the interface texts in force.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/table_component.h"
#include "interface_texts.h"
#include "parameter_file.h"

namespace zl::app {

class TQtLanguage;

// The application's files, named inside the data directory.
inline constexpr std::string_view kTableFile = "article.dbf";
inline constexpr std::string_view kIndexFile = "article.mdx";
inline constexpr std::string_view kReportFile = "docimp.rav";
inline constexpr std::string_view kParameterFile = "ZEBROLITH.PAR";
inline constexpr std::string_view kLanguageFile = "zebrolith.lg";
inline constexpr std::string_view kHelpFile = "zbq.chm";

// The application title, also the caption of the exception message box.
inline constexpr std::string_view kApplicationTitle = "Zebrolith";

// State of the main window unit.
struct TAppState {
  // The program file's directory; empty means the running program's own.
  // Tests set it.
  std::string ProgramDirectory;
  // The user's data directory; empty means the platform's
  // (~/.local/share/Zebrolith). Tests set it.
  std::string UserDataDirectory;
  // The installed printers (UTF-8); unset means the system's list. Tests
  // set it.
  std::optional<std::vector<std::string>> Printers;
  // The default printer (UTF-8, empty for none); unset means the system's.
  // Tests set it.
  std::optional<std::string> DefaultPrinter;

  // The data directory, with its trailing '/'; set on first show.
  std::string DataDir;
  // Set on creation, cleared by the first activation.
  bool FirstActivation = true;
  // Sort order of the record list: column 0..5 and direction.
  int SortColumn = 0;
  bool SortDescending = false;
  // The language object; made on creation of the main window, freed on
  // its close.
  std::unique_ptr<TLanguageFile> Language;
  // Qt's own texts in the interface language; set when the texts are
  // applied.
  std::unique_ptr<TQtLanguage> QtLanguage;
  // The settings record of the parameter file.
  TParameterRecord Settings;
  // Tests: when set, called before each rename of a restore's swap and of
  // its undoing with its number (from 0); a code other than 0 fails that
  // rename.
  std::function<int(int)> SwapRenameHook;
};

// The one state object of the unit.
TAppState& AppState();
// Restores the start-up values (tests).
void ResetAppState();

// The data directory, ending in '/': the program file's directory when it
// already holds the table (an installation that keeps its data beside the
// program), else the user's data directory (~/.local/share/Zebrolith),
// created when missing. So a program started from a build folder never
// keeps the user's records in it.
std::string DataDirectory();

// A file of the data directory `dir` (DataDir when omitted, DataDirectory()
// while DataDir is not set), resolved ignoring case.
std::string DataFile(const std::string& dir, std::string_view name);
std::string DataFile(std::string_view name);

// The settings of the article table on a table component: its fields, its
// index on cb, ANSI text, deleted records hidden, shared, created with its
// index when missing.
void SetUpArticleTable(zl::dataset::TDbfTable& table);
// The width of the article table's texts (lib1, lib2), and the quantities
// its numeric field of 3 digits can hold, or a sign and two.
inline constexpr int kArticleTextWidth = 100;
inline constexpr int kLowestQuantity = -99;
inline constexpr int kHighestQuantity = 999;

// The installed printers, in the platform's order.
std::vector<std::string> InstalledPrinters();
// The default printer's name; empty when there is none.
std::string DefaultPrinter();

// The language the interface speaks: the one the loaded language file
// names (English when it names none of the four), else the one chosen.
int TextLanguage();

// Text n in the current language as the user reads it (ShownText): the
// language file's when loaded, else the built-in row. A row past the file's
// last text is built in, in the language the file names, else the one
// chosen.
std::string GetText(int n);
// An extra text in TextLanguage().
std::string GetExtraText(TExtraText key);
// The extra text `key` with its "%s" replaced by `value` (and its "%d" by
// `count`).
std::string FillExtraText(TExtraText key, const std::string& value, int count = 0);

// Puts Qt's own texts in `language` (TQtLanguage), replacing those of an
// earlier language. False when the system has no Qt translation of it.
bool InstallQtTranslation(int language);

}  // namespace zl::app
