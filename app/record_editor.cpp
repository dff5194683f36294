/*
 * Provides the record dialog and the line-edit helpers it uses. LimitTyping keeps a limit in a
 * dynamic property, and MaxLengthFor recomputes the maximum length from it on each change;
 * SetEditText raises that maximum before setting a text, so long stored texts survive. A
 * non-spontaneous show runs FormShow, which fills the fields according to Mode. OK goes through
 * OkButtonClicked to Save, which checks the quantity and the texts. Save then either inserts a
 * newly numbered record under a number lock, or changes the record by bookmark or by an UPDATE
 * through the main window, and copies the stored values into the grid's row.
 */
#include "record_editor.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "app_state.h"
#include "csv_import_wizard.h"
#include "handlers.h"
#include "main_window.h"
#include "platform/data/conversions.h"
#include "platform/os/codepage.h"
#include "platform/os/hooks.h"
#include "record_number_lock.h"
#include "sql_text.h"
#include "ui_record_editor.h"

namespace zl::app {

namespace {

// The name of the property that holds a line edit's typing limit.
constexpr char kTypingLimit[] = "typingLimit";

// The limit's maximum length for a text of `length` characters.
int MaxLengthFor(const QLineEdit& edit, int length) {
  const QVariant limit = edit.property(kTypingLimit);
  // The maximum is the larger of the limit and the current length. With a limit of 13, a set text
  // of 20 keeps 20; after deleting down to 15 the maximum becomes 15, so typing cannot make it
  // grow back.
  return limit.isValid() ? std::max(limit.toInt(), length) : edit.maxLength();
}

// Upper case of one character through Windows-1252 ('ß' and 'µ' stay); a
// character the code page lacks stays as it is.
QChar UpperChar(QChar c) {
  bool lossless = false;
  const std::string ansi = ToWindows1252(QString(c), &lossless);
  if (!lossless) return c;
  const QString upper = FromWindows1252(zl::os::UpperCase(ansi));
  // A mapping that does not give back exactly one character leaves the original character.
  return upper.size() == 1 ? upper[0] : c;
}

}  // namespace

std::string EntryRefusedText(int label) {
  // The label goes through QString only to trim its blanks, then back to Windows-1252 for the
  // message.
  const std::string name = ToWindows1252(FromWindows1252(GetText(label)).trimmed());
  return FormatText(GetExtraText(TExtraText::kEntryRefusedInZone),
                    {name, GetText(kTextEntryRefused)});
}

void SetEditText(QLineEdit& edit, const QString& text) {
  // QLineEdit cuts a text longer than its maximum length, so the maximum is raised before the text
  // is set.
  edit.setMaxLength(MaxLengthFor(edit, static_cast<int>(text.size())));
  edit.setText(text);
}

void LimitTyping(QLineEdit& edit, int length) {
  edit.setProperty(kTypingLimit, length);
  edit.setMaxLength(std::max(length, static_cast<int>(edit.text().size())));
  // A text longer than the limit, set whole, may shrink but never grow
  // again by typing.
  QObject::connect(&edit, &QLineEdit::textChanged, &edit, [&edit](const QString& text) {
    // The edit is also the connection's context, so the lambda's reference to it ends with the
    // edit.
    edit.setMaxLength(MaxLengthFor(edit, static_cast<int>(text.size())));
  });
}

void UpperCaseTyping(QLineEdit& edit) {
  QObject::connect(&edit, &QLineEdit::textEdited, &edit, [&edit](const QString& text) {
    QString upper = text;
    for (QChar& c : upper) c = UpperChar(c);
    // textEdited comes only from the user, so the setText below does not call this again; an
    // unchanged text returns before the cursor is touched.
    if (upper == text) return;
    // setText moves the cursor to the end, so its position is saved and restored and typing in the
    // middle goes on in place.
    const int cursor = edit.cursorPosition();
    edit.setText(upper);
    edit.setCursorPosition(cursor);
  });
}

TRecordEditor::TRecordEditor(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TRecordEditor>()) {
  ui_->setupUi(this);

  // Only the barcode is upper-cased; the two texts keep the case typed.
  LimitTyping(*ui_->barcodeEdit, kBarcodeLength);
  UpperCaseTyping(*ui_->barcodeEdit);
  LimitTyping(*ui_->text1Edit, kArticleTextWidth);
  LimitTyping(*ui_->text2Edit, kArticleTextWidth);
  // Enter in the quantity's text goes to the default button, as in the
  // other zones.
  connect(ui_->quantityCombo->lineEdit(), &QLineEdit::returnPressed, ui_->okButton,
          &QPushButton::click);

  ConnectHandler(ui_->okButton, this, &TRecordEditor::OkButtonClicked);
  ConnectHandler(ui_->backButton, this, &TRecordEditor::BackButtonClicked);
  ConnectHandler(ui_->modifyButton, this, &TRecordEditor::ModifyButtonClicked);
}

TRecordEditor::~TRecordEditor() = default;

void TRecordEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show, such as restoring a minimized window, comes from the window system and
  // must not refill the fields over what was typed.
  if (!event->spontaneous()) RunHandler([this] { FormShow(); });
}

