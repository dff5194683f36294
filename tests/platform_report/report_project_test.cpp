// The report project: the built-in reports, opening afresh, finding and
// destroying components, and the project file that may replace the built-in
// project.
#include "platform/report/report_project.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPicture>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

#include "label_checks.h"
#include "platform/report/data_text_component.h"
#include "platform/report/ean_barcode_component.h"
#include "platform/report/page_renderer.h"
#include "platform/report/report.h"
#include "platform/report/report_error.h"
#include "platform/report/report_output.h"
#include "platform/report/report_page.h"
#include "project_json.h"
#include "test_support.h"

namespace {

using zl::report::BoxComponent;
using zl::report::DataTextComponent;
using zl::report::EanBarCodeComponent;
using zl::report::EReportError;
using zl::report::Report;
using zl::report::ReportComponent;
using zl::report::ReportPage;
using zl::report::ReportParams;
using zl::report::ReportProject;

// An output that keeps what each sheet printed: the report, the printer and
// the value every component of the page shows.
class RecordingOutput : public zl::report::ReportOutput {
 public:
  // The record of one printed sheet.
  struct Sheet {
    std::string report;
    std::string printer;
    // Only BoxComponent children get an entry, keyed by component name.
    std::map<std::string, QString> shown;  // component name -> value
  };
  // Records the sheet instead of drawing it. Each box's value is looked up by the component's
  // Param, so a missing parameter shows whatever Value gives for it: the tests expect an empty
  // text.
  bool PrintSheet(const Report& report, const ReportPage& page,
                  const ReportParams& values) override {
    Sheet sheet{report.Name(), report.PrinterName(), {}};
    for (const auto& child : page.Children()) {
      const auto* box = dynamic_cast<const BoxComponent*>(child.get());
      if (box != nullptr) sheet.shown[box->Name()] = values.Value(box->Param());
    }
    sheets.push_back(std::move(sheet));
    // Returning true tells the caller that the sheet was printed.
    return true;
  }
  // Nothing to close, since nothing was opened.
  void EndJob() override {}
  std::vector<Sheet> sheets;
};

template <typename T>
const T* As(const ReportComponent* component) {
  // dynamic_cast yields null both for a null component and for one of another type, so a single
  // ASSERT_NE checks both that the component exists and what kind it is.
  return dynamic_cast<const T*>(component);
}

TEST(ReportProjectTest, BuiltInReportsHoldEverySlotOfTheirSheet) {
  ReportProject project;
  project.Open();
  // Checks the built-in formats 1 to 14 against the sheet layouts from label_checks.h.
  for (int format = 1; format <= 14; ++format) {
    SCOPED_TRACE("format " + std::to_string(format));
    const auto& sheet = zl::test::SheetOfFormat(format);
    const std::string page = "etiquette" + std::to_string(format) + ".page1";
    ASSERT_NE(As<Report>(project.FindComponent("etiquette" + std::to_string(format))), nullptr);
    ASSERT_NE(As<ReportPage>(project.FindComponent(page)), nullptr);
    // Slot n owns EANBarCoden and the texts DataText(2n-1) and DataText(2n); for slot 3 these are
    // EANBarCode3, DataText5 and DataText6.
    for (int slot = 1; slot <= sheet.Count(); ++slot) {
      const std::string n = std::to_string(slot);
      const auto* bars = As<EanBarCodeComponent>(project.FindComponent(page + ".EANBarCode" + n));
      const auto* text1 = As<DataTextComponent>(
          project.FindComponent(page + ".DataText" + std::to_string(2 * slot - 1)));
      const auto* text2 = As<DataTextComponent>(
          project.FindComponent(page + ".DataText" + std::to_string(2 * slot)));
      ASSERT_NE(bars, nullptr) << slot;
      ASSERT_NE(text1, nullptr) << slot;
      EXPECT_EQ(bars->Param(), "cb" + n);
      EXPECT_EQ(text1->Param(), "cbliba" + n);
      // Text 1 on top, the bars below it, inside the label.
      EXPECT_TRUE(sheet.Cell(slot).contains(bars->Box()));
      // The 1e-9 leaves room for rounding when box edges meet exactly.
      EXPECT_LE(text1->Box().bottom(), bars->Box().top() + 1e-9);
      // On sheets with one text per slot the even-numbered text must not exist.
      if (sheet.one_text) {
        EXPECT_EQ(text2, nullptr);
      } else {
        ASSERT_NE(text2, nullptr) << slot;
        EXPECT_EQ(text2->Param(), "cblibb" + n);
        EXPECT_GE(text2->Box().top(), bars->Box().bottom() - 1e-9);
        EXPECT_TRUE(sheet.Cell(slot).contains(text2->Box()));
      }
    }
    // The bar code one past the slot count must be absent, so no sheet holds extra slots.
    EXPECT_EQ(project.FindComponent(page + ".EANBarCode" + std::to_string(sheet.Count() + 1)),
              nullptr);
  }
}

TEST(ReportProjectTest, FindsByDottedNameIgnoringCase) {
  ReportProject project;
  project.Open();
  // The lookup ignores case in every dotted part, while FullName gives back the stored spelling.
  const ReportComponent* found = project.FindComponent("ETIQUETTE2.Page1.eanbarcode24");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->FullName(), "etiquette2.page1.EANBarCode24");
  // Find on a component resolves a path relative to that component, so it reaches the same object
  // as the full name from the project.
  EXPECT_EQ(project.FindComponent("etiquette2")->Find("page1.DataText48"),
            project.FindComponent("etiquette2.page1.DataText48"));
  // Each of these must fail: an empty name, a report past 14, a page that is not there, a text
  // past the 48 of this sheet, an empty segment, and a path that goes below a leaf component.
  for (const char* missing : {"", "etiquette15", "etiquette2.page2", "etiquette2.page1.DataText49",
                              "etiquette2..page1", "etiquette2.page1.EANBarCode1.x"}) {
    EXPECT_EQ(project.FindComponent(missing), nullptr) << missing;
  }
}

