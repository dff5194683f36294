// The controls of the main window: names, layout, French captions, and
// which commands are wired.
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "data_grid.h"
#include "handlers.h"
#include "interface_texts.h"
#include "main_window.h"
#include "qtext.h"

namespace zl::app {

namespace {

// Maximum lengths of the criteria.
constexpr int kBarcodeCriterionLength = 13;
// Both lengths go to QLineEdit::setMaxLength in BuildRecordPage, so typing or pasting stops at 13
// characters for the barcode and at 100 for each text.
constexpr int kTextCriterionLength = 100;

// Builds a T from args (its parent, or a caption and then the parent) and gives it an object name.
// The parent owns it when one is given. The pages built without one are reparented when they are
// added to a tab widget.
template <typename T, typename... Args>
T* Named(const char* name, Args&&... args) {
  T* widget = new T(std::forward<Args>(args)...);
  widget->setObjectName(name);
  return widget;
}

// Makes a flat (auto-raised) button with a 24x24 standard icon from the parent's style. The parent
// must not be null, because its style is read.
QToolButton* ToolButton(const char* name, QStyle::StandardPixmap icon, QWidget* parent) {
  auto* button = Named<QToolButton>(name, parent);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setIconSize(QSize(24, 24));
  button->setAutoRaise(true);
  return button;
}

// A combo box whose drop-down list stays inside the window that holds it:
// Qt opens the list as wide as its widest item, and the label formats'
// descriptions are long. Items too long for it are elided.
class TWindowBoundComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;

  // Qt places and sizes the list first. Then only its width and horizontal position are changed:
  // height and vertical placement stay as Qt chose them.
  void showPopup() override {
    QComboBox::showPopup();
    // The popup's own top-level container. When there is none, or when the list is shown inside
    // the main window itself, nothing is adjusted.
    QWidget* popup = view()->window();
    if (popup == nullptr || popup == window()) return;
    const QRect bounds = window()->frameGeometry();
    QRect shown = popup->geometry();
    // For example, a 900-pixel list in a window whose frame is 600 wide becomes 600 wide. If its
    // right edge then lies beyond the frame's, it is moved left until the two meet.
    shown.setWidth(std::min(shown.width(), bounds.width()));
    // The right edge is pulled in first and the left edge second. Because the width is already no
    // more than the frame's, the second move cannot push the right edge back out, so the list ends
    // up wholly inside the frame.
    if (shown.right() > bounds.right()) shown.moveRight(bounds.right());
    if (shown.left() < bounds.left()) shown.moveLeft(bounds.left());
    popup->setGeometry(shown);
  }
};

// A push button that runs an action and is enabled with it.
void RunsAction(QAbstractButton* button, QAction* action) {
  // A click only triggers the action. The action's handler is therefore the one place the command
  // runs, whether it comes from the button or from the popup menu.
  QObject::connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
  // QAction::changed fires on any change to the action, its enabled state included, and each time
  // the button copies that state. The button is the lambda's context, so the connection ends with
  // it.
  QObject::connect(action, &QAction::changed, button,
                   [button, action] { button->setEnabled(action->isEnabled()); });
  // changed fires only on later changes, so the state the action has now is copied once here.
  button->setEnabled(action->isEnabled());
}

}  // namespace

void TMainWindow::BuildControls() {
  // Both file dialogs are built once and reused. AskArchiveName sets the accept and file modes
  // anew before each use, so the save mode set here is only the starting state.
  open_dialog_ = Named<QFileDialog>("openDialog", this);
  save_dialog_ = Named<QFileDialog>("saveDialog", this);
  save_dialog_->setAcceptMode(QFileDialog::AcceptSave);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(BuildToolBar());
  pages_ = Named<QTabWidget>("pages", central);
  // Tabs get empty titles here. SetTexts finds each page with indexOf, so it does not depend on
  // the order of the tabs.
  pages_->addTab(BuildRecordPage(), QString());
  pages_->addTab(BuildPrintPage(), QString());
  pages_->addTab(BuildParameterPage(), QString());
  layout->addWidget(pages_, 1);
  setCentralWidget(central);
  statusBar()->setObjectName("statusBar");
  // This must come after BuildRecordPage. It wires add_button_, view_edit_button_ and
  // delete_button_ to their actions, and it sets record_menu_, which the grid's context-menu
  // lambda reads.
  BuildPopupMenu();

  // SetTexts dereferences every control, so it runs only once all the Build steps are done. The
  // French texts here match the French radio checked in BuildParameterPage.
  SetTexts([](int n) { return ShownText(BuiltInText(n, kFrench)); });

  // The Connect calls come last, so every button they wire already exists.
  ConnectDataCommands();
  ConnectRecordCommands();
  ConnectImportCommand();
  ConnectPrintCommands();
  ConnectHandler(quit_button_, this, &TMainWindow::QuitButtonClicked);
  ConnectHandler(apply_language_button_, this, &TMainWindow::ApplyLanguageButtonClicked);
}

