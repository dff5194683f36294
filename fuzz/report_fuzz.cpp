// A report project file (docimp.rav), read as the print run reads it when
// it is newer than the program. The input is the file.
//
// The file is loaded into a report project (LoadProjectFile; a file that
// cannot serve is refused with the report engine's error and the built-in
// layouts stay), the project opened, and each of the fourteen label
// reports run with a bar code and two texts in every slot; each sheet is
// prepared and drawn by the page renderer the printer and the PDF output
// use, at the PDF printer's resolution, into a picture (drawing commands
// kept, no pixels).
// A file that does not load is not printed (the built-in layouts serve,
// which the report tests print).
// Checked: a file that loads has every report, page and component of the
// built-in project, of the same kind, and every box of it lies on the sheet
// with a text size no taller than the sheet.
#include <QGuiApplication>
#include <QPainter>
#include <QPicture>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "fuzz_support.h"
#include "platform/report/box_component.h"
#include "platform/report/data_text_component.h"
#include "platform/report/page_renderer.h"
#include "platform/report/report.h"
#include "platform/report/report_error.h"
#include "platform/report/report_output.h"
#include "platform/report/report_page.h"
#include "platform/report/report_project.h"

namespace {

namespace rp = zl::report;

// The resolution of the PDF printer (QPrinter::HighResolution), in dots
// per millimetre.
constexpr double kDotsPerMm = 1200 / 25.4;

// Draws every sheet into a picture.
class PictureOutput : public rp::ReportOutput {
 public:
  bool PrintSheet(const rp::Report&, const rp::ReportPage& page,
                  const rp::ReportParams& values) override {
    renderer_.Prepare(page, values);
    QPicture picture;
    QPainter painter(&picture);
    renderer_.Render(painter, page, values, kDotsPerMm);
    return true;
  }
  void EndJob() override {}

 private:
  rp::PageRenderer renderer_;
};

// Every component of `reference` has one of the same name and kind in
// `project`.
void CheckCovers(const rp::ReportProject& project, const rp::ReportComponent& reference) {
  for (const auto& child : reference.Children()) {
    const std::string name = child->FullName();
    const rp::ReportComponent* found = project.FindComponent(name);
    ZL_FUZZ_CHECK(found != nullptr, "the loaded project lacks " + name);
    const rp::ReportComponent& wanted = *child;
    ZL_FUZZ_CHECK(typeid(*found) == typeid(wanted), name + " is of another kind");
    CheckCovers(project, *child);
  }
}

// Every box of `component` and below lies on the sheet.
void CheckBoxes(const rp::ReportComponent& component) {
  for (const auto& child : component.Children()) {
    if (const auto* box = dynamic_cast<const rp::BoxComponent*>(child.get())) {
      const QRectF& r = box->Box();
      ZL_FUZZ_CHECK(r.left() >= 0 && r.top() >= 0 && r.right() <= rp::kSheetWidthMm &&
                        r.bottom() <= rp::kSheetHeightMm,
                    child->FullName() + " lies off the sheet");
    }
    if (const auto* text = dynamic_cast<const rp::DataTextComponent*>(child.get())) {
      ZL_FUZZ_CHECK(text->FontSize() <= rp::kLargestTextSize,
                    child->FullName() + " has a text taller than the sheet");
    }
    CheckBoxes(*child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static std::unique_ptr<QGuiApplication> application =
      std::make_unique<QGuiApplication>(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zl::fuzz::EmptyWorkDir();
  zl::fuzz::WriteFile("docimp.rav", std::string_view(reinterpret_cast<const char*>(data), size));
  rp::ReportProject project;
  project.SetProjectFile(zl::fuzz::WorkDir() + "docimp.rav");
  bool loaded = true;
  try {
    project.LoadProjectFile();
  } catch (const rp::EReportError&) {
    loaded = false;
  }
  project.Open();
  // A file that does not load leaves the built-in layouts, which the
  // report tests print.
  if (loaded) {
    rp::ReportProject built_in;
    built_in.Open();
    const rp::ReportComponent* reports = built_in.FindComponent("etiquette1");
    ZL_FUZZ_CHECK(reports != nullptr && reports->Parent() != nullptr, "no built-in reports");
    CheckCovers(project, *reports->Parent());
    const rp::ReportComponent* root = project.FindComponent("etiquette1")->Parent();
    CheckBoxes(*root);
  } else {
    return 0;
  }
  for (int slot = 1; slot <= 100; ++slot) {
    const std::string n = std::to_string(slot);
    project.SetParam("cb" + n, "5901234123457");
    project.SetParam("cbliba" + n, "Texte un \xe9");
    project.SetParam("cblibb" + n, "Texte deux");
  }
  PictureOutput output;
  for (int format = 1; format <= 14; ++format) {
    try {
      project.ExecuteReport("etiquette" + std::to_string(format), output);
    } catch (const rp::EReportError&) {
      // A report the project file left out, or a value it cannot print.
    }
  }
  return 0;
}