void TRecordEditor::FormShow() {
  auto t = [](int n) { return FromWindows1252(GetText(n)); };
  setWindowTitle(t(kTextEditorTitle));
  ui_->barcodeLabel->setText(t(kTextBarcodeTitle));
  ui_->text1Label->setText(t(kTextText1));
  ui_->text2Label->setText(t(kTextText2));
  ui_->quantityLabel->setText(t(kTextQuantity));
  ui_->flagLabel->setText(t(kTextFlag));
  ui_->okButton->setToolTip(t(kTextConfirmEditing));
  ui_->backButton->setToolTip(t(kTextCancelEditing));
  ui_->modifyButton->setText(FromWindows1252(GetExtraText(TExtraText::kEditorModify)));
  ui_->backButton->setText(FromWindows1252(GetExtraText(TExtraText::kEditorBack)));
  Result.clear();
  // In create mode the fields are emptied, the quantity is set to 1 and the flag to its first
  // item, whatever the previous showing left.
  if (Mode == TEditorMode::kCreate) {
    for (QLineEdit* edit : {ui_->barcodeEdit, ui_->text1Edit, ui_->text2Edit})
      SetEditText(*edit, QString());
    ui_->quantityCombo->setEditText("1");
    ui_->flagCombo->setCurrentIndex(0);
  } else if (DataSet != nullptr) {
    zl::data::TDataSet& row = *DataSet;
    Num = row.FieldByName("num").AsInteger();
    SetEditText(*ui_->barcodeEdit, FromWindows1252(row.FieldByName("cb").AsString()));
    SetEditText(*ui_->text1Edit, FromWindows1252(row.FieldByName("lib1").AsString()));
    SetEditText(*ui_->text2Edit, FromWindows1252(row.FieldByName("lib2").AsString()));
    ui_->quantityCombo->setEditText(QString::number(row.FieldByName("quantite").AsInteger()));
    // Only "O" selects the first flag item; any other stored value shows as the second.
    ui_->flagCombo->setCurrentIndex(row.FieldByName("topp").AsString() == "O" ? 0 : 1);
  }
  // The mode is applied after filling, so a view shows the record's values with the fields
  // disabled.
  ApplyMode();
  ui_->barcodeEdit->setFocus();
}

void TRecordEditor::ApplyMode() {
  const bool view = Mode == TEditorMode::kView;
  ui_->fieldsPanel->setEnabled(!view);
  ui_->okButton->setVisible(!view);
  ui_->backButton->setVisible(true);
  ui_->modifyButton->setVisible(view);
}

void TRecordEditor::ModifyButtonClicked() {
  Mode = TEditorMode::kModify;
  ApplyMode();
}

void TRecordEditor::Refuse(const std::string& text) {
  zl::os::Host().ShowMessage(text, GetText(kTextNotPossibleCaption), zl::os::MessageButtons::kOk,
                             zl::os::MessageIcon::kWarning);
}

void TRecordEditor::OkButtonClicked() {
  // A click that arrives while a save is waiting is dropped.
  if (saving_) return;
  if (ui_->barcodeEdit->text().trimmed().isEmpty()) {
    Refuse(GetText(kTextEntryRefused));
    return;
  }
  {
    saving_ = true;
    // The guard clears saving_ on every way out of the block, including the refused return and an
    // exception.
    struct TSaving {
      bool& flag;
      ~TSaving() { flag = false; }
    } saving{saving_};
    switch (Save()) {
      case TSaveOutcome::kSaved:
        break;
      case TSaveOutcome::kRefused:
        return;
      case TSaveOutcome::kRecordGone:
        Result.clear();
        // The base reject is called directly: the override would still see saving_ set and do
        // nothing, and otherwise it would ask for confirmation.
        QDialog::reject();
        return;
    }
  }
  // Reached only after kSaved, once the guard has cleared saving_.
  Result = "OK";
  QDialog::accept();
}

