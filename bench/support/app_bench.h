// What the benches that drive the application's main window share: the
// application on a data directory of its own, and a main that runs the
// benchmarks under a Qt application drawing off screen.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "app_state.h"
#include "dataset/table_dataset.h"
#include "forms.h"
#include "main_window.h"

namespace zl::bench {

// The application's forms on a fresh directory under the temporary one
// (named from `prefix`), its data in "data" below it and its main window
// shown; the directory is removed at exit.
struct AppOnTempDir {
  std::filesystem::path root;
  std::unique_ptr<zl::app::TApplicationForms> forms;

  explicit AppOnTempDir(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    root = tmpl;
    std::filesystem::create_directories(root / "data");
    zl::dataset::StartStorageEngine();
    zl::app::TAppState& state = zl::app::AppState();
    state.ProgramDirectory = (root / "data").string();
    state.UserDataDirectory = state.ProgramDirectory;
    state.Printers = std::vector<std::string>{};
    forms = std::make_unique<zl::app::TApplicationForms>();
    window().FormShow();
  }
  ~AppOnTempDir() {
    forms.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  AppOnTempDir(const AppOnTempDir&) = delete;
  AppOnTempDir& operator=(const AppOnTempDir&) = delete;

  zl::app::TMainWindow& window() { return *forms->MainWindow; }

  // Fills the window's article table with `records` records of numbers 1
  // on, random 13-digit codes and texts of about 40 characters (a fixed
  // seed: every run the same), then opens it again as the program does.
  void FillArticleTable(int records) {
    static const char* const kWords[] = {"Chemise", "Pantalon", "Bleu", "Rouge", "Taille", "Coton",
                                         "Lot",     "Promo",    "XL",   "Vert",  "Laine",  "Cuir"};
    std::mt19937 gen(42);
    auto text = [&] {
      std::string t;
      while (t.size() < 40) t += std::string(kWords[gen() % 12]) + ' ';
      return t;
    };
    zl::dataset::TDbfTable& table = window().ArticleTable();
    for (int n = 1; n <= records; ++n) {
      table.Append();
      table.FieldByName("num").SetAsInteger(n);
      table.FieldByName("cb").SetAsString(std::to_string(3000000000000LL + gen() % 1000000000));
      table.FieldByName("lib1").SetAsString(text());
      table.FieldByName("lib2").SetAsString(text());
      table.FieldByName("quantite").SetAsInteger(static_cast<int>(gen() % 20));
      table.FieldByName("topp").SetAsString(gen() % 2 ? "O" : "N");
      table.Post();
    }
    window().CloseTable();
    window().ArticleTable().Open();
  }
  std::string Path(const std::string& name) const { return (root / name).string(); }
  std::string DataPath(const std::string& name) const { return (root / "data" / name).string(); }
};

// The main of those benches: runs the benchmarks under a Qt application
// drawing off screen, then `done`, while the application still exists (what
// holds forms must go before it).
inline int RunUnderQt(int argc, char** argv, void (*done)()) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  done();
  return 0;
}

}  // namespace zl::bench
