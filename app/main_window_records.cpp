// The record list of the main window (criteria, sort order, cells) and the
// commands on its records, with the statement routines that the editor, the
// print run and the import share.
#include <QAction>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>
#include <limits>
#include <optional>

#include "app_state.h"
#include "data_grid.h"
#include "forms.h"
#include "handlers.h"
#include "main_window.h"
#include "platform/data/exceptions.h"
#include "platform/data/strings.h"
#include "platform/os/hooks.h"
#include "record_editor.h"
#include "sql_text.h"

namespace zl::app {

namespace {

// The grid's column of the top flag.
constexpr int kTopColumn = 5;

// The record number's field.
constexpr char kNumberField[] = "num";

// The column names that sort the list, by sort column.
constexpr const char* kSortFields[] = {"num", "cb", "lib1", "lib2", "quantite", "topp"};

// The row (from 0) of the query's result whose record is the table's record
// at `source`, looked for from the row `near` outwards (a refresh mostly
// finds it where it was, or one row off); -1 when the result has none.
int ListedRowOf(zl::sql::TSqlQuery& query, const zl::data::TBookmark& source, int near) {
  zl::sql::TResultSet* result = query.ResultSet();
  if (result == nullptr) return -1;
  const int count = result->GetRecordCount();
  if (count == 0) return -1;
  near = std::clamp(near, 0, count - 1);
  // The query positions the result itself before every read of a row.
  auto holds = [&](int row) {
    result->SetRecNo(row + 1);
    return result->GetSourceBookmark() == source;
  };
  for (int step = 0; near - step >= 0 || near + step < count; ++step) {
    if (near + step < count && holds(near + step)) return near + step;
    if (step > 0 && near - step >= 0 && holds(near - step)) return near - step;
  }
  return -1;
}

}  // namespace

// ---- The list -------------------------------------------------------------------------------

std::optional<std::string> TMainWindow::BuildCriteria() {
  std::string criteria;
  auto add = [&criteria](const std::string& condition) {
    if (!criteria.empty()) criteria += " and ";
    criteria += condition;
  };
  struct TPrefix {
    const QLineEdit* edit;
    const char* field;
    int label;
  };
  const TPrefix prefixes[] = {{barcode_criterion_, "cb", kTextBarcode},
                              {text1_criterion_, "lib1", kTextText1Criterion},
                              {text2_criterion_, "lib2", kTextText2Criterion}};
  for (const TPrefix& prefix : prefixes) {
    // A text the table cannot hold matches no record as typed (and a NUL
    // would end the statement inside its literal).
    const std::optional<std::string> text = ToTableText(prefix.edit->text());
    if (!text) {
      zl::os::Host().ShowMessage(EntryRefusedText(prefix.label), GetText(kTextNotPossibleCaption),
                                 zl::os::MessageButtons::kOk, zl::os::MessageIcon::kWarning);
      return std::nullopt;
    }
    if (!text->empty()) {
      add(std::string(" ") + prefix.field + " like " + SqlString(*text + "%"));
    }
  }
  if (flagged_radio_->isChecked()) add(" topp=\"O\"");
  if (unflagged_radio_->isChecked()) add(" topp=\"N\"");
  return criteria;
}

int TMainWindow::SortColumn() const { return AppState().SortColumn; }

bool TMainWindow::SortDescending() const { return AppState().SortDescending; }

std::string TMainWindow::OrderClause() const {
  const std::string desc = SortDescending() ? "desc" : "";
  switch (SortColumn()) {
    case 1:
      return " order by cb " + desc;
    case 2:
      return " order by lib1 " + desc;
    case 3:
      return " order by lib2 " + desc;
    case 4:
      return " order by quantite " + desc + " , cb";
    case 5:
      return " order by topp " + desc + " , cb ";
    default:
      return "order by num";
  }
}

void TMainWindow::RefreshList() { RefreshListOn({}, 0); }

void TMainWindow::RefreshListKeepingCurrent() {
  if (!HasCurrentRecord()) {
    RefreshList();
    return;
  }
  RefreshListOn(list_query_.SourceBookmark(), list_query_.RecNo() - 1);
}

void TMainWindow::RefreshListAfterRecordGone() {
  // The result's Delete leaves the cursor on the row that followed.
  if (HasCurrentRecord()) list_query_.Delete();
  RefreshListKeepingCurrent();
}

void TMainWindow::RefreshListOn(const zl::data::TBookmark& source, int near) {
  const std::optional<std::string> criteria = BuildCriteria();
  if (!criteria) return;
  const std::string where = criteria->empty() ? std::string() : " where " + *criteria;
  list_query_.Close();
  SetStatement(list_query_, "select * from article " + where + OrderClause());
  list_query_.Open();
  if (!source.empty()) {
    if (const int row = ListedRowOf(list_query_, source, near); row >= 0) {
      list_query_.SetRecNo(row + 1);
    }
  }
  record_grid_->SetDataSet(&list_query_);
}

void TMainWindow::RefreshButtonClicked() { RefreshList(); }

void TMainWindow::CriterionKeyPress(char key) {
  if (key == '\r') RefreshList();
}

void TMainWindow::BarcodeCriterionKeyPress(char& key) { CriterionKeyPress(key); }
void TMainWindow::Text1CriterionKeyPress(char& key) { CriterionKeyPress(key); }
void TMainWindow::Text2CriterionKeyPress(char& key) { CriterionKeyPress(key); }

void TMainWindow::ListTitleClicked(int column) {
  TAppState& state = AppState();
  const int old = state.SortColumn;
  const std::vector<TDBGridColumn>& columns = record_grid_->DataSource().Columns();
  if (column >= 0 && column < static_cast<int>(columns.size())) {
    const std::string name =
        QString::fromStdString(columns[static_cast<std::size_t>(column)].FieldName)
            .trimmed()
            .toLower()
            .toStdString();
    for (int i = 1; i <= 5; ++i) {
      if (name == kSortFields[i]) state.SortColumn = i;
    }
  }
  state.SortDescending = state.SortColumn == old && !state.SortDescending;
  RefreshList();
}

std::string TMainWindow::ListCellText(int data_col, const TDBGridColumn&, const std::string& text) {
  const zl::data::TDataSet* shown = record_grid_->DataSource().DataSet();
  if (shown == nullptr || !shown->Active() || shown->IsEmpty()) return {};
  if (data_col == kTopColumn) {
    if (text == "O") return "X";
    if (text == "N") return " ";
  }
  return text;
}

// ---- Statements -----------------------------------------------------------------------------

bool TMainWindow::ExecuteCommand(const std::string& statement, std::string* message,
                                 int* rows_affected) {
  return RunStatement(command_query_, statement, message, rows_affected);
}

int TMainWindow::NextRecordNumber() { return QueryNextRecordNumber(command_query_); }

int TMainWindow::HighestRecordNumber() {
  if (!article_table_.Active()) article_table_.Open();
  if (const zl::dataset::TDbfFieldProps* fields = article_table_.FieldProps()) {
    for (int n = 1; n <= fields->Count(); ++n) {
      if (zl::data::AnsiSameText(fields->Name(n), kNumberField)) {
        return HighestFittingNumber(fields->Length(n), fields->Decimals(n));
      }
    }
  }
  // Without the field every INSERT fails on its own.
  return std::numeric_limits<int>::max();
}

void TMainWindow::ShowCommandFailure(const std::string& message) {
  zl::os::Host().ShowMessage(message, GetText(kTextNotPossibleCaption), zl::os::MessageButtons::kOk,
                             zl::os::MessageIcon::kStop);
}

void TMainWindow::ShowRecordGone() {
  zl::os::Host().ShowMessage(GetExtraText(TExtraText::kRecordGone),
                             GetText(kTextNotPossibleCaption), zl::os::MessageButtons::kOk,
                             zl::os::MessageIcon::kWarning);
}

TMainWindow::TRecordChange TMainWindow::ChangeRecord(const std::string& statement) {
  std::string message;
  int rows = 0;
  if (!ExecuteCommand(statement, &message, &rows)) {
    ShowCommandFailure(message);
    return TRecordChange::kFailed;
  }
  if (rows == 0) {
    ShowRecordGone();
    return TRecordChange::kGone;
  }
  return TRecordChange::kDone;
}

TMainWindow::TRecordChange TMainWindow::ChangeRecordAt(
    const zl::data::TBookmark& source, const std::function<void(zl::data::TDataSet&)>& assign) {
  try {
    if (source.empty() || !article_table_.Active() || !article_table_.BookmarkValid(source)) {
      ShowRecordGone();
      return TRecordChange::kGone;
    }
    article_table_.GotoBookmark(source);
    // The bookmark reaches hidden records too: one that was deleted, or
    // that got a number since the list was read, is not the row's record.
    if (article_table_.ActiveRecordDeleted() ||
        article_table_.FieldByName(kNumberField).AsInteger() != 0) {
      ShowRecordGone();
      return TRecordChange::kGone;
    }
    if (assign) {
      article_table_.Edit();
      assign(article_table_);
      article_table_.Post();
    } else {
      article_table_.Delete();
    }
    return TRecordChange::kDone;
  } catch (const zl::data::ERecordGone&) {
    // Another copy deleted it after the bookmark was checked.
    try {
      article_table_.Cancel();
    } catch (...) {
      // What is said is that the record is gone.
    }
    ShowRecordGone();
    return TRecordChange::kGone;
  } catch (...) {
    const std::string message = ExceptionText(std::current_exception());
    try {
      article_table_.Cancel();
    } catch (...) {
      // The failure shown is the change's.
    }
    ShowCommandFailure(message);
    return TRecordChange::kFailed;
  }
}

zl::data::TBookmark TMainWindow::CurrentRowSource() { return list_query_.SourceBookmark(); }

void TMainWindow::DeleteRecord(int num, const zl::data::TBookmark& source, int row) {
  const TRecordChange change =
      num != 0 ? ChangeRecord("delete from article where num=" + std::to_string(num))
               : ChangeRecordAt(source, nullptr);
  if (change == TRecordChange::kFailed) {
    RefreshListOn(source, row);
  } else {
    RefreshListKeepingCurrent();
  }
}

// ---- Commands -------------------------------------------------------------------------------

int TMainWindow::CurrentRecordNumber() {
  if (!list_query_.Active() || list_query_.IsEmpty()) return 0;
  return list_query_.FieldByName(kNumberField).AsInteger();
}

bool TMainWindow::HasCurrentRecord() { return list_query_.Active() && !list_query_.IsEmpty(); }

void TMainWindow::AddRecordTriggered() {
  TRecordEditor& editor = *forms_->RecordEditor;
  editor.Mode = TEditorMode::kCreate;
  editor.DataSet = nullptr;
  editor.Source.clear();
  editor.exec();
  if (editor.Result == "OK") RefreshList();
}

void TMainWindow::ViewRecordTriggered() {
  if (!HasCurrentRecord()) return;
  TRecordEditor& editor = *forms_->RecordEditor;
  editor.Mode = TEditorMode::kModify;
  editor.DataSet = &list_query_;
  editor.Num = CurrentRecordNumber();
  // A record whose number reads 0 is changed by its bookmark.
  editor.Source = editor.Num == 0 ? CurrentRowSource() : zl::data::TBookmark();
  editor.exec();
}

void TMainWindow::DeleteRecordTriggered() {
  if (!HasCurrentRecord()) return;
  const zl::os::MessageAnswer answer =
      zl::os::Host().ShowMessage(GetText(kTextDeleteQuestion), GetText(kTextConfirmCaption),
                                 zl::os::MessageButtons::kYesNo, zl::os::MessageIcon::kQuestion);
  if (answer != zl::os::MessageAnswer::kYes || !HasCurrentRecord()) return;
  const int num = CurrentRecordNumber();
  const zl::data::TBookmark source = CurrentRowSource();
  const int row = list_query_.RecNo() - 1;
  // The row leaves the result first: the row that followed it (the one
  // before it when it was the last) is current, and the list queried again
  // keeps it so. The delete box names no record, and Enter answers it: a
  // second Delete at once takes that neighbour, never the first row.
  list_query_.Delete();
  DeleteRecord(num, source, row);
}

void TMainWindow::ToggleTopFlagTriggered() {
  if (!HasCurrentRecord()) return;
  const int num = CurrentRecordNumber();
  const std::string flag = list_query_.FieldByName("topp").AsString() == "O" ? "N" : "O";
  const TRecordChange change =
      num != 0 ? ChangeRecord("UPDATE article " + std::string(" SET topp=\"") + flag + "\"" +
                              " WHERE num=" + std::to_string(num))
               : ChangeRecordAt(CurrentRowSource(), [&flag](zl::data::TDataSet& table) {
                   table.FieldByName("topp").SetAsString(flag);
                 });
  if (change == TRecordChange::kGone) RefreshListAfterRecordGone();
  if (change != TRecordChange::kDone) return;
  // The grid shows the new flag without a new query.
  list_query_.Edit();
  list_query_.FieldByName("topp").SetAsString(flag);
  list_query_.UpdateRecord();
  list_query_.Post();
}

void TMainWindow::ConnectRecordCommands() {
  record_grid_->DataSource().CellText = [this](int data_col, const TDBGridColumn& column,
                                               const std::string& text) {
    return ListCellText(data_col, column, text);
  };
  record_grid_->OnTitleClick = [this](int column) { ListTitleClicked(column); };
  record_grid_->OnDblClick = [this] { ViewRecordTriggered(); };
  ConnectHandler(refresh_button_, this, &TMainWindow::RefreshButtonClicked);
  const std::pair<QLineEdit*, void (TMainWindow::*)(char&)> criteria[] = {
      {barcode_criterion_, &TMainWindow::BarcodeCriterionKeyPress},
      {text1_criterion_, &TMainWindow::Text1CriterionKeyPress},
      {text2_criterion_, &TMainWindow::Text2CriterionKeyPress},
  };
  for (const auto& criterion : criteria) {
    const auto handler = criterion.second;
    connect(criterion.first, &QLineEdit::returnPressed, this, [this, handler] {
      RunHandler([this, handler] {
        char key = '\r';
        (this->*handler)(key);
      });
    });
  }
  const std::pair<QAction*, void (TMainWindow::*)()> commands[] = {
      {add_record_action_, &TMainWindow::AddRecordTriggered},
      {view_edit_record_action_, &TMainWindow::ViewRecordTriggered},
      {delete_record_action_, &TMainWindow::DeleteRecordTriggered},
      {toggle_flag_action_, &TMainWindow::ToggleTopFlagTriggered},
  };
  for (const auto& command : commands) {
    const auto handler = command.second;
    connect(command.first, &QAction::triggered, this,
            [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
  }
}

}  // namespace zl::app
