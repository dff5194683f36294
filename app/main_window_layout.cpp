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
constexpr int kTextCriterionLength = 100;

template <typename T, typename... Args>
T* Named(const char* name, Args&&... args) {
  T* widget = new T(std::forward<Args>(args)...);
  widget->setObjectName(name);
  return widget;
}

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

  void showPopup() override {
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    if (popup == nullptr || popup == window()) return;
    const QRect bounds = window()->frameGeometry();
    QRect shown = popup->geometry();
    shown.setWidth(std::min(shown.width(), bounds.width()));
    if (shown.right() > bounds.right()) shown.moveRight(bounds.right());
    if (shown.left() < bounds.left()) shown.moveLeft(bounds.left());
    popup->setGeometry(shown);
  }
};

// A push button that runs an action and is enabled with it.
void RunsAction(QAbstractButton* button, QAction* action) {
  QObject::connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
  QObject::connect(action, &QAction::changed, button,
                   [button, action] { button->setEnabled(action->isEnabled()); });
  button->setEnabled(action->isEnabled());
}

}  // namespace

void TMainWindow::BuildControls() {
  OpenDialog1 = Named<QFileDialog>("OpenDialog1", this);
  SaveDialog1 = Named<QFileDialog>("SaveDialog1", this);
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(BuildToolBar());
  PagePrincipal = Named<QTabWidget>("PagePrincipal", central);
  PagePrincipal->addTab(BuildRecordPage(), QString());
  PagePrincipal->addTab(BuildPrintPage(), QString());
  PagePrincipal->addTab(BuildParameterPage(), QString());
  layout->addWidget(PagePrincipal, 1);
  setCentralWidget(central);
  statusBar()->setObjectName("StatusBar1");
  BuildPopupMenu();

  SetTexts([](int n) { return ShownText(BuiltInText(n, kFrench)); });

  ConnectDataCommands();
  ConnectRecordCommands();
  ConnectImportCommand();
  ConnectPrintCommands();
  ConnectHandler(Squitter, this, &TMainWindow::QuitButtonClicked);
  ConnectHandler(btappliquer, this, &TMainWindow::ApplyLanguageButtonClicked);
}

QWidget* TMainWindow::BuildToolBar() {
  auto* bar = new QWidget(this);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  spCharge = ToolButton("spCharge", QStyle::SP_DialogOpenButton, bar);
  spSauve = ToolButton("spSauve", QStyle::SP_DialogSaveButton, bar);
  sbinfos = ToolButton("sbinfos", QStyle::SP_MessageBoxInformation, bar);
  spAide = ToolButton("spAide", QStyle::SP_DialogHelpButton, bar);
  Squitter = ToolButton("Squitter", QStyle::SP_DialogCloseButton, bar);
  for (QToolButton* captioned : {sbinfos, spAide}) {
    captioned->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }
  for (QToolButton* button : {spCharge, spSauve, sbinfos, spAide}) layout->addWidget(button);
  layout->addStretch();
  layout->addWidget(Squitter);
  return bar;
}

QWidget* TMainWindow::BuildRecordPage() {
  Tabcompte = Named<QWidget>("Tabcompte");
  auto* page = new QVBoxLayout(Tabcompte);

  gbcritere = Named<QGroupBox>("gbcritere", Tabcompte);
  auto* criteria = new QHBoxLayout(gbcritere);
  auto* edits = new QGridLayout;
  auto edit = [&](QLabel*& label, QLineEdit*& line, const char* label_name, const char* name,
                  int max_length, int row) {
    label = Named<QLabel>(label_name, gbcritere);
    line = Named<QLineEdit>(name, gbcritere);
    line->setMaxLength(max_length);
    label->setBuddy(line);
    edits->addWidget(label, row, 0);
    edits->addWidget(line, row, 1);
  };
  edit(TexCbLabel, TexCb, "TexCbLabel", "TexCb", kBarcodeCriterionLength, 0);
  edit(text1Label, text1, "text1Label", "text1", kTextCriterionLength, 1);
  edit(text2Label, text2, "text2Label", "text2", kTextCriterionLength, 2);
  criteria->addLayout(edits, 1);
  gbtop = Named<QGroupBox>("gbtop", gbcritere);
  auto* top = new QGridLayout(gbtop);
  Ratop = Named<QRadioButton>("Ratop", gbtop);
  ranontop = Named<QRadioButton>("ranontop", gbtop);
  Ratoutes = Named<QRadioButton>("Ratoutes", gbtop);
  Ratoutes->setChecked(true);
  SpeedButton1 = ToolButton("SpeedButton1", QStyle::SP_BrowserReload, gbtop);
  top->addWidget(Ratop, 0, 0);
  top->addWidget(ranontop, 1, 0);
  top->addWidget(Ratoutes, 2, 0);
  top->addWidget(SpeedButton1, 0, 1, 3, 1, Qt::AlignCenter);
  criteria->addWidget(gbtop);
  page->addWidget(gbcritere);

  s = Named<TDBGrid>("s", Tabcompte);
  s->DataSource().setObjectName("DataSource1");
  QFont lib2_font = s->font();
  lib2_font.setFamily("Times New Roman");
  lib2_font.setStyleHint(QFont::Serif);
  lib2_font.setBold(true);
  s->SetColumns({
      {"num", "num", 64, false, {}},
      {"cb", "Code Barre", 144, true, {}},
      {"lib1", "Texte 1", 188, true, {}},
      {"lib2", "Texte 2", 182, true, lib2_font},
      {"quantite", "Qtite", 64, true, {}},
      {"topp", "Top", 47, true, {}},
  });
  s->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(s, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popupcompte->popup(s->viewport()->mapToGlobal(at)); });
  page->addWidget(s, 1);

  auto* buttons = new QHBoxLayout;
  sAjout = Named<QPushButton>("sAjout", Tabcompte);
  smodif = Named<QPushButton>("smodif", Tabcompte);
  ssupprime = Named<QPushButton>("ssupprime", Tabcompte);
  bimport = Named<QPushButton>("bimport", Tabcompte);
  for (QPushButton* button : {sAjout, smodif, ssupprime, bimport}) buttons->addWidget(button);
  buttons->addStretch();
  page->addLayout(buttons);
  return Tabcompte;
}