TEST(ReportProjectTest, OpenStartsAfreshAndCloseForgetsEverything) {
  ReportProject project;
  project.Open();
  auto* report = dynamic_cast<Report*>(project.FindComponent("etiquette1"));
  // Changes the printer, a font, the component list and a parameter, all of which the next Open
  // must undo.
  report->SetPrinterName("Office");
  dynamic_cast<BoxComponent*>(project.FindComponent("etiquette1.page1.DataText1"))
      ->SetFontName("Serif");
  project.DestroyComponent(project.FindComponent("etiquette1.page1.EANBarCode12"));
  EXPECT_EQ(project.FindComponent("etiquette1.page1.EANBarCode12"), nullptr);
  EXPECT_NE(project.FindComponent("etiquette1.page1.EANBarCode11"), nullptr);
  project.SetParam("cb1", "5901234123457");

  // Opening again rebuilds the project: the printer becomes empty, the destroyed bar code returns,
  // the font is the default one and the parameters are cleared.
  project.Open();
  EXPECT_EQ(dynamic_cast<Report*>(project.FindComponent("etiquette1"))->PrinterName(), "");
  EXPECT_NE(project.FindComponent("etiquette1.page1.EANBarCode12"), nullptr);
  EXPECT_EQ(
      dynamic_cast<BoxComponent*>(project.FindComponent("etiquette1.page1.DataText1"))->FontName(),
      "DejaVu Sans");
  EXPECT_EQ(project.Params().Value("cb1"), "");

  // After Close every lookup gives null and ExecuteReport throws before any sheet reaches the
  // output.
  project.Close();
  EXPECT_FALSE(project.Active());
  EXPECT_EQ(project.FindComponent("etiquette1"), nullptr);
  RecordingOutput output;
  EXPECT_THROW(project.ExecuteReport("etiquette1", output), EReportError);
  EXPECT_TRUE(output.sheets.empty());
}