// Restore, backup, about and help sit on the left, and the stretch pushes quit alone to the right
// edge.
QWidget* TMainWindow::BuildToolBar() {
  auto* bar = new QWidget(this);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  restore_button_ = ToolButton("restoreButton", QStyle::SP_DialogOpenButton, bar);
  backup_button_ = ToolButton("backupButton", QStyle::SP_DialogSaveButton, bar);
  about_button_ = ToolButton("aboutButton", QStyle::SP_MessageBoxInformation, bar);
  help_button_ = ToolButton("helpButton", QStyle::SP_DialogHelpButton, bar);
  quit_button_ = ToolButton("quitButton", QStyle::SP_DialogCloseButton, bar);
  // Only about and help show a caption beside the icon. Restore, backup and quit have only the
  // tooltips that SetTexts gives them.
  for (QToolButton* captioned : {about_button_, help_button_}) {
    captioned->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }
  for (QToolButton* button : {restore_button_, backup_button_, about_button_, help_button_})
    layout->addWidget(button);
  layout->addStretch();
  layout->addWidget(quit_button_);
  return bar;
}

// The page is built without a parent and is owned by the tab widget once BuildControls adds it.
QWidget* TMainWindow::BuildRecordPage() {
  records_page_ = Named<QWidget>("recordsPage");
  auto* page = new QVBoxLayout(records_page_);

  criteria_group_ = Named<QGroupBox>("criteriaGroup", records_page_);
  auto* criteria = new QHBoxLayout(criteria_group_);
  auto* edits = new QGridLayout;
  // Makes one labelled criterion in grid row `row`: the label goes in column 0 and the edit in
  // column 1. The label's buddy is the edit, so the label's mnemonic focuses it. Both pointers are
  // written into the window's fields through the references.
  auto edit = [&](QLabel*& label, QLineEdit*& line, const char* label_name, const char* name,
                  int max_length, int row) {
    label = Named<QLabel>(label_name, criteria_group_);
    line = Named<QLineEdit>(name, criteria_group_);
    line->setMaxLength(max_length);
    label->setBuddy(line);
    edits->addWidget(label, row, 0);
    edits->addWidget(line, row, 1);
  };
  edit(barcode_criterion_label_, barcode_criterion_, "barcodeCriterionLabel", "barcodeCriterion",
       kBarcodeCriterionLength, 0);
  edit(text1_criterion_label_, text1_criterion_, "text1CriterionLabel", "text1Criterion",
       kTextCriterionLength, 1);
  edit(text2_criterion_label_, text2_criterion_, "text2CriterionLabel", "text2Criterion",
       kTextCriterionLength, 2);
  criteria->addLayout(edits, 1);
  flag_group_ = Named<QGroupBox>("flagGroup", criteria_group_);
  auto* top = new QGridLayout(flag_group_);
  flagged_radio_ = Named<QRadioButton>("flaggedRadio", flag_group_);
  unflagged_radio_ = Named<QRadioButton>("unflaggedRadio", flag_group_);
  any_flag_radio_ = Named<QRadioButton>("anyFlagRadio", flag_group_);
  // Starts with "any flag" chosen. The three radios share flag_group_, so Qt keeps exactly one of
  // them checked.
  any_flag_radio_->setChecked(true);
  refresh_button_ = ToolButton("refreshButton", QStyle::SP_BrowserReload, flag_group_);
  top->addWidget(flagged_radio_, 0, 0);
  top->addWidget(unflagged_radio_, 1, 0);
  top->addWidget(any_flag_radio_, 2, 0);
  // The refresh button spans the three radio rows, centred in column 1.
  top->addWidget(refresh_button_, 0, 1, 3, 1, Qt::AlignCenter);
  criteria->addWidget(flag_group_);
  page->addWidget(criteria_group_);

  record_grid_ = Named<TDBGrid>("recordGrid", records_page_);
  record_grid_->DataSource().setObjectName("recordListModel");
  // Only the lib2 column uses this bold serif font. It starts from the grid's own font, so its
  // size matches the other columns.
  QFont lib2_font = record_grid_->font();
  lib2_font.setFamily("Times New Roman");
  lib2_font.setStyleHint(QFont::Serif);
  lib2_font.setBold(true);
  // The titles here are French. SetTexts replaces the titles of columns 1 to 5 by index, so this
  // order must stay: num is column 0 and its title is never replaced.
  record_grid_->SetColumns({
      {"num", "num", 64, false, {}},
      {"cb", "Code Barre", 144, true, {}},
      {"lib1", "Texte 1", 188, true, {}},
      {"lib2", "Texte 2", 182, true, lib2_font},
      {"quantite", "Qtite", 64, true, {}},
      {"topp", "Top", 47, true, {}},
  });
  record_grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  // record_menu_ does not exist yet at this point. The lambda reads it only when a menu is asked
  // for, after BuildPopupMenu has set it. The position is mapped from the viewport to the screen,
  // because a scroll area reports it in viewport coordinates.
  connect(record_grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    record_menu_->popup(record_grid_->viewport()->mapToGlobal(at));
  });
  page->addWidget(record_grid_, 1);

  auto* buttons = new QHBoxLayout;
  add_button_ = Named<QPushButton>("addButton", records_page_);
  view_edit_button_ = Named<QPushButton>("viewEditButton", records_page_);
  delete_button_ = Named<QPushButton>("deleteButton", records_page_);
  import_button_ = Named<QPushButton>("importButton", records_page_);
  // Add, view/edit and delete are tied to their actions by BuildPopupMenu. Import is wired by
  // ConnectImportCommand.
  for (QPushButton* button : {add_button_, view_edit_button_, delete_button_, import_button_})
    buttons->addWidget(button);
  buttons->addStretch();
  page->addLayout(buttons);
  return records_page_;
}

