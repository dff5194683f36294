// The CSV import wizard driven through its widgets: texts in each language,
// the page states, the refusal of a missing file name, the preview, and the
// open dialog.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app_test_support.h"
#include "csv_import_wizard.h"

namespace zl::app::test {
namespace {

class ImportWizardTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Start();
  }
  void TearDown() override {
    wizard().hide();
    AppTest::TearDown();
  }

  TCsvImportWizard& wizard() { return *forms().ImportWizard; }

  // Shows the wizard without a modal loop, so that the test drives it.
  TCsvImportWizard& Open() {
    wizard().show();
    Settle();
    return wizard();
  }

  // The preview's texts: per row, the line number then the ten cells.
  std::vector<std::vector<std::string>> PreviewRows() {
    QAbstractItemModel& model = *wizard().sgrille1->model();
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
      std::vector<std::string> cells{model.headerData(row, Qt::Vertical).toString().toStdString()};
      for (int column = 0; column < model.columnCount(); ++column) {
        cells.push_back(model.index(row, column).data().toString().toStdString());
      }
      while (cells.size() > 1 && cells.back().empty()) cells.pop_back();
      rows.push_back(cells);
    }
    return rows;
  }

  std::vector<std::string> Items(const QComboBox& combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo.count(); ++i) items.push_back(combo.itemText(i).toStdString());
    return items;
  }
};

TEST_F(ImportWizardTest, TextsFollowTheLanguage) {
  struct Case {
    int language;
    const char* caption;
    const char* separator_label;
    const char* first_item;
    const char* no_field;
    const char* first_title;
    const char* barcode_label;
  };
  const Case cases[] = {
      {kFrench, "Importation données à partir de fichier csv", "Séparateur de champs", "Champs 1",
       "Pas de champs", "CHPS 1", "Code Barre"},
      {kEnglish, "Data importation from csv files", "Field separator", "Field 1", "No field",
       "Field 1", "Barcod"},
      {kPortuguese, "Importação de dados a partir de ficheiro csv", "Separador de campos",
       "Campo 1", "Nenhum campo", "CPO 1", "Código de barras"},
      {kSpanish, "Importación de datos desde fichero csv", "Separador de campos", "Campo 1",
       "Ningún campo", "CPO 1", "Código de barras"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    AppState().Settings.Language = c.language;
    TCsvImportWizard& w = Open();
    EXPECT_EQ(w.windowTitle().toStdString(), c.caption);
    EXPECT_EQ(w.Labseparateur->text().toStdString(), c.separator_label);
    EXPECT_EQ(w.labcodebarre->text().toStdString(), c.barcode_label);
    EXPECT_EQ(w.combcb->count(), 10);
    EXPECT_EQ(w.combt1->count(), 10);
    EXPECT_EQ(w.combcb->itemText(0).toStdString(), c.first_item);
    EXPECT_EQ(w.combt2->count(), 11);
    EXPECT_EQ(w.combQuantite->itemText(10).toStdString(), c.no_field);
    EXPECT_EQ(w.sgrille1->model()->headerData(0, Qt::Horizontal).toString().toStdString(),
              c.first_title);
    w.hide();
    // Every remark of the import has its text in the language.
    for (int key = static_cast<int>(TExtraText::kImportLineTooLong);
         key <= static_cast<int>(TExtraText::kImportStopped); ++key) {
      EXPECT_FALSE(GetExtraText(static_cast<TExtraText>(key)).empty()) << key;
    }
  }
  AppState().Settings.Language = kFrench;
  EXPECT_EQ(Open().sgrille1->model()->headerData(9, Qt::Horizontal).toString().toStdString(),
            "CHPS 10");
  EXPECT_EQ(Items(*wizard().combcb).back(), "Champs 10");
}

TEST_F(ImportWizardTest, EachShowStartsOnPageOneWithTheDefaults) {
  TCsvImportWizard& w = Open();
  auto expect_page_one = [&] {
    EXPECT_EQ(w.Page(), 1);
    EXPECT_EQ(w.PageControl1->currentIndex(), 0);
    EXPECT_FALSE(w.bprecedent->isEnabled());
    EXPECT_TRUE(w.bsuivant->isEnabled());
    EXPECT_TRUE(w.bimport->isHidden());
    EXPECT_EQ(w.combSepa->currentText().toStdString(), ",");
    EXPECT_EQ(Items(*w.combSepa), (std::vector<std::string>{",", ";"}));
    EXPECT_EQ(w.CombnbLentete->currentText().toStdString(), "0");
    EXPECT_EQ(w.CombnbLentete->count(), 7);
    EXPECT_EQ(w.combcb->currentIndex(), 0);
    EXPECT_EQ(w.combt1->currentIndex(), 1);
    EXPECT_EQ(w.combt2->currentIndex(), 2);
    EXPECT_EQ(w.combQuantite->currentIndex(), 10);
    EXPECT_EQ(w.sgrille1->model()->columnCount(), 10);
    EXPECT_EQ(w.sgrille1->model()->rowCount(), 0);
  };
  expect_page_one();

  zl::test::WriteFile(path("a.csv"), "1,2\n");
  w.LabchemFic->setText(QString::fromStdString(path("a.csv")));
  w.combSepa->setCurrentIndex(1);
  w.bsuivant->click();
  EXPECT_EQ(w.Page(), 2);
  EXPECT_TRUE(w.bprecedent->isEnabled());
  EXPECT_FALSE(w.bsuivant->isEnabled());
  EXPECT_FALSE(w.bimport->isHidden());
  w.combQuantite->setCurrentIndex(3);

  // Shown again: the defaults and page 1; the file name stays.
  w.hide();
  Open();
  expect_page_one();
  EXPECT_EQ(w.LabchemFic->text().toStdString(), path("a.csv"));
}

TEST_F(ImportWizardTest, NextWithoutAFileNameIsRefused) {
  AppState().Settings.Language = kEnglish;
  TCsvImportWizard& w = Open();
  messages().clear();
  w.bsuivant->click();
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, "The file is not selected");
  EXPECT_EQ(messages()[0].caption, "Operation cancelled");
  EXPECT_EQ(w.Page(), 1);
}

