// Support for the tests of the lexers and the expression parser: the two
// number settings every table runs under, and a host over in-memory
// datasets standing in for the statement analyzer and its query.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "comma_locale.h"
#include "expr_builders.h"
#include "platform/data/format_settings.h"
#include "platform/data/memdataset.h"
#include "sql/expr_grammar.h"

namespace zl::sql::test {

// Runs each test twice: with '.' decimals under the "C" locale, and with ','
// decimals both in the format settings and in the C library's locale. Dates
// are month/day/year with '/' in both.
class NumberSettingsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    data::TFormatSettings settings = TestSettings();
    if (GetParam()) {
      const std::string name = zl::test::CommaDecimalLocale();
      ASSERT_FALSE(name.empty()) << "no locale with ',' decimals can be set up";
      c_locale_ = std::make_unique<zl::test::ScopedCLocale>(name);
      settings.DecimalSeparator = ',';
      settings.ThousandSeparator = '.';
    }
    guard_ = std::make_unique<data::FormatSettingsGuard>(settings);
  }
  void TearDown() override {
    guard_.reset();
    c_locale_.reset();
  }

 private:
  std::unique_ptr<zl::test::ScopedCLocale> c_locale_;
  std::unique_ptr<data::FormatSettingsGuard> guard_;
};

#define ZL_NUMBER_SETTINGS_SUITE(suite)                                                            \
  INSTANTIATE_TEST_SUITE_P(Settings, suite, ::testing::Values(false, true), [](const auto& info) { \
    return info.param ? "CommaDecimals" : "Point";                                                 \
  })

// A result-set column whose value the test sets.
class FakeColumn : public TResultColumn {
 public:
  explicit FakeColumn(TExprType type) : type_(type) {}
  TExprType DataType() const override { return type_; }
  std::string GetAsString() override { return text; }
  double GetAsFloat() override { return number; }
  std::int32_t GetAsInteger() override { return static_cast<std::int32_t>(number); }
  bool GetAsBoolean() override { return number != 0; }
  bool GetIsNull() override { return null; }

  std::string text;
  double number = 0;
  bool null = false;

 private:
  TExprType type_;
};

// The analyzer and query of the tests: datasets by upper-case name, result
// columns by QUALIFIER.NAME, parameters, ParamsAsFields entries, user
// functions and the datasets on the missing side of an outer join.
class FakeHost : public TExprHost {
 public:
  data::TDataSet* FindDataSet(const std::string& qualifier) override {
    auto it = datasets.find(qualifier);
    return it == datasets.end() ? nullptr : it->second;
  }
  TResultColumn* FindResultColumn(const std::string& name) override {
    auto it = columns.find(name);
    return it == columns.end() ? nullptr : it->second;
  }
  data::TParam* FindParam(const std::string& name) override { return params.FindParam(name); }
  data::TDataSet* ParamsDataSet() override { return params_dataset; }
  bool ParamAsField(const std::string& name, std::string& qualified_name) override {
    auto it = params_as_fields.find(name);
    if (it == params_as_fields.end()) return false;
    qualified_name = it->second;
    return true;
  }
  bool UDFCheck(const std::string& name, TParameterList* args, TExprType& type,
                int& max_length) override {
    return udf_check && udf_check(name, args, type, max_length);
  }
  data::Variant UDFSolve(const std::string& name, TParameterList* args) override {
    ++udf_calls;
    return udf_solve ? udf_solve(name, args) : data::Variant();
  }
  bool IsNullRowDataSet(const data::TDataSet* dataset) override {
    return null_rows.count(dataset) != 0;
  }

  std::map<std::string, data::TDataSet*> datasets;
  std::map<std::string, TResultColumn*> columns;
  data::TParams params;
  data::TDataSet* params_dataset = nullptr;
  std::map<std::string, std::string> params_as_fields;
  std::function<bool(const std::string&, TParameterList*, TExprType&, int&)> udf_check;
  std::function<data::Variant(const std::string&, TParameterList*)> udf_solve;
  std::set<const data::TDataSet*> null_rows;
  int udf_calls = 0;
};

// Two tables. T: CB string(10), NUM integer, QTY float, D date, FLAG boolean,
// NOTE memo; one row ("AB", 7, 2.5, day 36525, true, null note), then a row
// of nulls. U: ID integer, NAME string(20); one row (3, "Ann").
struct TwoTables {
  TwoTables() {
    t.FieldDefs().Add("CB", data::TFieldType::ftString, 10);
    t.FieldDefs().Add("NUM", data::TFieldType::ftInteger);
    t.FieldDefs().Add("QTY", data::TFieldType::ftFloat);
    t.FieldDefs().Add("D", data::TFieldType::ftDate);
    t.FieldDefs().Add("FLAG", data::TFieldType::ftBoolean);
    t.FieldDefs().Add("NOTE", data::TFieldType::ftMemo);
    t.AppendRow({"AB", 7, 2.5, data::Variant::FromDateTime(36525), true, data::Variant::Null()});
    t.AppendRow({data::Variant::Null()});
    t.Open();
    u.FieldDefs().Add("ID", data::TFieldType::ftInteger);
    u.FieldDefs().Add("NAME", data::TFieldType::ftString, 20);
    u.AppendRow({3, "Ann"});
    u.Open();
    host.datasets = {{"T", &t}, {"U", &u}};
  }
  data::TMemoryDataSet t, u;
  FakeHost host;
};

}  // namespace zl::sql::test
