// Checks of printed label sheets: a PDF is rendered with pdftoppm, each label
// cell is cropped and read with zbarimg, and pdftotext gives the words of
// each cell. The sheet geometry is kept here apart from the program's, so
// that the tests measure the printed sheets against the sheet table.
#pragma once

#include <QRectF>
#include <QString>
#include <string>
#include <vector>

namespace zl::test {

// One label sheet format: the grid of labels on an A4 portrait page, in mm.
struct LabelSheet {
  int columns;
  int rows;
  double width;
  double height;
  double left;
  double top;
  double pitch_x;
  double pitch_y;
  bool one_text;  // the layout shows text 1 only

  int Count() const { return columns * rows; }
  // The label of slot 1..Count(), slots running across then down.
  QRectF Cell(int slot) const;
};

// The sheet of format 1..14.
const LabelSheet& SheetOfFormat(int format);

// A code for label `slot` of format `format` that differs from slot to
// slot and format to format: EAN-13 codes without and with their check
// digit, and EAN-8 codes without and with it, in turn.
std::string LabelCode(int format, int slot);
// What zbarimg reads for a code given to the printing ("EAN-13:" or
// "EAN-8:" and the code with its check digit).
std::string ScanOf(const std::string& code);

// Runs `command` with the shell and returns what it wrote on standard
// output; its exit code goes to `exit_code` when given. A command that cannot
// be started fails the test.
std::string RunCommand(const std::string& command, int* exit_code = nullptr);

// The number of pages of a PDF file.
int PdfPageCount(const std::string& pdf);

// What zbarimg reads in each cell of page `page` (from 1) of `pdf` rendered at
// 300 dpi: "EAN-13:<digits>" or "EAN-8:<digits>", several joined by ',', and
// "" where it reads nothing. Index 0 is slot 1. Work files go to `work_dir`.
std::vector<std::string> DecodeCells(const std::string& pdf, int page, const LabelSheet& sheet,
                                     const std::string& work_dir);

// A word that pdftotext finds, with its box in mm from the page's top left.
struct PdfWord {
  QString text;
  QRectF box;
};

// The words of each cell of page `page` of `pdf` (a word belongs to the
// cell that holds its centre), in the order pdftotext gives them. Index 0 is
// slot 1.
std::vector<std::vector<PdfWord>> WordsInCells(const std::string& pdf, int page,
                                               const LabelSheet& sheet);

// The words of one label cell sorted by place: text 1 is the words above
// the cell's middle, text 2 those on its bottom line (layouts with two texts
// only), each joined with blanks; between them only the bar code's digits
// belong, and any other word is stray.
struct CellTexts {
  QString text1;
  QString text2;
  std::vector<QString> stray;
};
CellTexts SortCellWords(const LabelSheet& sheet, int slot, const std::vector<PdfWord>& words);

// Splits `text` at blanks.
std::vector<QString> WordsOf(const QString& text);

}  // namespace zl::test
