// Writing the generated tables as C++ source.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "grammar.h"
#include "lalr.h"

namespace zl::lalrgen {

// Names used in the generated files.
struct EmitOptions {
  std::string prefix;      // resource-name prefix: "SqlGrammar" gives "SqlGrammar_YYA" ...
  std::string nameSpace;   // C++ namespace of the generated declarations
  std::string headerName;  // file name the source includes the header by
};

// The eight tables by resource-name suffix ("YYA" ... "YYR"), as 16-bit
// values in the order the runtime reads them.
std::vector<std::pair<std::string, std::vector<int>>> TableValues(const Tables& t);

// 16-bit values as little-endian bytes, the tables' stored form.
std::vector<unsigned char> LittleEndianBytes(const std::vector<int>& values);

// The header: token codes (tkNAME), action numbers (actName), the positions
// of labelled symbols (posName::label), the action of each rule
// (kRuleAction), the resource-name prefix and the registration function.
std::string EmitHeader(const Grammar& g, const Automaton& a, const EmitOptions& o);

// The source: the eight tables as little-endian 16-bit integers and the
// function that registers them by resource name.
std::string EmitSource(const Grammar& g, const Automaton& a, const EmitOptions& o);

}  // namespace zl::lalrgen
