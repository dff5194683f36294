// The import of a CSV file: each line checked, turned into one record and
// inserted through the main window's command query, and the report.
#include <QCoreApplication>
#include <limits>
#include <optional>

#include "app_state.h"
#include "csv_import_wizard.h"
#include "csv_reader.h"
#include "ean_code.h"
#include "handlers.h"
#include "main_window.h"
#include "record_number_lock.h"
#include "sql_text.h"

namespace zl::app {

namespace {

// Widths of the record fields the import fills.
constexpr std::size_t kBarcodeWidth = 20;
constexpr std::size_t kTextWidth = kArticleTextWidth;
// Characters of a line that its remarks show.
constexpr std::size_t kLineStartLength = 60;
// Lines between two turns of the event loop.
constexpr int kLinesPerEventTurn = 256;

TExtraText LineFaultText(TCsvLineFault fault) {
  switch (fault) {
    case TCsvLineFault::kTooLong:
      return TExtraText::kImportLineTooLong;
    case TCsvLineFault::kControl:
      return TExtraText::kImportControlCharacter;
    case TCsvLineFault::kBadUtf8:
      return TExtraText::kImportBadUtf8;
    case TCsvLineFault::kNotWindows1252:
      return TExtraText::kImportNotWindows1252;
    case TCsvLineFault::kOpenQuote:
    case TCsvLineFault::kNone:
      break;
  }
  return TExtraText::kImportOpenQuote;
}

// The line's first characters for its remarks; controls become '?' and
// tabs blanks, so that the remark stays on one line.
std::string LineStart(const std::string& text) {
  std::string start = text.substr(0, kLineStartLength);
  for (char& c : start) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b == '\t') {
      c = ' ';
    } else if (b < 0x20 || b == 0x7F) {
      c = '?';
    }
  }
  return start;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text without the blanks (and tabs) at its ends.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The value of an integer text (an optional sign, then digits); nothing for
// any other text. Values too large for an int are held at its ends, which
// lie outside every quantity.
std::optional<int> IntegerValue(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min<long long>(value * 10 + (c - '0'), std::numeric_limits<int>::max());
  }
  return static_cast<int>(negative ? -value : value);
}

// One line being turned into a record: its values and its remarks.
class TLineImport {
 public:
  TLineImport(TCsvReader& reader, TImportReport& report)
      : reader_(reader), report_(report), start_(LineStart(reader.Text())) {}

  // Adds the line's refusal to the report.
  void Refuse(const std::string& reason) {
    report_.Messages.push_back({reader_.LineNumber(), true, reason, start_});
    ++report_.Refused;
  }
  void Warn(const std::string& reason) { warnings_.push_back(reason); }
  // Counts the line as imported, with its warnings.
  void Imported() {
    ++report_.Imported;
    if (warnings_.empty()) return;
    ++report_.Warned;
    for (std::string& reason : warnings_) {
      report_.Messages.push_back({reader_.LineNumber(), false, std::move(reason), start_});
    }
  }

  // Field n (1-10) with its quotes removed and its trailing blanks dropped
  // (the table pads every text with blanks); empty for 0. A field past the
  // line's last is empty, with a warning naming it and the record field
  // `name` (an interface text) it was to fill.
  std::string Field(int n, int name) {
    if (n <= 0) return {};
    const std::vector<std::string>& fields = reader_.Fields();
    if (static_cast<std::size_t>(n) > fields.size()) {
      Warn(FormatText(GetExtraText(TExtraText::kImportFieldMissing),
                      {std::to_string(n), GetText(name)}));
      return {};
    }
    std::string value = RemoveQuotes(fields[static_cast<std::size_t>(n) - 1]);
    value.erase(value.find_last_not_of(' ') + 1);
    return value;
  }

  // A text of the record, cut to the field's width with a warning.
  void FitText(std::string& text, int name) {
    if (text.size() <= kTextWidth) return;
    text.resize(kTextWidth);
    Warn(FormatText(GetExtraText(TExtraText::kImportTextCut), {GetText(name)}));
  }

 private:
  TCsvReader& reader_;
  TImportReport& report_;
  std::string start_;
  std::vector<std::string> warnings_;
};

// What became of a line.
enum class TLineOutcome { kImported, kRefused, kInsertFailed };

// Imports the reader's current line as record `num` through `insert`.
TLineOutcome ImportLine(TArticleInsert& insert, TCsvReader& reader, const TFieldMapping& mapping,
                        int num, TImportReport& report) {
  TLineImport line(reader, report);
  if (const TCsvLineFault fault = reader.Fault(); fault != TCsvLineFault::kNone) {
    line.Refuse(GetExtraText(LineFaultText(fault)));
    return TLineOutcome::kRefused;
  }
  // Its UTF-8 letters were read as Windows-1252, as the rest of the line
  // must be: the record keeps what was read, and the user is told where.
  if (reader.Encoding() == TCsvLineEncoding::kMixed) {
    line.Warn(GetExtraText(TExtraText::kImportLineMixesEncodings));
  }
  const std::string barcode = line.Field(mapping.Barcode, kTextBarcode);
  std::string text1 = line.Field(mapping.Text1, kTextText1);
  std::string text2 = line.Field(mapping.Text2, kTextText2);
  const std::string quantity_text = line.Field(mapping.Quantity, kTextQuantity);

  // A barcode cut would be another code.
  if (barcode.size() > kBarcodeWidth) {
    line.Refuse(GetExtraText(TExtraText::kImportBarcodeTooLong));
    return TLineOutcome::kRefused;
  }
  int quantity = 1;
  if (const std::optional<int> value = IntegerValue(Trim(quantity_text))) {
    if (*value < kLowestQuantity || *value > kHighestQuantity) {
      line.Refuse(GetExtraText(TExtraText::kImportQuantityOutOfRange));
      return TLineOutcome::kRefused;
    }
    quantity = *value;
  }
  line.FitText(text1, kTextText1);
  line.FitText(text2, kTextText2);
  // Such records are kept, as every line is imported, but never printed.
  const EanFault ean = EanCode(barcode).fault;
  if (ean != EanFault::kNone && ean != EanFault::kEmpty) {
    line.Warn(GetExtraText(TExtraText::kImportInvalidEan));
  }

  std::string failure;
  if (!insert.Insert(num, barcode, text1, text2, quantity, "O", &failure)) {
    line.Refuse(FormatText(GetExtraText(TExtraText::kImportInsertFailed), {failure}));
    return TLineOutcome::kInsertFailed;
  }
  line.Imported();
  return TLineOutcome::kImported;
}