QWidget* TMainWindow::BuildPrintPage() {
  print_page_ = Named<QWidget>("printPage");
  auto* page = new QVBoxLayout(print_page_);

  print_settings_group_ = Named<QGroupBox>("printSettingsGroup", print_page_);
  auto* print = new QGridLayout(print_settings_group_);
  label_format_label_ = Named<QLabel>("labelFormatLabel", print_settings_group_);
  // The long format descriptions fill this box, so its popup is held inside the window.
  label_format_combo_ = Named<TWindowBoundComboBox>("labelFormatCombo", print_settings_group_);
  // The combo box keeps its own width whatever the language's descriptions.
  label_format_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // With the adjust policy above, 50 characters fix the box's width whatever its items are, so the
  // group's layout stays put when the list is filled.
  label_format_combo_->setMinimumContentsLength(50);
  label_format_label_->setBuddy(label_format_combo_);
  print_text1_check_ = Named<QCheckBox>("printText1Check", print_settings_group_);
  print_text2_check_ = Named<QCheckBox>("printText2Check", print_settings_group_);
  print_text1_check_->setChecked(true);
  print_text2_check_->setChecked(true);
  print->addWidget(label_format_label_, 0, 0);
  print->addWidget(label_format_combo_, 0, 1);
  // Both checks go in column 1, under the combo box, so they line up with it.
  print->addWidget(print_text1_check_, 1, 1);
  print->addWidget(print_text2_check_, 2, 1);
  // The empty column 2 takes all the spare width, which keeps the controls packed to the left.
  print->setColumnStretch(2, 1);
  page->addWidget(print_settings_group_);

  printed_records_group_ = Named<QGroupBox>("printedRecordsGroup", print_page_);
  auto* which = new QVBoxLayout(printed_records_group_);
  print_all_radio_ = Named<QRadioButton>("printAllRadio", printed_records_group_);
  print_listed_radio_ = Named<QRadioButton>("printListedRadio", printed_records_group_);
  print_all_radio_->setChecked(true);
  which->addWidget(print_all_radio_);
  which->addWidget(print_listed_radio_);
  page->addWidget(printed_records_group_);

  printer_group_ = Named<QGroupBox>("printerGroup", print_page_);
  auto* printer = new QHBoxLayout(printer_group_);
  printer_combo_ = Named<QComboBox>("printerCombo", printer_group_);
  // A plain combo box: unlike the label formats, its popup is not held inside the window.
  printer_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  printer_combo_->setMinimumContentsLength(40);
  printer->addWidget(printer_combo_);
  printer->addStretch();
  page->addWidget(printer_group_);

  print_run_group_ = Named<QGroupBox>("printRunGroup", print_page_);
  auto* run = new QHBoxLayout(print_run_group_);
  print_button_ = Named<QPushButton>("printButton", print_run_group_);
  run->addWidget(print_button_);
  run->addStretch();
  page->addWidget(print_run_group_);
  page->addStretch();
  return print_page_;
}

