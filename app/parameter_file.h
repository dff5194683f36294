// The parameter file "ZEBROLITH.PAR": the user's choices kept between runs
// (language, label format, printer) in one fixed-size record.
#pragma once

#include <cstdint>
#include <string>

namespace zl::app {

// The settings record: the file's record and, for the whole run, the
// application's settings in memory. Texts are Windows-1252.
struct TParameterRecord {
  std::string Tag = "ZLT";
  std::int32_t Language = 1;        // 1 French, 2 English, 3 Portuguese, 4 Spanish
  std::int32_t FormatPosition = 0;  // item of the sorted label-format list, -1 for none
  std::string PrinterName;          // at most 100 characters
};

// Reads the file into `record`; returns whether the file existed. A missing
// file sets the language to 1. A file that cannot be read as one record is
// deleted and `record` keeps what it held (the result is still true); so
// does a name that is not a regular file (a FIFO, a device), which is
// neither read nor deleted. A language outside 1-4 becomes 1; a printer
// name is at most 100 characters.
bool ReadParameterFile(const std::string& file_name, TParameterRecord& record);

// Writes the record (tag "ZLT", printer name cut to 100 characters) to a
// temporary file beside `file_name`, then puts it in the file's place, so
// that a failed write leaves the old file whole. Returns 0 or an error code
// of the file layer.
int WriteParameterFile(const std::string& file_name, const TParameterRecord& record);

// WriteParameterFile, showing "Il y a eu un problème" with the caption
// "Fichier non sauvegardé !!" (in the interface language) when it fails.
// True when the file was written.
bool SaveParameters(const std::string& file_name, const TParameterRecord& record);

}  // namespace zl::app
