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
#include <string>
#include <system_error>
#include <vector>

#include "app_state.h"
#include "dataset/table_dataset.h"
#include "forms.h"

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