// The parameters page holds a nested tab widget with a single tab, the operations page.
QWidget* TMainWindow::BuildParameterPage() {
  parameters_page_ = Named<QWidget>("parametersPage");
  auto* page = new QVBoxLayout(parameters_page_);
  parameter_pages_ = Named<QTabWidget>("parameterPages", parameters_page_);
  operations_page_ = Named<QWidget>("operationsPage");
  auto* various = new QVBoxLayout(operations_page_);

  language_group_ = Named<QGroupBox>("languageGroup", operations_page_);
  auto* languages = new QVBoxLayout(language_group_);
  // The language names are written in their own languages and set only here. SetTexts never
  // touches them, so they read the same in every interface language.
  french_radio_ = Named<QRadioButton>("frenchRadio", "Français", language_group_);
  english_radio_ = Named<QRadioButton>("englishRadio", "English", language_group_);
  portuguese_radio_ =
      Named<QRadioButton>("portugueseRadio", QString::fromUtf8("Português"), language_group_);
  spanish_radio_ =
      Named<QRadioButton>("spanishRadio", QString::fromUtf8("Español"), language_group_);
  french_radio_->setChecked(true);
  apply_language_button_ = Named<QPushButton>("applyLanguageButton", language_group_);
  for (QWidget* control :
       std::initializer_list<QWidget*>{french_radio_, english_radio_, portuguese_radio_,
                                       spanish_radio_, apply_language_button_}) {
    languages->addWidget(control, 0, Qt::AlignLeft);
  }
  various->addWidget(language_group_);

  exceptional_group_ = Named<QGroupBox>("exceptionalGroup", operations_page_);
  auto* exceptional = new QHBoxLayout(exceptional_group_);
  // This button's handler asks twice before it deletes anything.
  erase_all_button_ = Named<QPushButton>("eraseAllButton", exceptional_group_);
  exceptional->addWidget(erase_all_button_);
  exceptional->addStretch();
  various->addWidget(exceptional_group_);
  various->addStretch();

  parameter_pages_->addTab(operations_page_, QString());
  page->addWidget(parameter_pages_);
  return parameters_page_;
}

void TMainWindow::BuildPopupMenu() {
  record_menu_ = Named<QMenu>("recordMenu", this);
  // Each command has two QActions: the window's own action, which carries the command, and a menu
  // item in record_menu_ that triggers it and copies its enabled state whenever it changes.
  auto item = [this](QAction*& menu_item, QAction*& action, const char* item_name,
                     const char* action_name) {
    action = Named<QAction>(action_name, this);
    menu_item = Named<QAction>(item_name, record_menu_);
    record_menu_->addAction(menu_item);
    connect(menu_item, &QAction::triggered, action, &QAction::trigger);
    connect(action, &QAction::changed, menu_item,
            [menu_item, action] { menu_item->setEnabled(action->isEnabled()); });
  };
  item(add_menu_item_, add_record_action_, "addMenuItem", "addRecordAction");
  item(view_edit_menu_item_, view_edit_record_action_, "viewEditMenuItem", "viewEditRecordAction");
  item(delete_menu_item_, delete_record_action_, "deleteMenuItem", "deleteRecordAction");
  // Toggling the flag has only a menu item. No push button runs it.
  item(toggle_flag_menu_item_, toggle_flag_action_, "toggleFlagMenuItem", "toggleFlagAction");
  // These need the buttons that BuildRecordPage built.
  RunsAction(add_button_, add_record_action_);
  RunsAction(view_edit_button_, view_edit_record_action_);
  RunsAction(delete_button_, delete_record_action_);
}