TEST(ReportProjectTest, ExecuteReportPrintsItsPageWithTheParameters) {
  ReportProject project;
  project.Open();
  dynamic_cast<Report*>(project.FindComponent("etiquette9"))->SetPrinterName("Office");
  project.SetParam("cb1", "5901234123457");
  // The value is given in Windows-1252 bytes; the check on DataText1 expects the decoded QString.
  project.SetParam("cbliba1", "Cr\xE8me");  // Windows-1252
  // Set but never shown, because etiquette9 has one text per slot and no component reads cblibb1.
  project.SetParam("cblibb1", "unused");
  // A destroyed component prints nothing, so it has no entry in shown.
  project.DestroyComponent(project.FindComponent("etiquette9.page1.EANBarCode44"));
  RecordingOutput output;
  // The report name ignores case too, yet the recorded name is the stored "etiquette9".
  ASSERT_TRUE(project.ExecuteReport("Etiquette9", output));
  ASSERT_EQ(output.sheets.size(), 1u);
  const auto& sheet = output.sheets[0];
  EXPECT_EQ(sheet.report, "etiquette9");
  EXPECT_EQ(sheet.printer, "Office");
  EXPECT_EQ(sheet.shown.at("EANBarCode1"), "5901234123457");
  EXPECT_EQ(sheet.shown.at("DataText1"), QString::fromUtf8("Crème"));
  // A parameter that was never set shows as empty text.
  EXPECT_EQ(sheet.shown.at("EANBarCode2"), "");
  EXPECT_EQ(sheet.shown.count("EANBarCode44"), 0u);
  EXPECT_EQ(sheet.shown.count("DataText2"), 0u);  // one text on this sheet

  try {
    // There is no report past etiquette14, so the lookup fails and the error names the requested
    // report.
    project.ExecuteReport("etiquette15", output);
    FAIL() << "an unknown report ran";
  } catch (const EReportError& e) {
    EXPECT_STREQ(e.what(), "The report \"etiquette15\" does not exist");
  }
}

// Components without a font name are drawn in the default font, on every
// paint device: a font of no family made the recording of a picture read
// through a null pointer.
TEST(ReportProjectTest, ComponentsWithoutAFontDrawInTheDefaultFont) {
  ReportProject project;
  project.Open();
  // Clears the font name of a text and of a bar code, so both have to fall back to the default
  // font.
  for (const char* name : {"etiquette1.page1.DataText1", "etiquette1.page1.EANBarCode1"}) {
    dynamic_cast<BoxComponent*>(project.FindComponent(name))->SetFontName("");
  }
  const auto* page = dynamic_cast<const ReportPage*>(project.FindComponent("etiquette1.page1"));
  ASSERT_NE(page, nullptr);
  ReportParams values;
  values.Set("cb1", "5901234123457");
  values.Set("cbliba1", "Texte");
  zl::report::PageRenderer renderer;
  // Prepare runs first with the same page and values that Render is then given.
  renderer.Prepare(*page, values);
  QPicture picture;
  {
    QPainter painter(&picture);
    // The painter is closed at the end of this scope, which ends the recording before the size is
    // read.
    renderer.Render(painter, *page, values, 1200 / 25.4);
  }
  // A non-empty picture shows that drawing reached the device without failing.
  EXPECT_GT(picture.size(), 0u);
}

// The project file beside the data, named as the program names it.
class ProjectFileTest : public zl::test::TempDirTest {
 protected:
  // FileName is the name handed to SetProjectFile and the one the errors quote, with two backslash
  // characters before the file name; DiskName is where the tests put the file, and loading
  // FileName is expected to reach it.
  std::string FileName() const { return dir().string() + "\\\\docimp.rav"; }
  std::string DiskName() const { return path("docimp.rav"); }

  // Writes the built-in project changed by `edit` as the project file.
  void WriteProject(const std::function<void(QJsonObject&)>& edit) {
    // Starts from the built-in project text, so the file differs only by what edit changes.
    QJsonObject root = QJsonDocument::fromJson(ReportProject::BuiltInText()).object();
    edit(root);
    zl::test::WriteFile(DiskName(), QJsonDocument(root).toJson().toStdString());
  }

  void SetAge(std::filesystem::file_time_type::duration from_program) {
    // The running test binary serves as the program whose write time the project file is compared
    // against.
    const auto program =
        std::filesystem::last_write_time(std::filesystem::read_symlink("/proc/self/exe"));
    // Sets the file's write time as an offset from the program's: positive means newer.
    std::filesystem::last_write_time(DiskName(), program + from_program);
  }
};

