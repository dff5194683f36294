// Sequential record search (LOCATE, CONTINUE, the value and multi-field
// locates of the dataset layer) over the stored field texts, and direct
// access to one field of any record in the file (Peek, Poke).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/data/conversions.h"
#include "platform/data/exceptions.h"
#include "platform/os/codepage.h"
#include "storage/dates.h"
#include "storage/engine_errors.h"
#include "storage/engine_utils.h"
#include "storage/work_areas.h"
#include "work_areas_internal.h"

namespace zl::storage {

namespace {

using work_areas::CheckArea;

// Removes the whole word `word` ("<blank>NAME") wherever it stands before a
// blank or the end of the text; true when found.
bool TakeSwitch(std::string& text, std::string_view word) {
  bool found = false;
  size_t at = 0;
  while ((at = text.find(word, at)) != std::string::npos) {
    const size_t end = at + word.size();
    if (end < text.size() && text[end] != ' ') {
      at = end;
      continue;
    }
    text.erase(at, word.size());
    found = true;
  }
  return found;
}

// Reads the stored bytes of field n (0: the delete flag) of record r;
// 0 or an error code (100 for a short read).
uint16_t ReadField(TWorkArea& a, int n, int32_t r, std::string& text) {
  // Field n sits at its descriptor's offset inside record r, and record r starts at HeaderLength +
  // (r - 1) * RecordLength; field 0 is the single delete-flag byte at offset 0. The record number
  // goes through int64_t before the multiply so that a large record count cannot overflow 32 bits.
  const TDbfFile& b = a.Dbf;
  const size_t offset = n == 0 ? 0 : b.Fields[n - 1].Offset;
  const size_t length = n == 0 ? 1 : b.Fields[n - 1].Length;
  text.assign(length, ' ');
  size_t done = 0;
  const uint64_t at =
      b.HeaderLength + static_cast<uint64_t>(static_cast<int64_t>(r) - 1) * b.RecordLength + offset;
  const int code = a.Dbf.File.ReadAt(at, text.data(), length, &done);
  if (code != 0) return static_cast<uint16_t>(code);
  return done == length ? 0 : 100;
}

// Whether the field text of a record matches the prepared search text.
bool Matches(const TWorkAreaState& st, std::string field, size_t fieldLength) {
  // Without EXACT or CONTAINED this is a prefix match: the field is cut to the search text's
  // length first, so a search for "SMITH" matches a field holding "SMITHSON  ". The field is taken
  // by value because it is changed here.
  if (!st.SearchExact && !st.SearchContained && field.size() > st.SearchText.size())
    field.resize(st.SearchText.size());
  // Only the field is upper-cased here; the search text was upper-cased once when the search was
  // prepared in LocateFrom.
  if (!st.SearchCaseSensitive) field = UpperCase(field);
  if (st.SearchContained) return field.find(st.SearchText) != std::string::npos;
  // EXACT compares the whole field, so the search text is padded with blanks to the field's
  // length.
  if (st.SearchExact) return field == PadRight(st.SearchText, static_cast<int>(fieldLength));
  return field == st.SearchText;
}

// Whether a line of the memo of `field` in the current record contains the
// prepared search text: 1 yes, 0 no, -1 when the memo cannot be read (the
// error is recorded).
int MemoContains(const TWorkAreaState& st, int field) {
  TMemoTextFile file;
  MemoDriver().AssignMemo(file, field);
  if (file.Reset == nullptr || !file.Reset(file)) return -1;
  int found = 0;
  std::string line;
  // Each line is tested on its own, so a search text that runs across a line break is not found.
  while (found == 0 && file.ReadLn(file, line)) {
    if (!st.SearchCaseSensitive) line = UpperCase(line);
    if (line.find(st.SearchText) != std::string::npos) found = 1;
  }
  file.Close(file);
  return found;
}

// The stored text that a value has in a field, for LocateValue.
std::string SearchTextFor(const TFieldDescriptor& f, const zl::data::Variant& value, bool exact) {
  using zl::data::VarType;
  // 'D' gives YYYYMMDD, a clear value gives blanks of the stored width, and 'N' without decimals
  // gives the rounded integer right-aligned in the field's width (3.6 in a width-5 field gives "
  // 4"). A clear 'L' value searches for "F".
  char buf[400];
  switch (f.Type) {
    case 'D': {
      if (value.IsClear()) return std::string(8, ' ');
      if (value.Type() == VarType::Date) {
        int y = 0, m = 0, d = 0;
        zl::data::DecodeDate(value.AsDateTime(), y, m, d);
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", y % 10000, m % 100, d % 100);
        return buf;
      }
      return DateToStored(value.AsString());
    }
    case 'N':
    case 'F': {
      if (value.IsClear()) return std::string(f.Length, ' ');
      const double v = value.AsFloat();
      if (f.Decimals > 0) return zl::data::FormatFixedC(v, f.Decimals, f.Length);
      std::snprintf(buf, sizeof buf, "%*lld", int{f.Length},
                    static_cast<long long>(std::llround(v)));
      return buf;
    }
    case 'L':
      return !value.IsClear() && value.AsBoolean() ? "T" : "F";
    case 'C': {
      std::string text = value.IsClear() ? std::string() : value.AsString();
      // A non-exact 'C' search keeps the text unpadded, so Matches compares it as a prefix.
      return exact ? PadRight(text, f.Length) : text;
    }
    default:
      return value.IsClear() ? std::string() : value.AsString();
  }
}

// Splits "A;B;C" into trimmed names.
std::vector<std::string> SplitNames(std::string_view names) {
  // Every piece is kept, empty ones too: "A; B" gives {"A","B"}, and "A;" gives {"A",""}.
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t end = names.find(';', start);
    out.push_back(AllTrim(names.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

int ParseLocateField(std::string_view commandIn) {
  if (CheckArea("Locate/Count/Sum") == nullptr) return 0;
  TWorkAreaState& st = WorkAreaState();
  std::string command = UpperCase(AllTrim(commandIn));
  if (command.empty()) {
    SetError(kErrInvalidParameter, "No field name specified [Locate/Count/Sum]");
    return 0;
  }
  // The switches are taken out before the field name is looked up. The flags are set even when the
  // name is then not found. A switch counts only as a whole word after a blank, so "NAME NOCASEX"
  // keeps its text.
  st.SearchCaseSensitive = !TakeSwitch(command, " NOCASE");
  st.SearchExact = TakeSwitch(command, " EXACT");
  st.SearchContained = TakeSwitch(command, " CONTAINED");
  const int field = FieldNo(AllTrim(command));
  if (field == 0)
    SetError(kErrInvalidParameter,
             "Unrecognized field name [Locate/Count/Sum(" + std::string(commandIn) + ")]");
  return field;
}

void LOCATE(std::string_view command, std::string_view text) {
  const int field = ParseLocateField(command);
  if (field == 0) {
    // Clearing SearchField makes a later CONTINUE fail with its own error rather than resume a
    // stale search.
    WorkAreaState().SearchField = 0;
    return;
  }
  WorkAreaState().SearchText = std::string(text);
  LocateFrom(1, field, true);
}

void LocateFrom(int32_t start, int field, bool newSearch) {
  TWorkArea* a = CheckArea("Locate/Count/Sum");
  if (a == nullptr) return;
  TWorkAreaState& st = WorkAreaState();
  if (field < 1 || field > a->Dbf.FieldCount) {
    SetError(kErrInvalidParameter,
             "Invalid field number. [Locate/Count/Sum(" + std::to_string(field) + ")]");
    return;
  }
  // Only a new search prepares the text and records its field. CONTINUE passes false and reuses
  // the text already trimmed and upper-cased.
  if (newSearch) {
    if (!st.SearchExact) st.SearchText = RTrim(st.SearchText);
    if (!st.SearchCaseSensitive) st.SearchText = UpperCase(st.SearchText);
    st.SearchField = static_cast<uint8_t>(field);
  }
  const TFieldDescriptor& f = a->Dbf.Fields[field - 1];
  const bool memo = f.Type == 'M';
  if (memo && MemoDriver().AssignMemo == nullptr) {
    SetError(kErrInvalidParameter, "MEMO unit not linked in [Count/Sum/Continue]");
    return;
  }
  const int32_t count = RecCount();
  std::string text;
  // Non-memo fields are read straight from the file for each record, without moving the record
  // pointer; only a match moves it, through GO.
  for (int32_t r = std::max(start, 1); r <= count; ++r) {
    bool match = false;
    if (memo) {
      // The memo is read through the memo unit's text-file device over the
      // record, which must be the current one.
      if (!GetDbfRecord(a->Dbf, r)) return;
      const int found = MemoContains(st, field);
      if (found < 0) return;
      match = found > 0;
    } else {
      const uint16_t code = ReadField(*a, field, r, text);
      if (code != 0) {
        SetError(code, "DBF: " + a->Dbf.Name + " [Locate/Count/Sum]");
        return;
      }
      // The search text is ANSI; an OEM table's field is compared converted.
      if (a->Dbf.Oem) zl::os::OemToAnsiBuffer(text.data(), text.size());
      match = Matches(st, text, f.Length);
    }
    if (match) {
      GO(r);
      return;
    }
  }
  // When nothing matches, the pointer ends after the last record (EOF). SearchField is cleared, so
  // a CONTINUE after a failed search reports an error.
  GoBottom();
  // A table whose records are all hidden is already past its end: the
  // search ends "not found" without a SKIP error.
  if (RecCount() > 0 && !dEOF()) SKIP(1);
  st.SearchField = 0;
}

void Continue() {
  if (WorkAreaState().SearchField == 0) {
    SetError(kErrInvalidParameter, "Call to CONTINUE not preceeded by call to LOCATE. [Continue]");
    return;
  }
  // The scan goes on from the record after the current one, with the field and the prepared text
  // of the last LOCATE.
  LocateFrom(RecNo() + 1, WorkAreaState().SearchField, false);
}

bool LocateValue(std::string_view fieldName, const zl::data::Variant& value, bool caseInsensitive,
                 int32_t start, bool exact) {
  TWorkArea* a = CheckArea("Locate/Count/Sum");
  if (a == nullptr) return false;
  std::string command(AllTrim(fieldName));
  // Only the first word of the name is kept, so switches written in fieldName are dropped; the
  // switches come only from the flags.
  command = command.substr(0, command.find(' '));
  if (caseInsensitive) command += " NOCASE";
  if (exact) command += " EXACT";
  const int field = ParseLocateField(command);
  if (field == 0) return false;
  try {
    WorkAreaState().SearchText = SearchTextFor(a->Dbf.Fields[field - 1], value, exact);
  } catch (const zl::data::Exception& ex) {
    SetError(kErrInvalidParameter,
             "Invalid search value for " + command + ": " + ex.what() + " [LocateValue]");
    return false;
  }
  // LastError is cleared so that the tests below see only errors from this search.
  Engine().LastError = 0;
  LocateFrom(start, field, true);
  while (Engine().LastError == 0 && !dEOF() && !RecordVisible()) Continue();
  return Engine().LastError == 0 && !dEOF();
}

bool LocateFields(std::string_view fieldNames, const std::vector<zl::data::Variant>& values,
                  bool caseInsensitive, bool stayOnMatch, bool exact) {
  if (CheckArea("Locate/Count/Sum") == nullptr) return false;
  const std::vector<std::string> names = SplitNames(fieldNames);
  if (names.size() != values.size()) {
    SetError(kErrInvalidParameter,
             "Field and value counts differ [LocateFields(" + std::string(fieldNames) + ")]");
    return false;
  }
  const int32_t remembered = RecNo();
  bool found = false;
  {
    work_areas::RelationPause pause;
    if (names.size() == 1) {
      found = LocateValue(names[0], values[0], caseInsensitive, 1, exact);
    } else {
      // Each later name must match on the same record as the one before it. If it matches further
      // on, the search restarts with the first name from that record. For A and B: A matches at 5,
      // B from 5 matches at 8, then A is searched from 8; if A and B both match at 8, the result
      // is found.
      size_t i = 0;
      int32_t start = 1;
      while (true) {
        if (!LocateValue(names[i], values[i], caseInsensitive, start, exact)) break;
        const int32_t at = RecNo();
        ++i;
        if (i >= 2 && at != start) {
          i = 0;  // start again with the first name from the found record
        } else if (i == names.size()) {
          found = true;
          break;
        }
        start = at;
      }
    }
    // Unless it should stay on a match, the pointer goes back to where it was, and this happens
    // before the relations resume.
    if (!(stayOnMatch && found)) TryGo(remembered);
  }
  return found;
}

std::string Peek(int n, int32_t r) {
  TWorkArea* a = CheckArea("Peek");
  if (a == nullptr) return {};
  // Out-of-range arguments return an empty text and record no error.
  if (r < 1 || r > RecCount() || n < 0 || n > a->Dbf.FieldCount) return {};
  std::string text;
  const uint16_t code = ReadField(*a, n, r, text);
  if (code != 0) {
    SetError(code, "DBF: " + a->Dbf.Name + " [Peek(" + std::to_string(n) + "," + std::to_string(r) +
                       ")]");
    return {};
  }
  return text;
}

void Poke(std::string_view text, int n, int32_t r) {
  TWorkArea* a = CheckArea("Poke");
  if (a == nullptr) return;
  const std::string context =
      ("[Poke(" + std::string(text) + "," + std::to_string(n) + "," + std::to_string(r) + ")]")
          .substr(0, 100);
  // On a shared table with locking on, the record must be in the lock list; this is checked before
  // the range test.
  if (Engine().LockingOn && work_areas::SharedArea(*a) && !work_areas::InLockList(*a, r)) {
    SetError(kErrRecordNotLocked, "Record not locked " + context);
    return;
  }
  if (r < 1 || r > RecCount() || n < 0 || n > a->Dbf.FieldCount) return;
  const TDbfFile& b = a->Dbf;
  const size_t offset = n == 0 ? 0 : b.Fields[n - 1].Offset;
  // Only as many bytes as the text holds are written, cut to the field's length. A shorter text
  // overwrites only the field's leading bytes, so Poke("AB") into a width-5 field leaves the last
  // 3 bytes as they were.
  const size_t length = std::min(text.size(), n == 0 ? size_t{1} : size_t{b.Fields[n - 1].Length});
  const uint64_t at =
      b.HeaderLength + static_cast<uint64_t>(static_cast<int64_t>(r) - 1) * b.RecordLength + offset;
  size_t done = 0;
  const int code = a->Dbf.File.WriteAt(at, text.data(), length, &done);
  // The write goes straight to the file, so a cached copy of the record is dropped in case it no
  // longer matches what is stored.
  DropRecordCache(a->Dbf);
  if (code != 0 || done < length)
    SetError(static_cast<uint16_t>(code != 0 ? code : kErrDiskWrite), context);
}

}  // namespace zl::storage