// Each text from `text` is converted by AnsiToQString and put on its control. Every pointer here
// must already be set.
void TMainWindow::SetTexts(const std::function<std::string(int)>& text) {
  auto t = [&text](int n) { return zl::dataset::AnsiToQString(text(n)); };
  restore_button_->setToolTip(t(kTextRestoreButtonHint));
  backup_button_->setToolTip(t(kTextBackupButtonHint));
  about_button_->setText(t(kTextAboutButton));
  about_button_->setToolTip(t(kTextAboutButtonHint));
  help_button_->setText(t(kTextHelpButton));
  help_button_->setToolTip(t(kTextHelpButtonHint));
  // Pages are found by indexOf, so a tab that is moved still gets its own title.
  pages_->setTabText(pages_->indexOf(records_page_), t(kTextRecordsPage));
  pages_->setTabText(pages_->indexOf(print_page_), t(kTextPrintPage));
  pages_->setTabText(pages_->indexOf(parameters_page_), t(kTextParametersPage));
  criteria_group_->setTitle(t(kTextCriteriaGroup));
  barcode_criterion_label_->setText(t(kTextBarcode));
  text1_criterion_label_->setText(t(kTextText1Criterion));
  text2_criterion_label_->setText(t(kTextText2Criterion));
  flag_group_->setTitle(t(kTextFlagGroup));
  add_button_->setText(t(kTextAddCommand));
  // A command's button and its menu item always get the same caption; the button also gets a
  // tooltip.
  add_menu_item_->setText(t(kTextAddCommand));
  add_button_->setToolTip(t(kTextAddCommandHint));
  view_edit_button_->setText(t(kTextViewEditCommand));
  view_edit_menu_item_->setText(t(kTextViewEditCommand));
  view_edit_button_->setToolTip(t(kTextViewEditCommandHint));
  import_button_->setText(t(kTextImportCommand));
  import_button_->setToolTip(t(kTextImportCommandHint));
  refresh_button_->setToolTip(t(kTextRefreshButtonHint));
  print_settings_group_->setTitle(t(kTextPrintSettingsGroup));
  label_format_label_->setText(t(kTextLabelFormat));
  print_text1_check_->setText(t(kTextPrintText1));
  print_text2_check_->setText(t(kTextPrintText2));
  printed_records_group_->setTitle(t(kTextPrintedRecordsGroup));
  print_all_radio_->setText(t(kTextPrintAll));
  print_listed_radio_->setText(t(kTextPrintListed));
  print_run_group_->setTitle(t(kTextPrintRunGroup));
  print_button_->setText(t(kTextPrintButton));
  quit_button_->setToolTip(t(kTextQuitButtonHint));
  parameter_pages_->setTabText(parameter_pages_->indexOf(operations_page_), t(kTextOperationsPage));
  apply_language_button_->setText(t(kTextApplyLanguageButton));
  exceptional_group_->setTitle(t(kTextExceptionalGroup));
  erase_all_button_->setText(t(kTextEraseAllButton));
  TDataSetModel& grid = record_grid_->DataSource();
  // Columns 1 to 5 are cb, lib1, lib2, quantite and topp, in the order SetColumns gave them.
  grid.SetColumnTitle(1, t(kTextBarcodeTitle));
  grid.SetColumnTitle(2, t(kTextText1));
  grid.SetColumnTitle(3, t(kTextText2));
  grid.SetColumnTitle(4, t(kTextQuantityTitle));
  grid.SetColumnTitle(5, t(kTextFlagTitle));
  flagged_radio_->setText(t(kTextFlagged));
  unflagged_radio_->setText(t(kTextUnflagged));
  any_flag_radio_->setText(t(kTextAnyFlag));
  delete_button_->setText(t(kTextDeleteCommand));
  delete_menu_item_->setText(t(kTextDeleteCommand));
  delete_button_->setToolTip(t(kTextDeleteCommandHint));
  toggle_flag_menu_item_->setText(t(kTextToggleFlagCommand));
  printer_group_->setTitle(t(kTextPrinterGroup));
}

}  // namespace zl::app
