// Support for the tests that run statements: a query whose registry holds
// two in-memory tables, articles and stock, and a run of a statement on an
// analyzer over it, giving the result rows as text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data/memdataset.h"
#include "platform/data/params.h"
#include "sql/sql_analyzer.h"
#include "sql/sql_query.h"
#include "temp_dir_fixture.h"

namespace zl::sql::test {

// The rows of a result set, one line each ("\n" before every line), the
// values separated by '|': texts as they are, floats in '.' notation,
// Booleans T or F, NULL as '-'. A set without rows gives "".
std::string ResultText(TResultSet& set);

// articles: NUM CB LIB1 QUANTITE PRIX TOPP
//   1 A1 Pomme  5  1.5  O
//   2 B2 Poire  0  2.25 N
//   3 C3 Pomme 12  NULL O
//   4 D4 NULL   7  0.5  N
//   5 E5 Kiwi   3  4    O
// stock: CB QTY DEPOT
//   A1 10 Paris / A1 4 Lyon / C3 3 Paris / Z9 8 Nice
class SelectTest : public SqlTempTest {
 protected:
  SelectTest();

  // Parses and runs a statement on a new analyzer; the result rows as
  // ResultText gives them, or "error:" and the message of an ExQueryError.
  std::string Run(const std::string& sql);
  // Parses and runs a statement on a new analyzer, errors passing.
  TSqlAnalyzer& Execute(const std::string& sql);

  data::TMemoryDataSet articles_;
  data::TMemoryDataSet stock_;
  data::TParams params_;
  TCustomSqlQuery query_;
  std::unique_ptr<TSqlAnalyzer> analyzer_;
};

}  // namespace zl::sql::test
