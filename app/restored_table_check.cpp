#include "restored_table_check.h"

#include <exception>
#include <initializer_list>
#include <vector>

#include "app_state.h"
#include "failure_reasons.h"
#include "platform/data/strings.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/index.h"
#include "storage/mdx_file.h"
#include "storage/work_areas.h"

namespace zl::app {

namespace {

namespace st = zl::storage;

// A detail of a reason: an extra text with its values.
std::string Detail(TExtraText key, std::initializer_list<std::string> values = {}) {
  return FormatText(GetExtraText(key), values);
}

// The fields of the current work area's table, as "NAME T length decimals"
// joined by ", ".
std::string TableFields() {
  std::string fields;
  for (int n = 1; n <= st::FieldCount(); ++n) {
    if (n > 1) fields += ", ";
    fields += st::UpperCase(st::AllTrim(st::Field(n))) + " " + st::FieldType(n) + " " +
              std::to_string(st::FieldLen(n)) + " " + std::to_string(st::FieldDec(n));
  }
  return fields;
}

// The program's fields of the article table in the same form.
std::string ProgramFields() {
  zl::dataset::TDbfTable table;
  SetUpArticleTable(table);
  std::string fields;
  for (const std::string& line : table.DbfFields().Items()) {
    // "name, T, length, decimals"
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= line.size()) {
      const std::size_t comma = std::min(line.find(',', start), line.size());
      parts.push_back(st::AllTrim(line.substr(start, comma - start)));
      start = comma + 1;
    }
    if (!fields.empty()) fields += ", ";
    fields += st::UpperCase(parts.at(0)) + " " + st::UpperCase(parts.at(1)) + " " + parts.at(2) +
              " " + parts.at(3);
  }
  return fields;
}

// The index's tag listing against the program's index list; empty when
// they agree.
std::string TagListProblem(const zl::dataset::TDbfTable& table) {
  zl::data::TStringList stored;
  st::GetMdxTagNames(stored, st::ForceExtension(table.DbfFileName(), "MDX"));
  zl::dataset::TDbfTable program;
  SetUpArticleTable(program);
  const zl::data::TStringList& wanted = program.IndexList();
  bool same = stored.Count() == wanted.Count();
  for (int i = 0; same && i < stored.Count(); ++i) {
    same = st::UpperCase(stored[i]) == st::UpperCase(wanted[i]);
  }
  if (same) return {};
  std::string tags;
  for (int i = 0; i < stored.Count(); i += 2) {
    if (!tags.empty()) tags += "; ";
    tags += stored[i];
  }
  return Detail(TExtraText::kRestoredIndexTags, {tags});
}

// Checks the controlling tag of the current work area against the table:
// a sound tree holding, for every record, its key once. Empty when it does.
std::string TagProblem(int32_t records) {
  st::TIndexArea* area = st::CurrentIndexArea();
  if (!st::IndexActive() || area == nullptr || area->Tags[1] == nullptr) {
    return Detail(TExtraText::kRestoredNoIndex);
  }
  st::TIndexTag& tag = *area->Tags[1];
  const st::TTreeCheck check =
      st::CheckTagTree(area->Index.File, tag.Header.data(), tag.Compare, records, false);
  // The check's own account of the damage is for the engine's developers.
  if (!check.ok()) return Detail(TExtraText::kRestoredIndexTreeDamaged);
  if (check.Keys != records) {
    return Detail(TExtraText::kRestoredIndexKeyCount,
                  {std::to_string(check.Keys), std::to_string(records)});
  }
  const std::size_t length = static_cast<std::size_t>(tag.KeyLength());
  std::vector<bool> seen(static_cast<std::size_t>(records) + 1, false);
  std::vector<uint8_t> key(length);
  for (std::size_t i = 0; i < check.Records.size(); ++i) {
    const int32_t record = check.Records[i];
    if (record < 1 || record > records || seen[static_cast<std::size_t>(record)]) {
      return Detail(TExtraText::kRestoredRecordKeyedTwice, {std::to_string(record)});
    }
    seen[static_cast<std::size_t>(record)] = true;
    st::Dbf4RawGo(record);
    if (!st::EvaluateKey(tag, key.data()) ||
        check.KeyBytes.compare(i * length, length, reinterpret_cast<const char*>(key.data()),
                               length) != 0) {
      return Detail(TExtraText::kRestoredRecordOtherKey, {std::to_string(record)});
    }
  }
  return {};
}

// The records that the program lists: those not flagged deleted.
int32_t PresentRecords(int32_t records) {
  int32_t present = 0;
  for (int32_t record = 1; record <= records; ++record) {
    if (st::Peek(0, record) != "*") ++present;
  }
  return present;
}

}  // namespace

std::string CheckRestoredTable(const std::string& table_file) {
  zl::dataset::TDbfTable table;
  SetUpArticleTable(table);
  table.SetCreateIfNotFound(false);
  table.SetDbfFileName(table_file);
  // Each stage's failures, exceptions included, are reported with its text.
  TExtraText stage = TExtraText::kRestoredTableUnreadable;
  // The record being read when the list's walk fails (0 before it).
  int32_t reading = 0;
  // A failure is worded by the code the engine records for it.
  st::Engine().LastError = 0;
  try {
    table.Open();
    st::Select(table.WorkAreaNumber());
    stage = TExtraText::kRestoredTableFields;
    if (const std::string fields = TableFields(); fields != ProgramFields()) {
      return FillExtraText(stage, fields);
    }
    stage = TExtraText::kRestoredIndexMismatch;
    const int32_t records = st::RecCount();
    std::string detail = TagListProblem(table);
    if (detail.empty()) detail = TagProblem(records);
    if (!detail.empty()) return FillExtraText(stage, detail);
    const int32_t present = PresentRecords(records);
    // The list walks the tag; every field of every row it shows is read.
    stage = TExtraText::kRestoredTableUnreadable;
    int32_t listed = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      reading = listed + 1;
      for (int i = 0; i < table.FieldCount(); ++i) (void)table.Fields()[i].AsString();
      ++listed;
    }
    reading = 0;
    if (listed != present) {
      return FillExtraText(TExtraText::kRestoredIndexMismatch,
                           Detail(TExtraText::kRestoredRecordsListed,
                                  {std::to_string(listed), std::to_string(present)}));
    }
  } catch (...) {
    std::string why = EngineFailureReason(std::current_exception());
    if (reading > 0)
      why = Detail(TExtraText::kRestoredRecordUnreadable, {std::to_string(reading), why});
    return FillExtraText(stage, why);
  }
  return {};
}

}  // namespace zl::app