TEST_F(ProjectFileTest, NewerThanTheProgram) {
  ReportProject project;
  project.SetProjectFile(FileName());
  // With no file present, there is nothing newer.
  EXPECT_FALSE(project.ProjectFileIsNewer());  // no file
  WriteProject([](QJsonObject&) {});
  SetAge(std::chrono::hours(1));
  EXPECT_TRUE(project.ProjectFileIsNewer());
  SetAge(-std::chrono::hours(1));
  EXPECT_FALSE(project.ProjectFileIsNewer());
  // A FIFO, however new, is not a project file to offer.
  std::filesystem::remove(DiskName());
  // A FIFO takes the file's place under the same name, and setting a newer time does not make it
  // count.
  ASSERT_EQ(mkfifo(DiskName().c_str(), 0600), 0);
  SetAge(std::chrono::hours(1));
  EXPECT_FALSE(project.ProjectFileIsNewer());
}

TEST_F(ProjectFileTest, LoadedFileIsTheSourceOfEveryOpen) {
  WriteProject([](QJsonObject& root) {
    QJsonArray reports = root["reports"].toArray();
    // Index 3 is etiquette4, and components[1] is its DataText1, as the checks below confirm. The
    // extra component is a copy of that text under a new name.
    QJsonObject report = reports[3].toObject();
    report["printer"] = "Atelier";
    reports[3] = report;
    root["reports"] = reports;
    zl::test::EditComponents(root, 3, [](QJsonArray& components) {
      QJsonObject text = components[1].toObject();
      text["font"] = "Serif";
      components[1] = text;
      QJsonObject extra = text;
      extra["name"] = "DataTextExtra";
      components.append(extra);
    });
  });
  ReportProject project;
  project.SetProjectFile(FileName());
  project.LoadProjectFile();
  EXPECT_TRUE(project.UsesProjectFile());
  // Read once: later changes of the file do not reach the project.
  std::filesystem::remove(DiskName());
  for (int opening = 0; opening < 2; ++opening) {
    project.Open();
    EXPECT_EQ(dynamic_cast<Report*>(project.FindComponent("etiquette4"))->PrinterName(), "Atelier");
    EXPECT_EQ(dynamic_cast<BoxComponent*>(project.FindComponent("etiquette4.page1.DataText1"))
                  ->FontName(),
              "Serif");
    EXPECT_NE(project.FindComponent("etiquette4.page1.DataTextExtra"), nullptr);
    // Destroying the extra component shows that the second Open restores it from the loaded
    // project, not from the first opening's state.
    project.DestroyComponent(project.FindComponent("etiquette4.page1.DataTextExtra"));
  }
}

// The largest numbers that still fit the sheet are taken.
TEST_F(ProjectFileTest, BoxOfTheWholeSheetAndTheTallestTextAreTaken) {
  WriteProject([](QJsonObject& root) {
    zl::test::EditComponents(root, 0, [](QJsonArray& components) {
      QJsonObject bars = components[0].toObject();
      // The box is x, y, width and height in millimetres: 0, 0, 210, 297 covers the whole A4 sheet
      // and is read back exactly.
      bars["box"] = QJsonArray{0, 0, 210, 297};
      components[0] = bars;
      QJsonObject text = components[1].toObject();
      // 297 * 72 / 25.4 is about 841.9 points, the height of the sheet and the largest size
      // allowed.
      text["size"] = 297 * 72 / 25.4;
      components[1] = text;
    });
  });
  ReportProject project;
  project.SetProjectFile(FileName());
  project.LoadProjectFile();
  project.Open();
  EXPECT_EQ(As<BoxComponent>(project.FindComponent("etiquette1.page1.EANBarCode1"))->Box(),
            QRectF(0, 0, 210, 297));
}

