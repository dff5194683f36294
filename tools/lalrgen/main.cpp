// lalrgen: reads a yacc-like grammar and writes its LALR(1) parser tables as
// C++ source for the parser runtime.
//
//   lalrgen [--prefix NAME] [--namespace NS] --header FILE --source FILE GRAMMAR
//
// Exits with 1, writing nothing, when the grammar has mistakes or more
// conflicts than it declares with %expect.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "emit.h"
#include "grammar.h"
#include "lalr.h"

namespace {

namespace fs = std::filesystem;

// Writes a file through a temporary one, so that a failed run leaves no
// half-written output.
void WriteFile(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw zl::lalrgen::GrammarError("cannot write " + tmp);
  }
  fs::rename(tmp, path);
}

// ASCII upper case, for the default resource-name prefix.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Prints the usage line; exit status 2.
int Usage() {
  std::cerr
      << "usage: lalrgen [--prefix NAME] [--namespace NS] --header FILE --source FILE GRAMMAR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string header, source, grammarPath;
  zl::lalrgen::EmitOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool ok = true;
    if (arg == "--prefix")
      ok = value(options.prefix);
    else if (arg == "--namespace")
      ok = value(options.nameSpace);
    else if (arg == "--header")
      ok = value(header);
    else if (arg == "--source")
      ok = value(source);
    else if (!arg.empty() && arg[0] != '-' && grammarPath.empty())
      grammarPath = arg;
    else
      ok = false;
    if (!ok) return Usage();
  }
  if (header.empty() || source.empty() || grammarPath.empty()) return Usage();
  std::string stem = fs::path(grammarPath).stem().string();
  if (options.prefix.empty()) options.prefix = Upper(stem);
  if (options.nameSpace.empty()) options.nameSpace = stem + "_tab";
  options.headerName = fs::path(header).filename().string();

  // Outputs of an earlier run must not survive a failed one.
  std::error_code ignored;
  fs::remove(header, ignored);
  fs::remove(source, ignored);
  try {
    std::ifstream in(grammarPath, std::ios::binary);
    if (!in) throw zl::lalrgen::GrammarError(grammarPath + ": cannot open the grammar");
    std::stringstream text;
    text << in.rdbuf();
    zl::lalrgen::Grammar g = zl::lalrgen::ReadGrammar(text.str(), grammarPath);
    zl::lalrgen::Automaton a = zl::lalrgen::BuildAutomaton(g);
    int found = static_cast<int>(a.conflicts.size());
    if (found > g.expectedConflicts) {
      for (const zl::lalrgen::Conflict& c : a.conflicts)
        std::cerr << grammarPath << ": " << c.message;
      std::cerr << grammarPath << ": error: " << found << " conflicts, " << g.expectedConflicts
                << " expected (%expect)\n";
      return 1;
    }
    if (found < g.expectedConflicts)
      std::cerr << grammarPath << ": note: " << found << " conflicts, fewer than the "
                << g.expectedConflicts << " expected\n";
    WriteFile(header, zl::lalrgen::EmitHeader(g, a, options));
    WriteFile(source, zl::lalrgen::EmitSource(g, a, options));
  } catch (const std::exception& e) {
    std::cerr << "lalrgen: " << e.what() << "\n";
    fs::remove(header, ignored);
    fs::remove(source, ignored);
    return 1;
  }
  return 0;
}
