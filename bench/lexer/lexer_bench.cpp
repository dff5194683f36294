// Lexing 1 MB of toy-language text: keywords, names, numbers, strings,
// comments and operators on short lines.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "lex_toy.h"

namespace {

// About `size` bytes of varied toy text.
std::string ToyText(std::size_t size) {
  static const char* const kLines[] = {
      "begin total := 0; end\n",
      "while count <= 1024 do name_42 = 3.25 + 17\n",
      "  'a string with ''quotes'' inside' 1..10\n",
      "/* a comment\n   over two lines */ x < y\n",
      "BEGIN \xE9l\xE8ve 12345678 0.5 END\n",
  };
  std::string text;
  text.reserve(size + 64);
  for (std::size_t i = 0; text.size() < size; ++i) text += kLines[i % 5];
  return text;
}

void BM_LexToy1MB(benchmark::State& state) {
  const std::string text = ToyText(1 << 20);
  std::size_t tokens = 0;
  for (auto _ : state) {
    std::istringstream in(text);
    std::ostringstream echo;
    zl::toy::ToyLexer lexer(in, &echo);
    tokens = 0;
    while (lexer.yylex() != 0) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_LexToy1MB)->Unit(benchmark::kMillisecond);

}  // namespace