TEST_F(ImportWizardTest, PreviewShowsEveryLineWithItsNumber) {
  zl::test::WriteFile(path("p.csv"),
                      "code;texte\r\n"
                      "\r\n"
                      "111;\"Vis 3;5\";x\r\n"
                      "   \r\n"
                      "222;\"dit \"\"oui\"\"\"\r\n"
                      "1;2;3;4;5;6;7;8;9;10;11;12\r\n"
                      "\"open;quote\r\n");
  TCsvImportWizard& w = Open();
  w.LabchemFic->setText(QString::fromStdString(path("p.csv")));
  w.combSepa->setCurrentIndex(1);
  w.CombnbLentete->setCurrentIndex(1);
  w.bsuivant->click();
  ASSERT_EQ(w.Page(), 2);
  using Rows = std::vector<std::vector<std::string>>;
  const Rows expected = {
      {"3", "111", "Vis 3;5", "x"},
      {"5", "222", "dit oui"},
      {"6", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
      {"7", "open;quote"},
  };
  EXPECT_EQ(PreviewRows(), expected);

  // Back, then with ',' and no header line: the new preview replaces the
  // last one.
  w.bprecedent->click();
  EXPECT_EQ(w.Page(), 1);
  w.combSepa->setCurrentIndex(0);
  w.CombnbLentete->setCurrentIndex(0);
  w.bsuivant->click();
  const Rows rows = PreviewRows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "code;texte"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"3", "111;Vis 3;5;x"}));

  // A file that is gone shows an empty preview.
  w.bprecedent->click();
  w.LabchemFic->setText(QString::fromStdString(path("gone.csv")));
  w.bsuivant->click();
  EXPECT_EQ(w.Page(), 2);
  EXPECT_EQ(w.sgrille1->model()->rowCount(), 0);
}