QWidget* TMainWindow::BuildPrintPage() {
  Tabachatremb = Named<QWidget>("Tabachatremb");
  auto* page = new QVBoxLayout(Tabachatremb);

  gpImp = Named<QGroupBox>("gpImp", Tabachatremb);
  auto* print = new QGridLayout(gpImp);
  Labtypeeti = Named<QLabel>("Labtypeeti", gpImp);
  CombListeEtiquette = Named<TWindowBoundComboBox>("CombListeEtiquette", gpImp);
  // The combo box keeps its own width whatever the language's descriptions.
  CombListeEtiquette->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  CombListeEtiquette->setMinimumContentsLength(50);
  Labtypeeti->setBuddy(CombListeEtiquette);
  topimpTexte1 = Named<QCheckBox>("topimpTexte1", gpImp);
  topimpTexte2 = Named<QCheckBox>("topimpTexte2", gpImp);
  topimpTexte1->setChecked(true);
  topimpTexte2->setChecked(true);
  print->addWidget(Labtypeeti, 0, 0);
  print->addWidget(CombListeEtiquette, 0, 1);
  print->addWidget(topimpTexte1, 1, 1);
  print->addWidget(topimpTexte2, 2, 1);
  print->setColumnStretch(2, 1);
  page->addWidget(gpImp);

  gbcritsup = Named<QGroupBox>("gbcritsup", Tabachatremb);
  auto* which = new QVBoxLayout(gbcritsup);
  Ratoutefiche = Named<QRadioButton>("Ratoutefiche", gbcritsup);
  Rafichem = Named<QRadioButton>("Rafichem", gbcritsup);
  Ratoutefiche->setChecked(true);
  which->addWidget(Ratoutefiche);
  which->addWidget(Rafichem);
  page->addWidget(gbcritsup);

  Gimprimante = Named<QGroupBox>("Gimprimante", Tabachatremb);
  auto* printer = new QHBoxLayout(Gimprimante);
  CombImprimante = Named<QComboBox>("CombImprimante", Gimprimante);
  CombImprimante->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  CombImprimante->setMinimumContentsLength(40);
  printer->addWidget(CombImprimante);
  printer->addStretch();
  page->addWidget(Gimprimante);

  gbpcodbar = Named<QGroupBox>("gbpcodbar", Tabachatremb);
  auto* run = new QHBoxLayout(gbpcodbar);
  btimprime = Named<QPushButton>("btimprime", gbpcodbar);
  run->addWidget(btimprime);
  run->addStretch();
  page->addWidget(gbpcodbar);
  page->addStretch();
  return Tabachatremb;
}

