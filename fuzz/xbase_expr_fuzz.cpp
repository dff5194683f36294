// An xBase expression as a key, a FOR condition or a filter (the texts an
// index file or a caller gives the engine). The input is the expression's
// text.
//
// Over the sample table of fuzz_support.h (a field of each kind, memos,
// a deleted record): the text is compiled and evaluated on every record,
// twice each; validated as a key and as a condition; set as the table's
// filter and the table walked; and, when it is a valid key or condition,
// made the key of one tag and the FOR condition of another in a new index.
// Checked: two evaluations of one compiled expression on one record give
// the same value; the filtered walk ends within the record count; an index
// that MakeIndex reports made has sound trees, the key's tag holding one
// key per record.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "storage/engine_errors.h"
#include "storage/index_driver.h"
#include "storage/mdx_file.h"
#include "storage/work_areas.h"
#include "storage/xexpr.h"

namespace {

namespace st = zl::storage;
using zl::fuzz::RunEngineStep;

// The value at a result address as bytes, by the expression's type.
std::string ValueBytes(const st::TCompiledExpression& expression, const void* result) {
  if (result == nullptr) return "(none)";
  switch (expression.ResultType) {
    case 'C':
      return std::string(st::ResultText(expression));
    case 'M':
      return st::CopyResultText(result);
    case 'L':
      return std::string(static_cast<const char*>(result), sizeof(int32_t));
    default:  // N, D: a double
      return std::string(static_cast<const char*>(result), sizeof(double));
  }
}

void EvaluateOnEveryRecord(const std::string& text, int32_t count) {
  st::TCompiledExpression* expression = st::AssignExpr(text);
  st::Engine().LastError = 0;
  if (expression == nullptr) return;
  for (int32_t r = 1; r <= count; ++r) {
    st::GO(r);
    st::Engine().LastError = 0;
    const std::string first = ValueBytes(*expression, st::EvaluateExpr(expression));
    const uint16_t first_error = st::Engine().LastError;
    st::Engine().LastError = 0;
    const std::string second = ValueBytes(*expression, st::EvaluateExpr(expression));
    const uint16_t second_error = st::Engine().LastError;
    st::Engine().LastError = 0;
    ZL_FUZZ_CHECK(first == second && first_error == second_error,
                  "record " + std::to_string(r) + ": " + zl::fuzz::Hex(first) + " (error " +
                      std::to_string(first_error) + "), then " + zl::fuzz::Hex(second) +
                      " (error " + std::to_string(second_error) + ")");
  }
  st::FreeExpr(expression);
}

void WalkFiltered(const std::string& text, int32_t count) {
  if (!RunEngineStep([&text] { st::SetFilterExpression(text); })) return;
  int32_t steps = 0;
  for (bool clean = RunEngineStep(st::GoTop); clean && !st::dEOF();
       clean = RunEngineStep([] { st::SKIP(); })) {
    ZL_FUZZ_CHECK(++steps <= count, "the filtered walk went past the record count");
  }
  RunEngineStep([] { st::SetFilterExpression(""); });
}

void MakeTags(const std::string& text, int32_t count) {
  std::vector<st::TTagDescriptor> tags;
  if (st::ValidateKey(text) == 0) {
    tags.push_back({"KEY", text, "", false, false});
    tags.push_back({"KEYDESC", text, "", true, true});
  }
  if (st::ValidateCondition(text) == 0) tags.push_back({"COND", "NAME", text, false, false});
  st::Engine().LastError = 0;
  if (tags.empty()) return;
  bool made = false;
  if (!RunEngineStep([&] { made = st::MakeIndex(tags, "k.mdx"); }) || !made) return;
  const std::string problem = zl::fuzz::CheckIndexFile("k.mdx", count);
  ZL_FUZZ_CHECK(problem.empty(), problem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zl::fuzz::EmptyWorkDir();
  zl::fuzz::WriteSampleTable();
  zl::fuzz::StartEngine();
  const std::string text(reinterpret_cast<const char*>(data), size);
  st::Select(1);
  if (!RunEngineStep([] { st::USE("t EXCLUSIVE"); }))
    zl::fuzz::Fail("the sample table does not open");
  const int32_t count = st::RecCount();
  EvaluateOnEveryRecord(text, count);
  RunEngineStep([&text] { st::ValidateKey(text); });
  RunEngineStep([&text] { st::ValidateCondition(text); });
  WalkFiltered(text, count);
  MakeTags(text, count);
  RunEngineStep(st::CloseAll);
  st::ResetWorkAreas();
  return 0;
}