TEST_F(ImportWizardTest, PreviewConvertsUtf8) {
  zl::test::WriteFile(path("u.csv"), "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9,\xE2\x82\xAC\n");
  TCsvImportWizard& w = Open();
  w.LabchemFic->setText(QString::fromStdString(path("u.csv")));
  w.bsuivant->click();
  EXPECT_EQ(PreviewRows(),
            (std::vector<std::vector<std::string>>{{"1", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}}));
}

TEST_F(ImportWizardTest, PreviousAndNextKeepTheSettings) {
  zl::test::WriteFile(path("k.csv"), "h\nh\na;b\n");
  TCsvImportWizard& w = Open();
  w.LabchemFic->setText(QString::fromStdString(path("k.csv")));
  w.combSepa->setCurrentIndex(1);
  w.CombnbLentete->setCurrentIndex(2);
  w.bsuivant->click();
  w.combcb->setCurrentIndex(4);
  w.combt1->setCurrentIndex(9);
  w.combt2->setCurrentIndex(10);
  w.combQuantite->setCurrentIndex(1);
  w.bprecedent->click();
  EXPECT_EQ(w.combSepa->currentIndex(), 1);
  EXPECT_EQ(w.CombnbLentete->currentIndex(), 2);
  w.bsuivant->click();
  EXPECT_EQ(PreviewRows(), (std::vector<std::vector<std::string>>{{"3", "a", "b"}}));
  const TImportSettings settings = w.Settings();
  EXPECT_EQ(settings.FileName, path("k.csv"));
  EXPECT_EQ(settings.Separator, ';');
  EXPECT_EQ(settings.HeaderLines, 2);
  EXPECT_EQ(settings.Fields.Barcode, 5);
  EXPECT_EQ(settings.Fields.Text1, 10);
  EXPECT_EQ(settings.Fields.Text2, 0);
  EXPECT_EQ(settings.Fields.Quantity, 2);
}

TEST_F(ImportWizardTest, OpenDialogListsCsvFilesOfEitherCase) {
  zl::test::WriteFile(path("a.csv"), "1\n");
  zl::test::WriteFile(path("B.CSV"), "1\n");
  zl::test::WriteFile(path("c.txt"), "1\n");
  TCsvImportWizard& w = Open();
  QFileDialog& dialog = *window().OpenDialog1;
  std::vector<std::string> listed;
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Sélectionnez le fichier csv");
    EXPECT_EQ(dialog.defaultSuffix().toStdString(), "csv");
    EXPECT_EQ(dialog.nameFilters(), QStringList{"fichier csv (*.csv)"});
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    dialog.setDirectory(QString::fromStdString(dir().string()));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (model == nullptr) {
      ADD_FAILURE() << "no file system model";
      dialog.reject();
      return;
    }
    const QModelIndex folder = model->index(QString::fromStdString(dir().string()));
    // The model lists the folder in the background, then filters it.
    auto list = [&] {
      listed.clear();
      for (int row = 0; row < model->rowCount(folder); ++row) {
        listed.push_back(model->fileName(model->index(row, 0, folder)).toStdString());
      }
      std::sort(listed.begin(), listed.end());
      return listed == std::vector<std::string>{"B.CSV", "a.csv"};
    };
    QElapsedTimer waited;
    waited.start();
    while (!list() && waited.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Typed as a user would (the name field has the focus).
    dialog.findChild<QLineEdit*>("fileNameEdit")->setText("B.CSV");
    static_cast<QDialog&>(dialog).accept();
  });
  w.Souvrir->click();
  EXPECT_EQ(listed, (std::vector<std::string>{"B.CSV", "a.csv"}));
  EXPECT_EQ(w.LabchemFic->text().toStdString(), path("B.CSV"));

  // Cancelled: the name stays.
  QTimer::singleShot(0, [&] { dialog.reject(); });
  w.Souvrir->click();
  EXPECT_EQ(w.LabchemFic->text().toStdString(), path("B.CSV"));
}

}  // namespace
}  // namespace zl::app::test