TEST_F(ProjectFileTest, BrokenFileNamesTheGapAndTheBuiltInProjectStays) {
  const auto remove_named = [](int report, const char* name) {
    return [=](QJsonObject& root) {
      zl::test::EditComponents(root, report, [&](QJsonArray& components) {
        for (qsizetype i = 0; i < components.size(); ++i) {
          // Deleting at i and then decrementing i makes the loop look again at the element that
          // moved into that place.
          if (components[i].toObject()["name"] == name) components.removeAt(i--);
        }
      });
    };
  };
  // Changes one key of the first component of report 0, which the error messages name as
  // etiquette1.page1.EANBarCode1.
  const auto set_in_first = [](const char* key, QJsonValue value) {
    return [=](QJsonObject& root) {
      zl::test::EditComponents(root, 0, [&](QJsonArray& components) {
        QJsonObject first = components[0].toObject();
        first[key] = value;
        components[0] = first;
      });
    };
  };
  struct Case {
    const char* what;
    std::function<void()> write;
    const char* gap;
  };
  // Each case writes a broken file, and its gap is a text that the error message must contain.
  const std::vector<Case> cases = {
      {"missing", [] {}, "it cannot be read"},
      {"not JSON", [&] { zl::test::WriteFile(DiskName(), "{\"reports\": [ {\"name\": "); },
       "it is not valid JSON"},
      {"not an object", [&] { zl::test::WriteFile(DiskName(), "[1, 2]"); },
       "it does not hold one object"},
      {"no reports", [&] { WriteProject([](QJsonObject& root) { root.remove("reports"); }); },
       "the project has no list \"reports\""},
      {"report missing",
       [&] {
         WriteProject([](QJsonObject& root) {
           QJsonArray reports = root["reports"].toArray();
           // Index 4 is etiquette5, so that report is missing.
           reports.removeAt(4);
           root["reports"] = reports;
         });
       },
       "the report \"etiquette5\" is missing"},
      {"page missing",
       [&] {
         WriteProject([](QJsonObject& root) {
           QJsonArray reports = root["reports"].toArray();
           QJsonObject report = reports[6].toObject();
           // Empties the page list of etiquette7.
           report["pages"] = QJsonArray();
           reports[6] = report;
           root["reports"] = reports;
         });
       },
       "the page \"etiquette7.page1\" is missing"},
      {"component missing", [&] { WriteProject(remove_named(4, "DataText7")); },
       "the component \"etiquette5.page1.DataText7\" is missing"},
      {"bar code missing", [&] { WriteProject(remove_named(11, "EANBarCode65")); },
       "the component \"etiquette12.page1.EANBarCode65\" is missing"},
      {"kind changed", [&] { WriteProject(set_in_first("kind", "DataText")); },
       "\"etiquette1.page1.EANBarCode1\" is not a component of the same kind"},
      {"unknown kind", [&] { WriteProject(set_in_first("kind", "Picture")); },
       "the component \"etiquette1.page1.EANBarCode1\" is of an unknown kind \"Picture\""},
      {"no box",
       [&] {
         // A box of three numbers instead of four.
         WriteProject(set_in_first("box", QJsonArray{1, 2, 3}));
       },
       "the component \"etiquette1.page1.EANBarCode1\" has no \"box\" of four numbers"},
      {"no param", [&] { WriteProject(set_in_first("param", 5)); },
       "the component \"etiquette1.page1.EANBarCode1\" has no text \"param\""},
      {"twice", [&] { WriteProject(set_in_first("name", "DataText1")); },
       "\"etiquette1.page1.DataText1\" appears twice"},
      // Names that are not regular files are not even opened for reading:
      // a FIFO would wait for a writer, a device feed without end.
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(DiskName().c_str(), 0600), 0); },
       "it is not a regular file"},
      {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", DiskName()); },
       "it is not a regular file"},
      {"larger than any project",
       [&] {
         zl::test::WriteFile(DiskName(), "");
         // One byte over kMaxProjectFileSize, so the size check fails.
         std::filesystem::resize_file(DiskName(), ReportProject::kMaxProjectFileSize + 1);
       },
       "it is larger than"},
      // Numbers beyond the sheet would overflow the device's coordinates.
      {"text taller than the sheet",
       [&] {
         WriteProject([](QJsonObject& root) {
           zl::test::EditComponents(root, 0, [](QJsonArray& components) {
             QJsonObject text = components[1].toObject();
             // 1e9 points is far beyond the sheet's 841.9.
             text["size"] = 1e9;
             components[1] = text;
           });
         });
       },
       "the component \"etiquette1.page1.DataText1\" has a \"size\" too large for a sheet (at "
       "most 841.9 points)"},
      {"box larger than the sheet",
       [&] {
         WriteProject(set_in_first("box", QJsonArray{1, 1, 1e30, 1e30}));
       },
       "the component \"etiquette1.page1.EANBarCode1\" has a \"box\" that does not lie on the "
       "sheet (210 x 297 mm)"},
      {"box left of the sheet",
       [&] {
         // The box starts at x = -5, left of the sheet.
         WriteProject(set_in_first("box", QJsonArray{-5, 10, 20, 10}));
       },
       "\"etiquette1.page1.EANBarCode1\" has a \"box\" that does not lie on the sheet"},
      {"box below the sheet",
       [&] {
         // A top of 290 plus a height of 10 reaches 300, past the sheet's 297 mm.
         WriteProject(set_in_first("box", QJsonArray{10, 290, 20, 10}));
       },
       "\"etiquette1.page1.EANBarCode1\" has a \"box\" that does not lie on the sheet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the file so the "missing" case finds none and every other case writes to a fresh
    // name.
    std::filesystem::remove(DiskName());
    c.write();
    ReportProject project;
    project.SetProjectFile(FileName());
    try {
      project.LoadProjectFile();
      ADD_FAILURE() << "a broken project file was taken";
    } catch (const EReportError& e) {
      const std::string message = e.what();
      // An rfind at position 0 that returns 0 means the message begins with this prefix.
      EXPECT_EQ(message.rfind("The report project \"" + FileName() + "\" cannot be used: ", 0), 0u)
          << message;
      EXPECT_NE(message.find(c.gap), std::string::npos) << message;
    }
    // After a refusal the built-in project stays in use: components that some cases removed from
    // the file are still found.
    EXPECT_FALSE(project.UsesProjectFile());
    project.Open();
    EXPECT_NE(project.FindComponent("etiquette5.page1.DataText7"), nullptr);
    EXPECT_NE(project.FindComponent("etiquette1.page1.EANBarCode1"), nullptr);
  }
}

