// The record list of the main window (criteria, sort order, cells) and the
// commands on its records, with the statement routines that the editor, the
// print run and the import share.
#include <QAction>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <limits>

#include "app_state.h"
#include "data_grid.h"
#include "forms.h"
#include "handlers.h"
#include "main_window.h"
#include "platform/data/exceptions.h"
#include "platform/data/strings.h"
#include "platform/os/hooks.h"
#include "sql_text.h"

namespace zl::app {

namespace {

// The grid's column of the top flag.
constexpr int kTopColumn = 5;

// The record number's field.
constexpr char kNumberField[] = "num";

// The column names that sort the list, by sort column.
constexpr const char* kSortFields[] = {"num", "cb", "lib1", "lib2", "quantite", "topp"};

}  // namespace

// ---- The list -------------------------------------------------------------------------------

std::string TMainWindow::BuildCriteria() {
  std::string criteria;
  auto add = [&criteria](const std::string& condition) {
    if (!criteria.empty()) criteria += " and ";
    criteria += condition;
  };
  auto prefix = [&add](const QLineEdit* edit, const char* field) {
    const std::string text = ToWindows1252(edit->text());
    if (!text.empty()) add(std::string(" ") + field + " like " + SqlString(text + "%"));
  };
  prefix(TexCb, "cb");
  prefix(text1, "lib1");
  prefix(text2, "lib2");
  if (Ratop->isChecked()) add(" topp=\"O\"");
  if (ranontop->isChecked()) add(" topp=\"N\"");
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

void TMainWindow::RefreshList() {
  const std::string criteria = BuildCriteria();
  const std::string where = criteria.empty() ? std::string() : " where " + criteria;
  xQuery1.Close();
  SetStatement(xQuery1, "select * from article " + where + OrderClause());
  xQuery1.Open();
  s->SetDataSet(&xQuery1);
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
  const std::vector<TDBGridColumn>& columns = s->DataSource().Columns();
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
  const zl::data::TDataSet* shown = s->DataSource().DataSet();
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
  return RunStatement(xqueryfonction, statement, message, rows_affected);
}

int TMainWindow::NextRecordNumber() { return QueryNextRecordNumber(xqueryfonction); }

int TMainWindow::HighestRecordNumber() {
  if (!tarticle.Active()) tarticle.Open();
  if (const zl::dataset::TDbfFieldProps* fields = tarticle.FieldProps()) {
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
  zl::os::Host().ShowMessage(message, GetText(52), zl::os::MessageButtons::kOk,
                             zl::os::MessageIcon::kStop);
}

void TMainWindow::ShowRecordGone() {
  zl::os::Host().ShowMessage(GetExtraText(TExtraText::kRecordGone), GetText(52),
                             zl::os::MessageButtons::kOk, zl::os::MessageIcon::kWarning);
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
    if (source.empty() || !tarticle.Active() || !tarticle.BookmarkValid(source)) {
      ShowRecordGone();
      return TRecordChange::kGone;
    }
    tarticle.GotoBookmark(source);
    // The bookmark reaches hidden records too: one that was deleted, or
    // that got a number since the list was read, is not the row's record.
    if (tarticle.ActiveRecordDeleted() || tarticle.FieldByName(kNumberField).AsInteger() != 0) {
      ShowRecordGone();
      return TRecordChange::kGone;
    }
    if (assign) {
      tarticle.Edit();
      assign(tarticle);
      tarticle.Post();
    } else {
      tarticle.Delete();
    }
    return TRecordChange::kDone;
  } catch (const zl::data::ERecordGone&) {
    // Another copy deleted it after the bookmark was checked.
    try {
      tarticle.Cancel();
    } catch (...) {
      // What is said is that the record is gone.
    }
    ShowRecordGone();
    return TRecordChange::kGone;
  } catch (...) {
    const std::string message = ExceptionText(std::current_exception());
    try {
      tarticle.Cancel();
    } catch (...) {
      // The failure shown is the change's.
    }
    ShowCommandFailure(message);
    return TRecordChange::kFailed;
  }
}

zl::data::TBookmark TMainWindow::CurrentRowSource() { return xQuery1.SourceBookmark(); }

void TMainWindow::DeleteRecord(int num) {
  ChangeRecord("delete from article where num=" + std::to_string(num));
  RefreshList();
}

// ---- Commands -------------------------------------------------------------------------------

int TMainWindow::CurrentRecordNumber() {
  if (!xQuery1.Active() || xQuery1.IsEmpty()) return 0;
  return xQuery1.FieldByName(kNumberField).AsInteger();
}

bool TMainWindow::HasCurrentRecord() { return xQuery1.Active() && !xQuery1.IsEmpty(); }

void TMainWindow::AddRecordTriggered() {
  TRecordEditor& editor = *forms_->RecordEditor;
  editor.Mode = 'C';
  editor.DataSet = nullptr;
  editor.Source.clear();
  editor.exec();
  if (editor.Result == "OK") RefreshList();
}

void TMainWindow::ViewRecordTriggered() {
  if (!HasCurrentRecord()) return;
  TRecordEditor& editor = *forms_->RecordEditor;
  editor.Mode = 'M';
  editor.DataSet = &xQuery1;
  editor.Num = CurrentRecordNumber();
  // A record whose number reads 0 is changed by its bookmark.
  editor.Source = editor.Num == 0 ? CurrentRowSource() : zl::data::TBookmark();
  editor.exec();
}

void TMainWindow::DeleteRecordTriggered() {
  if (!HasCurrentRecord()) return;
  const zl::os::MessageAnswer answer = zl::os::Host().ShowMessage(
      GetText(44), GetText(38), zl::os::MessageButtons::kYesNo, zl::os::MessageIcon::kQuestion);
  if (answer != zl::os::MessageAnswer::kYes || !HasCurrentRecord()) return;
  const int num = CurrentRecordNumber();
  const zl::data::TBookmark source = num == 0 ? CurrentRowSource() : zl::data::TBookmark();
  xQuery1.Delete();
  if (num != 0) {
    DeleteRecord(num);
    return;
  }
  ChangeRecordAt(source, nullptr);
  RefreshList();
}

void TMainWindow::ToggleTopFlagTriggered() {
  if (!HasCurrentRecord()) return;
  const int num = CurrentRecordNumber();
  const std::string flag = xQuery1.FieldByName("topp").AsString() == "O" ? "N" : "O";
  const TRecordChange change =
      num != 0 ? ChangeRecord("UPDATE article " + std::string(" SET topp=\"") + flag + "\"" +
                              " WHERE num=" + std::to_string(num))
               : ChangeRecordAt(CurrentRowSource(), [&flag](zl::data::TDataSet& table) {
                   table.FieldByName("topp").SetAsString(flag);
                 });
  if (change == TRecordChange::kGone) RefreshList();
  if (change != TRecordChange::kDone) return;
  // The grid shows the new flag without a new query.
  xQuery1.Edit();
  xQuery1.FieldByName("topp").SetAsString(flag);
  xQuery1.UpdateRecord();
  xQuery1.Post();
}

void TMainWindow::ConnectRecordCommands() {
  s->DataSource().CellText = [this](int data_col, const TDBGridColumn& column,
                                    const std::string& text) {
    return ListCellText(data_col, column, text);
  };
  s->OnTitleClick = [this](int column) { ListTitleClicked(column); };
  s->OnDblClick = [this] { ViewRecordTriggered(); };
  ConnectHandler(SpeedButton1, this, &TMainWindow::RefreshButtonClicked);
  const std::pair<QLineEdit*, void (TMainWindow::*)(char&)> criteria[] = {
      {TexCb, &TMainWindow::BarcodeCriterionKeyPress},
      {text1, &TMainWindow::Text1CriterionKeyPress},
      {text2, &TMainWindow::Text2CriterionKeyPress},
  };
  for (const auto& [edit, handler] : criteria) {
    connect(edit, &QLineEdit::returnPressed, this, [this, handler] {
      RunHandler([this, handler] {
        char key = '\r';
        (this->*handler)(key);
      });
    });
  }
  const std::pair<QAction*, void (TMainWindow::*)()> commands[] = {
      {acajoutcompte, &TMainWindow::AddRecordTriggered},
      {acvisumodifcompte, &TMainWindow::ViewRecordTriggered},
      {acsupprimecompte, &TMainWindow::DeleteRecordTriggered},
      {acchangetop, &TMainWindow::ToggleTopFlagTriggered},
  };
  for (const auto& [action, handler] : commands) {
    connect(action, &QAction::triggered, this,
            [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
  }
}

}  // namespace zl::app
