// lexgen command line:
//   lexgen <rules.l> <out.h> <out.cpp> --prefix <Name> [--namespace <ns>]
// Reads the rule file and writes the header and the source of the lexer's
// tables. Faults in the rule file are reported as "file:line: error: ..."
// and end the program with exit code 1, which fails the build.
#include <fstream>
#include <iostream>
#include <sstream>

#include "lexgen.h"
#include "parse/lexer_runtime.h"

namespace {

// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  text = buf.str();
  return true;
}

// Writes `text` unless the file already holds it, so that unchanged tables
// do not trigger recompilation.
bool WriteIfChanged(const std::string& path, const std::string& text) {
  std::string old;
  if (ReadFile(path, old) && old == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

// The last component of a path.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Usage() {
  std::cerr << "usage: lexgen <rules.l> <out.h> <out.cpp> --prefix <Name> [--namespace <ns>]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  lexgen::EmitOptions options;
  options.name_space = "zl";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--prefix" || arg == "--namespace") && i + 1 < argc) {
      (arg == "--prefix" ? options.prefix : options.name_space) = argv[++i];
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 3 || options.prefix.empty()) return Usage();

  const std::string& rules_path = files[0];
  std::string text;
  if (!ReadFile(rules_path, text)) {
    std::cerr << rules_path << ": error: cannot read the file\n";
    return 1;
  }
  options.rules_name = BaseName(rules_path);
  options.header_name = BaseName(files[1]);
  try {
    const lexgen::RuleFile file = lexgen::ParseRuleFile(text);
    if (file.rules.size() > static_cast<std::size_t>(zl::kLexMaxRules)) {
      throw lexgen::GenError(0, "too many rules (" + std::to_string(file.rules.size()) +
                                    "); a lexer has at most " + std::to_string(zl::kLexMaxRules));
    }
    const std::vector<lexgen::DfaState> dfa = lexgen::BuildAutomaton(file);
    if (!WriteIfChanged(files[1], lexgen::EmitHeader(file, options)) ||
        !WriteIfChanged(files[2], lexgen::EmitSource(file, dfa, options))) {
      std::cerr << rules_path << ": error: cannot write the generated files\n";
      return 1;
    }
  } catch (const lexgen::GenError& e) {
    std::cerr << rules_path;
    if (e.line > 0) std::cerr << ':' << e.line;
    std::cerr << ": error: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