// The report project files of the damaged fixtures, each read as the
// project file and then its report run: each is refused with the gap it
// has, and the built-in layouts print.
TEST_F(ProjectFileTest, DamagedProjectFilesAreRefusedAndTheBuiltInLayoutsPrint) {
  // Maps each damaged fixture to the text its error must contain.
  const std::map<std::string, std::string> gaps = {
      {"report-huge-text-size.json",
       "the component \"r.p.t\" has a \"size\" too large for a sheet"},
      {"report-huge-barcode-box.json",
       "the component \"r.p.e\" has a \"box\" that does not lie on the sheet"},
  };
  const std::filesystem::path damaged = std::filesystem::path(ZL_FIXTURES_DIR) / "damaged";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(damaged)) {
    const std::string name = entry.path().filename().string();
    // Only the report files in the fixture directory are checked here.
    if (!name.starts_with("report-")) continue;
    SCOPED_TRACE(name);
    ++files;
    // Each report fixture must have an expected gap, and the count at the end requires each gap to
    // have a fixture, so the map and the directory stay matched.
    ASSERT_EQ(gaps.count(name), 1u) << "a damaged project file without its expected gap";
    std::filesystem::copy_file(entry.path(), DiskName(),
                               std::filesystem::copy_options::overwrite_existing);
    ReportProject project;
    project.SetProjectFile(FileName());
    try {
      project.LoadProjectFile();
      ADD_FAILURE() << "a damaged project file was taken";
    } catch (const EReportError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind("The report project \"" + FileName() + "\" cannot be used: ", 0), 0u)
          << message;
      EXPECT_NE(message.find(gaps.at(name)), std::string::npos) << message;
    }
    EXPECT_FALSE(project.UsesProjectFile());
    project.Open();
    project.SetParam("cb1", "5901234123457");
    RecordingOutput output;
    // The built-in layout still prints the first slot's code after the damaged file was refused.
    ASSERT_TRUE(project.ExecuteReport("etiquette1", output));
    ASSERT_EQ(output.sheets.size(), 1u);
    EXPECT_EQ(output.sheets[0].shown.at("EANBarCode1"), "5901234123457");
  }
  EXPECT_EQ(files, static_cast<int>(gaps.size()));
}

}  // namespace
