// Writes the built-in report project: one report per label sheet format,
// "etiquette1" to "etiquette14", each with a page "page1" holding, for every
// label slot i, the bar code "EANBarCode" + i (parameter "cb" + i) and the
// texts "DataText" + (2i - 1) (parameter "cbliba" + i, above the bars) and
// "DataText" + 2i (parameter "cblibb" + i, below the bars). Formats with room
// for one text only have no second text component.
//
// Usage: labelgen <output.json>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// One label sheet: the grid of labels on an A4 portrait page, in millimetres.
struct Sheet {
  int columns;
  int rows;
  double label_width;
  double label_height;
  double left;     // left edge of the first column
  double top;      // top edge of the first row
  double pitch_x;  // from one column to the next
  double pitch_y;  // from one row to the next
  bool one_text;   // only text 1 is shown
};

constexpr double kPageHeight = 297.0;

// The 14 sheet formats, in the order of their reports.
const Sheet kSheets[] = {
    {2, 6, 105.0, 49.5, 0.0, 0.0, 105.0, 49.5, false},
    {3, 8, 63.5, 33.9, 7.2, 12.9, 66.0, 33.9, false},
    {3, 7, 63.5, 38.1, 7.2, 15.15, 66.0, 38.1, false},
    {3, 6, 63.5, 46.6, 7.2, 8.7, 66.0, 46.6, false},
    {3, 8, 70.0, kPageHeight / 8, 0.0, 0.0, 70.0, kPageHeight / 8, false},
    {3, 7, 70.0, kPageHeight / 7, 0.0, 0.0, 70.0, kPageHeight / 7, false},
    {3, 6, 70.0, kPageHeight / 6, 0.0, 0.0, 70.0, kPageHeight / 6, false},
    {3, 5, 70.0, kPageHeight / 5, 0.0, 0.0, 70.0, kPageHeight / 5, false},
    {4, 11, 50.0, 25.0, 5.0, 11.0, 50.0, 25.0, true},
    {4, 10, 45.7, 25.4, 9.75, 21.5, 48.25, 25.4, true},
    {3, 7, 63.0, 38.0, 7.0, 15.0, 66.5, 38.167, false},
    {5, 13, 38.1, 21.2, 4.65, 10.7, 40.64, 21.2, true},
    {4, 10, 52.5, 29.7, 0.0, 0.0, 52.5, 29.7, false},
    {3, 8, 64.6, 33.8, 8.1, 13.3, 64.6, 33.8, false},
};

// Space kept free inside each label edge, so that touching labels keep their
// contents apart (the bar code's own quiet zones come on top).
constexpr double kPadX = 2.0;
constexpr double kPadY = 1.5;
const char* const kFontName = "DejaVu Sans";
constexpr double kPointsPerMm = 72.0 / 25.4;

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

double Round(double mm) { return std::round(mm * 100) / 100; }

// A box [x, y, width, height] in millimetres; its edges are rounded to
// 0.01 mm, so that boxes that meet still meet.
std::string Box(double x, double y, double w, double h) {
  const double left = Round(x);
  const double top = Round(y);
  char buf[128];
  std::snprintf(buf, sizeof buf, "[%.2f, %.2f, %.2f, %.2f]", left, top, Round(x + w) - left,
                Round(y + h) - top);
  return buf;
}

void WriteText(FILE* out, int number, int slot, const char* param, double x, double y, double w,
               double h, bool last) {
  // The glyphs take about three quarters of the line.
  const double points = h * 0.75 * kPointsPerMm;
  std::fprintf(out,
               "            {\"kind\": \"DataText\", \"name\": \"DataText%d\", \"param\": "
               "\"%s%d\", \"box\": %s, \"font\": \"%s\", \"size\": %.1f}%s\n",
               number, param, slot, Box(x, y, w, h).c_str(), kFontName, points, last ? "" : ",");
}

void WriteSheet(FILE* out, int format, const Sheet& sheet, bool last_sheet) {
  std::fprintf(out, "    {\n      \"name\": \"etiquette%d\",\n      \"printer\": \"\",\n", format);
  std::fprintf(out, "      \"pages\": [\n        {\n          \"name\": \"page1\",\n");
  std::fprintf(out, "          \"components\": [\n");
  const int count = sheet.columns * sheet.rows;
  const double text_height = Clamp(sheet.label_height * 0.14, 3.0, 4.5);
  for (int slot = 1; slot <= count; ++slot) {
    const int column = (slot - 1) % sheet.columns;
    const int row = (slot - 1) / sheet.columns;
    const double x = sheet.left + column * sheet.pitch_x + kPadX;
    const double y = sheet.top + row * sheet.pitch_y + kPadY;
    const double w = sheet.label_width - 2 * kPadX;
    const double h = sheet.label_height - 2 * kPadY;
    const double bars_height = h - text_height * (sheet.one_text ? 1 : 2);
    const bool last = slot == count;
    std::fprintf(out,
                 "            {\"kind\": \"EANBarCode\", \"name\": \"EANBarCode%d\", \"param\": "
                 "\"cb%d\", \"box\": %s, \"font\": \"%s\"},\n",
                 slot, slot, Box(x, y + text_height, w, bars_height).c_str(), kFontName);
    WriteText(out, 2 * slot - 1, slot, "cbliba", x, y, w, text_height, last && sheet.one_text);
    if (!sheet.one_text) {
      WriteText(out, 2 * slot, slot, "cblibb", x, y + h - text_height, w, text_height, last);
    }
  }
  std::fprintf(out, "          ]\n        }\n      ]\n    }%s\n", last_sheet ? "" : ",");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: labelgen <output.json>\n");
    return 2;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "{\n  \"reports\": [\n");
  const int count = static_cast<int>(sizeof kSheets / sizeof kSheets[0]);
  for (int i = 0; i < count; ++i) WriteSheet(out, i + 1, kSheets[i], i + 1 == count);
  std::fprintf(out, "  ]\n}\n");
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