QWidget* TMainWindow::BuildParameterPage() {
  tabpara = Named<QWidget>("tabpara");
  auto* page = new QVBoxLayout(tabpara);
  PageParametres = Named<QTabWidget>("PageParametres", tabpara);
  tabopdiv = Named<QWidget>("tabopdiv");
  auto* various = new QVBoxLayout(tabopdiv);

  GLangue = Named<QGroupBox>("GLangue", tabopdiv);
  auto* languages = new QVBoxLayout(GLangue);
  lfrancais = Named<QRadioButton>("lfrancais", "Français", GLangue);
  langlais = Named<QRadioButton>("langlais", "English", GLangue);
  lportugais = Named<QRadioButton>("lportugais", QString::fromUtf8("Português"), GLangue);
  lespagnol = Named<QRadioButton>("lespagnol", QString::fromUtf8("Español"), GLangue);
  lfrancais->setChecked(true);
  btappliquer = Named<QPushButton>("btappliquer", GLangue);
  for (QWidget* control :
       std::initializer_list<QWidget*>{lfrancais, langlais, lportugais, lespagnol, btappliquer}) {
    languages->addWidget(control, 0, Qt::AlignLeft);
  }
  various->addWidget(GLangue);

  gpopexe = Named<QGroupBox>("gpopexe", tabopdiv);
  auto* exceptional = new QHBoxLayout(gpopexe);
  sdetruiretoutedonnee = Named<QPushButton>("sdetruiretoutedonnee", gpopexe);
  exceptional->addWidget(sdetruiretoutedonnee);
  exceptional->addStretch();
  various->addWidget(gpopexe);
  various->addStretch();

  PageParametres->addTab(tabopdiv, QString());
  page->addWidget(PageParametres);
  return tabpara;
}

void TMainWindow::BuildPopupMenu() {
  popupcompte = Named<QMenu>("popupcompte", this);
  auto item = [this](QAction*& menu_item, QAction*& action, const char* item_name,
                     const char* action_name) {
    action = Named<QAction>(action_name, this);
    menu_item = Named<QAction>(item_name, popupcompte);
    popupcompte->addAction(menu_item);
    connect(menu_item, &QAction::triggered, action, &QAction::trigger);
    connect(action, &QAction::changed, menu_item,
            [menu_item, action] { menu_item->setEnabled(action->isEnabled()); });
  };
  item(majoutcompte, acajoutcompte, "majoutcompte", "acajoutcompte");
  item(mvisumodifcompte, acvisumodifcompte, "mvisumodifcompte", "acvisumodifcompte");
  item(msupprimecompte, acsupprimecompte, "msupprimecompte", "acsupprimecompte");
  item(Changerletop1, acchangetop, "Changerletop1", "acchangetop");
  RunsAction(sAjout, acajoutcompte);
  RunsAction(smodif, acvisumodifcompte);
  RunsAction(ssupprime, acsupprimecompte);
}

void TMainWindow::SetTexts(const std::function<std::string(int)>& text) {
  auto t = [&text](int n) { return zl::dataset::AnsiToQString(text(n)); };
  spCharge->setToolTip(t(1));
  spSauve->setToolTip(t(2));
  sbinfos->setText(t(4));
  sbinfos->setToolTip(t(5));
  spAide->setText(t(6));
  spAide->setToolTip(t(7));
  PagePrincipal->setTabText(PagePrincipal->indexOf(Tabcompte), t(8));
  PagePrincipal->setTabText(PagePrincipal->indexOf(Tabachatremb), t(9));
  PagePrincipal->setTabText(PagePrincipal->indexOf(tabpara), t(10));
  gbcritere->setTitle(t(11));
  TexCbLabel->setText(t(12));
  text1Label->setText(t(13));
  text2Label->setText(t(14));
  gbtop->setTitle(t(15));
  sAjout->setText(t(16));
  majoutcompte->setText(t(16));
  sAjout->setToolTip(t(17));
  smodif->setText(t(18));
  mvisumodifcompte->setText(t(18));
  smodif->setToolTip(t(19));
  bimport->setText(t(20));
  bimport->setToolTip(t(21));
  SpeedButton1->setToolTip(t(22));
  gpImp->setTitle(t(23));
  Labtypeeti->setText(t(24));
  topimpTexte1->setText(t(25));
  topimpTexte2->setText(t(26));
  gbcritsup->setTitle(t(27));
  Ratoutefiche->setText(t(28));
  Rafichem->setText(t(29));
  gbpcodbar->setTitle(t(30));
  btimprime->setText(t(31));
  Squitter->setToolTip(t(32));
  PageParametres->setTabText(PageParametres->indexOf(tabopdiv), t(33));
  btappliquer->setText(t(34));
  gpopexe->setTitle(t(35));
  sdetruiretoutedonnee->setText(t(36));
  TDataSetModel& grid = s->DataSource();
  grid.SetColumnTitle(1, t(45));
  grid.SetColumnTitle(2, t(46));
  grid.SetColumnTitle(3, t(47));
  grid.SetColumnTitle(4, t(122));
  grid.SetColumnTitle(5, t(121));
  Ratop->setText(t(115));
  ranontop->setText(t(116));
  Ratoutes->setText(t(117));
  ssupprime->setText(t(118));
  msupprimecompte->setText(t(118));
  ssupprime->setToolTip(t(119));
  Changerletop1->setText(t(120));
  Gimprimante->setTitle(t(136));
}

}  // namespace zl::app
