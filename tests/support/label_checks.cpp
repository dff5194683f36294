/*
 * Checks printed label sheets against a fixed table of A4 sheet geometries, using pdfinfo,
 * pdftoppm, pdftotext and zbarimg through the shell. RunCommand is the single way those tools are
 * started, and every path given to them goes through Quote. DecodeCells renders one page, crops
 * each slot's rectangle from LabelSheet::Cell, and maps zbarimg's XML back to slots by file name.
 * WordsInCells turns pdftotext's point boxes into millimetres and gives each word to the cell
 * holding its centre; SortCellWords then splits one cell's words into text 1, text 2 and stray
 * words.
 */
#include "label_checks.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/report/ean_encoder.h"

namespace zl::test {

namespace {

// Must match the -r 300 passed to pdftoppm in DecodeCells, since millimetre cells become pixel
// crops with it: a 105 mm width gives qRound(105 * 300 / 25.4) = 1240 pixels.
constexpr double kDpi = 300.0;
// pdftotext reports boxes in points of 1/72 inch, so multiplying by 25.4/72 (about 0.3528) gives
// millimetres comparable with the sheet table.
constexpr double kMmPerPoint = 25.4 / 72.0;

// The sheet table: labels across x down, label size, first label's top left,
// pitch; all in millimetres on A4 portrait.
const LabelSheet kSheets[] = {
    {2, 6, 105.0, 49.5, 0.0, 0.0, 105.0, 49.5, false},
    {3, 8, 63.5, 33.9, 7.2, 12.9, 66.0, 33.9, false},
    {3, 7, 63.5, 38.1, 7.2, 15.15, 66.0, 38.1, false},
    {3, 6, 63.5, 46.6, 7.2, 8.7, 66.0, 46.6, false},
    {3, 8, 70.0, 297.0 / 8, 0.0, 0.0, 70.0, 297.0 / 8, false},
    {3, 7, 70.0, 297.0 / 7, 0.0, 0.0, 70.0, 297.0 / 7, false},
    {3, 6, 70.0, 297.0 / 6, 0.0, 0.0, 70.0, 297.0 / 6, false},
    {3, 5, 70.0, 297.0 / 5, 0.0, 0.0, 70.0, 297.0 / 5, false},
    {4, 11, 50.0, 25.0, 5.0, 11.0, 50.0, 25.0, true},
    {4, 10, 45.7, 25.4, 9.75, 21.5, 48.25, 25.4, true},
    {3, 7, 63.0, 38.0, 7.0, 15.0, 66.5, 38.167, false},
    {5, 13, 38.1, 21.2, 4.65, 10.7, 40.64, 21.2, true},
    {4, 10, 52.5, 29.7, 0.0, 0.0, 52.5, 29.7, false},
    {3, 8, 64.6, 33.8, 8.1, 13.3, 64.6, 33.8, false},
};

// Each embedded quote becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// &amp; is replaced last so that text holding "&amp;lt;" ends as "&lt;" and not "<".
QString XmlUnescape(QString text) {
  text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&apos;", "'");
  return text.replace("&amp;", "&");
}

}  // namespace

// With 3 columns, slot 5 gives column (4 % 3) = 1 and row (4 / 3) = 1, so its rectangle starts at
// left + pitch_x, top + pitch_y. The slot is not range checked.
QRectF LabelSheet::Cell(int slot) const {
  const int column = (slot - 1) % columns;
  const int row = (slot - 1) / columns;
  return QRectF(left + column * pitch_x, top + row * pitch_y, width, height);
}

// Format n maps to row n - 1 of kSheets, which has 14 rows.
const LabelSheet& SheetOfFormat(int format) { return kSheets[format - 1]; }

// The bases keep the lengths fixed at 12 and 7 digits, since the added terms stay small. For
// example, format 2, slot 1 gives 400000000000 + 2000006 + 7919 = 400002007925, and slot % 4 == 1
// returns it with its check digit.
std::string LabelCode(int format, int slot) {
  const std::string twelve = std::to_string(400000000000LL + format * 1000003LL + slot * 7919LL);
  const std::string seven = std::to_string(2000000 + format * 1009 + slot * 13);
  switch (slot % 4) {
    case 0:
      return twelve;
    case 1:
      return twelve + zl::report::EanCheckDigit(twelve);
    case 2:
      return seven;
    default:
      return seven + zl::report::EanCheckDigit(seven);
  }
}

// A 7- or 12-digit code gets its check digit appended, so a 7-digit code becomes 8 digits labelled
// "EAN-8:"; any other resulting length is labelled "EAN-13:".
std::string ScanOf(const std::string& code) {
  const std::string full =
      code.size() == 7 || code.size() == 12 ? code + zl::report::EanCheckDigit(code) : code;
  return (full.size() == 8 ? "EAN-8:" : "EAN-13:") + full;
}

std::string RunCommand(const std::string& command, int* exit_code) {
  std::string output;
  // Standard error is discarded, so only standard output is captured.
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run: " << command;
    return output;
  }
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = pclose(pipe);
  // A child ended by a signal is reported as 255; 127 is what the shell returns when it cannot
  // find the command.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  if (code == 127) ADD_FAILURE() << "not installed (scripts/setup.sh): " << command;
  if (exit_code != nullptr) *exit_code = code;
  return output;
}

// Returns -1 when the output has no "Pages:" line, as when the file is missing or is not a PDF.
int PdfPageCount(const std::string& pdf) {
  const std::string info = RunCommand("pdfinfo " + Quote(pdf));
  const QRegularExpressionMatch match =
      QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromStdString(info));
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

