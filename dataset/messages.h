// The texts the table dataset and the table component show or raise
// (Windows-1252 bytes), and the class library's own dataset messages that
// they raise as the library does.
#pragma once

#include "platform/data/dataset_messages.h"
#include "platform/data/messages.h"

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

// The class library's messages that the table raises as the library does,
// and its placeholder filling.
using zl::data::dsmsg::kFieldReadOnly;
using zl::data::dsmsg::kKeyCountMismatch;
using zl::data::dsmsg::kNotEditing;
using zl::data::dsmsg::kRecordNotFound;
using zl::data::msg::Fill;

}  // namespace zl::dataset::msg
