// The texts the table dataset and the table component show or raise
// (Windows-1252 bytes), and the class library's own dataset messages that
// they raise as the library does.
#pragma once

#include <string>
#include <string_view>

namespace zl::dataset::msg {

// Prefix of every failing primitive's exception.
inline constexpr char kDatasetError[] = "Dataset error: ";
inline constexpr char kMissingFileName[] = "Missing DbfFilename property";
// Context of the error of a primitive reached without a work area.
inline constexpr char kNotOpen[] = "Database is not open";
inline constexpr char kMustBeActive[] = "DataSet must be active. ";
inline constexpr char kFieldsUndefined[] = ".DbfFields undefined. Set Active to TRUE";
// Stored instead of an unconvertible date (eight blanks before, seven after).
inline constexpr char kInvalidDate[] = "        Invalid date       ";
inline constexpr char kNoFieldList[] = "DbfFieldList is Nil trying to create a database";
inline constexpr char kEmptyFieldList[] = "FieldList.Count is <= 0 trying to create a database";
inline constexpr char kInvalidFieldDefinition[] =
    "Invalid field definition for %s: %s,%s,%d,%d. Will use corrected definition: %s,%s,%d,%d";
inline constexpr char kCouldNotCreate[] = "Could not create \"%s\"";
inline constexpr char kLockFailed[] = "Lock failed [%s]";
// Caption of the warning box.
inline constexpr char kWarningCaption[] = "Warning";
inline constexpr char kIndexing[] = "Indexing ";

// The class library's messages.
inline constexpr char kNotEditing[] =
    "L'ensemble de donn\xE9"
    "es n'est pas en mode Edition ou Insertion";
inline constexpr char kFieldReadOnly[] = "Impossible de modifier le champ '%s'";
inline constexpr char kRecordNotFound[] = "Enregistrement non trouv\xE9";
inline constexpr char kKeyCountMismatch[] =
    "Le nombre de valeurs ne correspond pas au nombre de champs";

// Replaces each %s or %d of a format, in order, by the next argument.
inline std::string Format(std::string_view format, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() &&
        (format[i + 1] == 's' || format[i + 1] == 'd') && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}
inline std::string Format(std::string_view format, const std::string& arg) {
  return Format(format, {arg});
}

}  // namespace zl::dataset::msg