// Keeps a dataset's row, its controls disabled, while it lives; then puts
// the row back (when the dataset still holds it) and enables the controls.
// A run of statements on the table thus leaves it where a single one does.
class TKeptRow {
 public:
  explicit TKeptRow(zl::data::TDataSet& dataset) : dataset_(dataset) {
    if (!dataset_.Active()) return;
    bookmark_ = dataset_.GetBookmark();
    dataset_.DisableControls();
    kept_ = true;
  }
  ~TKeptRow() {
    if (!kept_) return;
    try {
      if (dataset_.Active() && !bookmark_.empty() && !dataset_.IsEmpty() &&
          dataset_.BookmarkValid(bookmark_)) {
        dataset_.GotoBookmark(bookmark_);
      }
    } catch (...) {
      // The row could not be reached: the dataset stays where it is.
    }
    dataset_.EnableControls();
  }
  TKeptRow(const TKeptRow&) = delete;
  TKeptRow& operator=(const TKeptRow&) = delete;

 private:
  zl::data::TDataSet& dataset_;
  zl::data::TBookmark bookmark_;
  bool kept_ = false;
};

// The table's append lock held for a run of inserts while it lives.
class THeldAppendLock {
 public:
  explicit THeldAppendLock(zl::dataset::TDbfFileDataSet& table) : table_(table) {
    table_.HoldAppendLock();
  }
  ~THeldAppendLock() {
    try {
      table_.ReleaseAppendLock();
    } catch (...) {
      // The lock goes with the table's handle at the latest.
    }
  }
  THeldAppendLock(const THeldAppendLock&) = delete;
  THeldAppendLock& operator=(const THeldAppendLock&) = delete;

 private:
  zl::dataset::TDbfFileDataSet& table_;
};

}  // namespace

void TEncodingCounts::Count(TCsvLineEncoding encoding, std::int32_t line) {
  switch (encoding) {
    case TCsvLineEncoding::kAscii:
      break;
    case TCsvLineEncoding::kUtf8:
      if (Utf8Lines++ == 0) FirstUtf8Line = line;
      break;
    case TCsvLineEncoding::kWindows1252:
    case TCsvLineEncoding::kMixed:
      if (Windows1252Lines++ == 0) FirstWindows1252Line = line;
      break;
  }
}

bool ImportCsvFile(TMainWindow& window, const TImportSettings& settings, TImportReport& report) {
  TCsvReader reader(settings.FileName, settings.Separator, settings.HeaderLines);
  TRecordNumberLock lock(window.ArticleTable().DbfFileName());
  std::string message;
  if (!lock.Acquire(&message)) {
    window.ShowCommandFailure(message);
    return false;
  }
  WaitCursor wait;
  report.Started = true;
  // The lock keeps other copies from adding records: the highest number is
  // read once, then counted up.
  int num = window.NextRecordNumber();
  // A number wider than the field would be stored as stars: the import ends
  // at the line that would need one.
  const int highest = window.HighestRecordNumber();
  // One INSERT for every line, parsed once; the table's row is kept for
  // the whole run instead of around each line's statement.
  TKeptRow kept(window.ArticleTable());
  TArticleInsert insert(window.ArticleTable(), true);
  // No other copy adds records while the record-number lock is held: the
  // append lock is taken once for the run (each insert takes it itself
  // when it cannot be had now).
  THeldAppendLock append_lock(window.ArticleTable());
  for (int count = 1; !reader.Eof(); reader.Next(), ++count) {
    if (num > highest) {
      report.StoppedAtLine = reader.LineNumber();
      report.StopReason =
          FormatText(GetExtraText(TExtraText::kRecordNumbersUsedUp), {std::to_string(highest)});
      break;
    }
    // A line cut at the length limit may end inside a UTF-8 sequence: how
    // it reads says nothing of the file.
    if (reader.Fault() != TCsvLineFault::kTooLong) {
      report.Encodings.Count(reader.Encoding(), reader.LineNumber());
    }
    switch (ImportLine(insert, reader, settings.Fields, num, report)) {
      case TLineOutcome::kImported:
        ++num;
        break;
      case TLineOutcome::kRefused:
        break;
      case TLineOutcome::kInsertFailed:
        // A failed insert may still have left its record: the number is
        // read again, so that none is given twice.
        try {
          num = std::max(num, window.NextRecordNumber());
        } catch (...) {
          ++num;
        }
        break;
    }
    if (count % kLinesPerEventTurn == 0) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
  }
  return true;
}

}  // namespace zl::app
