/*
 * Parses a project's JSON with QJsonDocument and builds its component tree through TreeReader,
 * which reads reports, then their pages, then their components, checking each field as it goes and
 * throwing at the first gap with a message built by Failure. Each node is added to its parent only
 * after its name is checked for being empty, holding a dot or clashing with a sibling, so dotted
 * lookups reach one node. CheckCovers walks the reference tree recursively and requires each of
 * its nodes at the same dotted name and of the same dynamic type in the project; nodes the project
 * has beyond those are allowed.
 */
#include "platform/report/project_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <typeinfo>

#include "platform/report/data_text_component.h"
#include "platform/report/ean_barcode_component.h"
#include "platform/report/report.h"
#include "platform/report/report_error.h"
#include "platform/report/report_page.h"

namespace zl::report {

namespace {

// A number for a message, with four significant digits at most.
std::string FormatNumber(double value) { return QString::number(value, 'g', 4).toStdString(); }

// Reads one level of the tree; `where` is the dotted name of the node being
// read, for messages.
class TreeReader {
 public:
  explicit TreeReader(const std::string& file_name) : file_name_(file_name) {}

  std::unique_ptr<ReportComponent> ReadProject(const QJsonObject& object) {
    // The root's empty name keeps it out of FullName, so dotted names start at the report.
    auto root = std::make_unique<ReportComponent>("");
    // On a throw part-way, the partly built tree is freed with root.
    for (const QJsonObject& report : Objects(object, "reports", "the project")) {
      ReadReport(*root, report);
    }
    return root;
  }

 private:
  // Every failure of the reader goes through here, so each message names the file in the same
  // form.
  [[noreturn]] void Fail(const std::string& gap) const {
    throw EReportError(ProjectReader::Failure(file_name_, gap));
  }

  // The array `key` of `object`, each element an object.
  std::vector<QJsonObject> Objects(const QJsonObject& object, const char* key,
                                   const std::string& where) const {
    // A missing key yields an undefined value, which is not an array and fails.
    const QJsonValue value = object.value(key);
    if (!value.isArray()) Fail(where + " has no list \"" + key + "\"");
    std::vector<QJsonObject> objects;
    for (const QJsonValue& element : value.toArray()) {
      if (!element.isObject())
        Fail("the list \"" + std::string(key) + "\" of " + where +
             " holds something else than objects");
      objects.push_back(element.toObject());
    }
    return objects;
  }

  // The text `key` of `object`; required unless `fallback` is given.
  std::string Text(const QJsonObject& object, const char* key, const std::string& where,
                   const char* fallback = nullptr) const {
    const QJsonValue value = object.value(key);
    // Only an absent key takes the fallback; a key that is present with null or a number still
    // fails.
    if (value.isUndefined() && fallback != nullptr) return fallback;
    if (!value.isString()) Fail(where + " has no text \"" + key + "\"");
    return value.toString().toStdString();
  }

  // Adds `child` under `parent`, refusing a name that is empty or taken.
  ReportComponent* Add(ReportComponent& parent, std::unique_ptr<ReportComponent> child,
                       const std::string& where) const {
    // A dot would make the name unreachable by a dotted lookup.
    if (child->Name().empty() || child->Name().find('.') != std::string::npos) {
      Fail(where + " has a name that is empty or holds a dot");
    }
    // Child ignores ASCII case, so "Page1" and "page1" under one parent clash.
    if (parent.Child(child->Name()) != nullptr) {
      // Under the root the prefix is empty, giving "\"etiquette1\" appears twice" rather than a
      // leading dot.
      const std::string prefix = parent.FullName().empty() ? "" : parent.FullName() + ".";
      Fail("\"" + prefix + child->Name() + "\" appears twice");
    }
    return parent.AddChild(std::move(child));
  }

  void ReadReport(ReportComponent& root, const QJsonObject& object) {
    const std::string name = Text(object, "name", "a report");
    auto report = std::make_unique<Report>(name);
    const std::string where = "the report \"" + name + "\"";
    // The printer is optional; the empty fallback stands for the system's default.
    report->SetPrinterName(Text(object, "printer", where, ""));
    // The report is added before its pages are read, so the pages' messages carry the report's
    // dotted name.
    auto* added = Add(root, std::move(report), where);
    for (const QJsonObject& page : Objects(object, "pages", where)) ReadPage(*added, page);
  }

  void ReadPage(ReportComponent& report, const QJsonObject& object) {
    const std::string where_report = "a page of \"" + report.FullName() + "\"";
    const std::string name = Text(object, "name", where_report);
    auto* page = Add(report, std::make_unique<ReportPage>(name), where_report);
    const std::string where = "the page \"" + page->FullName() + "\"";
    for (const QJsonObject& component : Objects(object, "components", where)) {
      ReadComponent(*page, component);
    }
  }