TRecordEditor::TSaveOutcome TRecordEditor::Save() {
  int quantity = 1;
  const std::string quantity_text = ToWindows1252(ui_->quantityCombo->currentText());
  if (!quantity_text.empty()) {
    int32_t value = 0;
    // An empty or unparsable quantity stays 1, so typed letters save a quantity of 1.
    if (zl::data::TryStrToInt(quantity_text, value)) quantity = value;
  }
  // The field holds three digits, or a sign and two: anything else would be
  // stored as stars.
  if (quantity < kLowestQuantity || quantity > kHighestQuantity) {
    Refuse(GetText(kTextEntryRefused));
    return TSaveOutcome::kRefused;
  }
  const std::string flag = ui_->flagCombo->currentIndex() == 0 ? "O" : "N";
  // Each text must go into the table as typed: the first zone that holds a
  // character the table cannot hold is named, and nothing is written.
  const std::pair<const QLineEdit*, int> zones[] = {{ui_->barcodeEdit, kTextBarcodeTitle},
                                                    {ui_->text1Edit, kTextText1},
                                                    {ui_->text2Edit, kTextText2}};
  std::string texts[std::size(zones)];
  for (std::size_t i = 0; i < std::size(zones); ++i) {
    std::optional<std::string> text = ToTableText(zones[i].first->text());
    if (!text) {
      Refuse(EntryRefusedText(zones[i].second));
      return TSaveOutcome::kRefused;
    }
    texts[i] = std::move(*text);
  }
  const std::string& cb = texts[0];
  const std::string& lib1 = texts[1];
  const std::string& lib2 = texts[2];

  if (Mode == TEditorMode::kCreate) {
    std::string message;
    // The lock object lives through the numbering and the insert, so the next number is picked and
    // inserted under the same lock.
    TRecordNumberLock lock(main_window_->ArticleTable().DbfFileName());
    if (!lock.Acquire(&message)) {
      Refuse(message);
      return TSaveOutcome::kRefused;
    }
    Num = main_window_->NextRecordNumber();
    // A number wider than the field would be stored as stars.
    const int highest = main_window_->HighestRecordNumber();
    if (Num > highest) {
      Refuse(FormatText(GetExtraText(TExtraText::kRecordNumbersUsedUp), {std::to_string(highest)}));
      return TSaveOutcome::kRefused;
    }
    TArticleInsert insert(main_window_->ArticleTable(), false);
    if (!insert.Insert(Num, cb, lib1, lib2, quantity, flag, &message)) {
      main_window_->ShowCommandFailure(message);
      return TSaveOutcome::kRefused;
    }
    return TSaveOutcome::kSaved;
  }

  using TRecordChange = TMainWindow::TRecordChange;
  TRecordChange change;
  // A number of 0 takes the bookmark path; any other number is matched by one UPDATE on its num.
  if (Num == 0) {
    change = main_window_->ChangeRecordAt(Source, [&](zl::data::TDataSet& table) {
      table.FieldByName("cb").SetAsString(cb);
      table.FieldByName("lib1").SetAsString(lib1);
      table.FieldByName("lib2").SetAsString(lib2);
      table.FieldByName("quantite").SetAsInteger(quantity);
      table.FieldByName("topp").SetAsString(flag);
    });
  } else {
    // Only the texts go through SqlString; the quantity is a number and the flag is always O or N,
    // so both are written as they are.
    change = main_window_->ChangeRecord(
        "UPDATE article " + std::string(" SET cb=") + SqlString(cb) + "," +
        " lib1=" + SqlString(lib1) + "," + " lib2=" + SqlString(lib2) + "," +
        " quantite=" + std::to_string(quantity) + ", " + " topp=\"" + flag + "\"" +
        " WHERE num=" + std::to_string(Num));
  }
  if (change == TRecordChange::kGone) {
    // The grid keeps no row of a record the table does not hold.
    main_window_->RefreshListAfterRecordGone();
    return TSaveOutcome::kRecordGone;
  }
  // Any outcome other than kDone or kGone is taken as a failure, and the dialog stays open.
  if (change != TRecordChange::kDone) return TSaveOutcome::kRefused;
  // Create mode never reaches this point, because it returned after its insert.
  if (DataSet != nullptr) {
    // The grid's row shows the stored values without a new query.
    zl::data::TDataSet& row = *DataSet;
    row.Edit();
    row.FieldByName("num").SetAsInteger(Num);
    row.FieldByName("cb").SetAsString(cb);
    row.FieldByName("lib1").SetAsString(lib1);
    row.FieldByName("lib2").SetAsString(lib2);
    row.FieldByName("quantite").SetAsInteger(quantity);
    row.FieldByName("topp").SetAsString(flag);
    row.UpdateRecord();
    row.Post();
  }
  return TSaveOutcome::kSaved;
}

void TRecordEditor::BackButtonClicked() {
  const zl::os::MessageAnswer answer =
      zl::os::Host().ShowMessage(GetText(kTextCancelEditing), GetText(kTextConfirmCaption),
                                 zl::os::MessageButtons::kYesNo, zl::os::MessageIcon::kQuestion);
  // Any answer but Yes keeps the dialog open with its typed values.
  if (answer != zl::os::MessageAnswer::kYes) return;
  Result.clear();
  QDialog::reject();
}

void TRecordEditor::reject() {
  // Escape during a save is dropped; otherwise it goes through the same confirmation as Back.
  if (saving_) return;
  RunHandler([this] { BackButtonClicked(); });
}

}  // namespace zl::app