std::vector<std::string> DecodeCells(const std::string& pdf, int page, const LabelSheet& sheet,
                                     const std::string& work_dir) {
  // Sized to Count() up front, so every slot has an entry even when rendering fails.
  std::vector<std::string> codes(static_cast<size_t>(sheet.Count()));
  const std::string prefix = work_dir + "/sheet";
  const std::string page_text = std::to_string(page);
  int code = 0;
  // With -singlefile the image is written as prefix.png with no page suffix, the name read below;
  // -f and -l both set to `page` render only that page.
  RunCommand("pdftoppm -r 300 -gray -png -singlefile -f " + page_text + " -l " + page_text + " " +
                 Quote(pdf) + " " + Quote(prefix),
             &code);
  EXPECT_EQ(code, 0) << "pdftoppm failed on " << pdf;
  const QImage image(QString::fromStdString(prefix + ".png"));
  if (image.isNull()) {
    ADD_FAILURE() << "no image of page " << page << " of " << pdf;
    return codes;
  }
  std::string files;
  std::map<QString, int> slot_of_file;
  // Every cell is saved to its own file first, so zbarimg runs once over all of them; slot_of_file
  // tells which cell each result came from.
  for (int slot = 1; slot <= sheet.Count(); ++slot) {
    const QRectF mm = sheet.Cell(slot);
    const QRect pixels(qRound(mm.left() * kDpi / 25.4), qRound(mm.top() * kDpi / 25.4),
                       qRound(mm.width() * kDpi / 25.4), qRound(mm.height() * kDpi / 25.4));
    const QString file = QString::fromStdString(work_dir) + QString("/cell%1.png").arg(slot);
    EXPECT_TRUE(image.copy(pixels).save(file)) << file.toStdString();
    slot_of_file[file] = slot;
    files += " " + Quote(file.toStdString());
  }
  // zbarimg ends with 4 when some image holds no symbol.
  const QString xml = QString::fromStdString(RunCommand("zbarimg -q --xml" + files, &code));
  EXPECT_TRUE(code == 0 || code == 4) << "zbarimg failed with " << code;
  // Static, so each pattern is compiled once. DotMatchesEverythingOption lets a source body span
  // lines, and the lazy (.*?) stops at the first closing tag.
  static const QRegularExpression source("<source href='([^']*)'>(.*?)</source>",
                                         QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression symbol(
      "<symbol type='([^']*)'[^>]*><data><!\\[CDATA\\[([^\\]]*)\\]\\]></data>");
  for (auto it = source.globalMatch(xml); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    // The href is read from XML text, so it is unescaped before the lookup; names not in the map
    // are skipped.
    const auto found = slot_of_file.find(XmlUnescape(match.captured(1)));
    if (found == slot_of_file.end()) continue;
    std::string& cell = codes[static_cast<size_t>(found->second - 1)];
    for (auto sym = symbol.globalMatch(match.captured(2)); sym.hasNext();) {
      const QRegularExpressionMatch s = sym.next();
      // Several symbols in one cell are joined by commas, in the order zbarimg lists them.
      if (!cell.empty()) cell += ",";
      cell += (s.captured(1) + ":" + s.captured(2)).toStdString();
    }
  }
  return codes;
}

std::vector<std::vector<PdfWord>> WordsInCells(const std::string& pdf, int page,
                                               const LabelSheet& sheet) {
  std::vector<std::vector<PdfWord>> cells(static_cast<size_t>(sheet.Count()));
  const std::string page_text = std::to_string(page);
  int code = 0;
  const QString html = QString::fromStdString(RunCommand(
      "pdftotext -bbox -f " + page_text + " -l " + page_text + " " + Quote(pdf) + " -", &code));
  EXPECT_EQ(code, 0) << "pdftotext failed on " << pdf;
  // The pattern expects the attributes in the order xMin, yMin, xMax, yMax.
  static const QRegularExpression word(
      "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">"
      "([^<]*)</word>");
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) * kMmPerPoint,
                     QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()) * kMmPerPoint);
    // The first slot whose cell holds the centre takes the word; a word in no cell is dropped.
    for (int slot = 1; slot <= sheet.Count(); ++slot) {
      if (sheet.Cell(slot).contains(box.center())) {
        cells[static_cast<size_t>(slot - 1)].push_back({XmlUnescape(m.captured(5)), box});
        break;
      }
    }
  }
  return cells;
}

CellTexts SortCellWords(const LabelSheet& sheet, int slot, const std::vector<PdfWord>& words) {
  const double middle = sheet.Cell(slot).center().y();
  // Ends at the top of the lowest word, or at the middle when none is lower. In a cell 0 to 49.5
  // mm (middle 24.75), words with tops 30 and 44.8 give 44.8. The 44.8 word is then text 2 because
  // 44.8 > 44.3, and the 30 word is dropped if all digits, else stray.
  double bottom_line = middle;
  for (const PdfWord& word : words) bottom_line = std::max(bottom_line, word.box.top());
  QStringList text1;
  QStringList text2;
  CellTexts texts;
  for (const PdfWord& word : words) {
    if (word.box.center().y() < middle) {
      text1.push_back(word.text);
    } else if (!sheet.one_text && word.box.top() > bottom_line - 0.5) {
      text2.push_back(word.text);
    } else if (!std::all_of(word.text.begin(), word.text.end(),
                            [](QChar c) { return c.isDigit(); })) {
      texts.stray.push_back(word.text);
    }
  }
  texts.text1 = text1.join(' ');
  texts.text2 = text2.join(' ');
  return texts;
}

// SkipEmptyParts drops runs of blanks, so "a  b " gives {"a", "b"}, and an empty text gives an
// empty vector.
std::vector<QString> WordsOf(const QString& text) {
  const QStringList parts = text.split(' ', Qt::SkipEmptyParts);
  return std::vector<QString>(parts.begin(), parts.end());
}

}  // namespace zl::test