  void ReadComponent(ReportComponent& page, const QJsonObject& object) {
    const std::string name = Text(object, "name", "a component of \"" + page.FullName() + "\"");
    const std::string where = "the component \"" + page.FullName() + "." + name + "\"";
    const std::string kind = Text(object, "kind", where);
    // Both kinds share BoxComponent, through which param, font and box are set below.
    std::unique_ptr<BoxComponent> component;
    if (kind == "EANBarCode") {
      component = std::make_unique<EanBarCodeComponent>(name);
    } else if (kind == "DataText") {
      auto text = std::make_unique<DataTextComponent>(name);
      const QJsonValue size = object.value("size");
      if (!size.isUndefined()) {
        // isDouble holds for any JSON number, so integers pass; a string, null or number at or
        // below 0 fails.
        if (!size.isDouble() || size.toDouble() <= 0) Fail(where + " has a wrong \"size\"");
        // The bound is 297 * 72 / 25.4, about 841.9 points, which the message shows with four
        // significant digits.
        if (!TextSizeFitsSheet(size.toDouble())) {
          Fail(where + " has a \"size\" too large for a sheet (at most " +
               FormatNumber(kLargestTextSize) + " points)");
        }
        text->SetFontSize(size.toDouble());
      }
      component = std::move(text);
    } else {
      // Fail does not return, so component is set on every path that reaches the lines below.
      Fail(where + " is of an unknown kind \"" + kind + "\"");
    }
    component->SetParam(Text(object, "param", where));
    component->SetFontName(Text(object, "font", where, ""));
    // A missing or non-array box becomes an empty array, which fails the size check.
    const QJsonArray box = object.value("box").toArray();
    bool box_ok = box.size() == 4;
    for (const QJsonValue& v : box) box_ok = box_ok && v.isDouble();
    // The index accesses run only when box_ok already holds, so four elements exist; negative
    // sides are refused here and BoxFitsSheet checks the rest.
    if (!box_ok || box[2].toDouble() < 0 || box[3].toDouble() < 0) {
      Fail(where + " has no \"box\" of four numbers (left, top, width, height)");
    }
    const QRectF mm(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble());
    // Example: left 200 and width 20 reach 220 mm, past the 210 mm width, and the message shows
    // "(210 x 297 mm)".
    if (!BoxFitsSheet(mm)) {
      Fail(where + " has a \"box\" that does not lie on the sheet (" + FormatNumber(kSheetWidthMm) +
           " x " + FormatNumber(kSheetHeightMm) + " mm)");
    }
    component->SetBox(mm);
    // The name is checked only here, after every field, so a component with a bad field is
    // reported for that field first.
    Add(page, std::move(component), where);
  }

  // Held by reference: the reader must not outlive the caller's string, which in Read lasts for
  // the whole expression using the temporary reader.
  const std::string& file_name_;
};

}  // namespace

std::string ProjectReader::Failure(const std::string& file_name, const std::string& gap) {
  // Example: The report project "labels.json" cannot be used: the report "etiquette1" has no list
  // "pages".
  return "The report project \"" + file_name + "\" cannot be used: " + gap + ".";
}

std::unique_ptr<ReportComponent> ProjectReader::Read(const QByteArray& json,
                                                     const std::string& file_name) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError) {
    // The offset is a position in the JSON bytes where parsing stopped.
    throw EReportError(Failure(file_name, "it is not valid JSON (" +
                                              error.errorString().toStdString() + " at offset " +
                                              std::to_string(error.offset) + ")"));
  }
  // Valid JSON that is an array or a single value at the top is refused.
  if (!document.isObject()) throw EReportError(Failure(file_name, "it does not hold one object"));
  return TreeReader(file_name).ReadProject(document.object());
}

void ProjectReader::CheckCovers(const ReportComponent& project, const ReportComponent& reference,
                                const std::string& file_name) {
  // Only the reference's children are walked, so the project may hold more than the reference.
  for (const auto& wanted : reference.Children()) {
    const ReportComponent* found = project.Child(wanted->Name());
    // The word for the message follows the reference node's dynamic type; anything other than a
    // Report or ReportPage is called a component.
    const char* what = dynamic_cast<const Report*>(wanted.get()) != nullptr       ? "report"
                       : dynamic_cast<const ReportPage*>(wanted.get()) != nullptr ? "page"
                                                                                  : "component";
    if (found == nullptr) {
      throw EReportError(Failure(
          file_name, "the " + std::string(what) + " \"" + wanted->FullName() + "\" is missing"));
    }
    const ReportComponent& found_kind = *found;
    const ReportComponent& wanted_kind = *wanted;
    // typeid on these references gives the dynamic types, so a DataText where the reference has an
    // EANBarCode of the same name fails.
    if (typeid(found_kind) != typeid(wanted_kind)) {
      throw EReportError(Failure(file_name, "\"" + wanted->FullName() + "\" is not a " +
                                                std::string(what) + " of the same kind"));
    }
    // Recurses into the matched pair, so reports, pages and components are all checked.
    CheckCovers(*found, *wanted, file_name);
  }
}

}  // namespace zl::report
