// Support for the SQL grammar's tests: a text dump of what an analyzer holds,
// the expression texts of a statement, and their rewrite into texts that the
// expression parser reads without the check step (marks removed,
// placeholders made literals).
#pragma once

#include <string>
#include <vector>

#include "sql/sql_analyzer.h"

namespace zl::sql::test {

// The statement model, one line per item; the subquery, column-subquery
// and UNION analyzers nested in braces. Only what is set is written.
std::string DumpModel(const TSqlAnalyzer& analyzer);

// Every expression text of the statement and of its nested analyzers:
// columns and their aggregates, WHERE, ON, SET and INSERT values, PIVOT.
std::vector<std::string> ExpressionTexts(const TSqlAnalyzer& analyzer);

// An expression text as the expression parser can read it alone: \f"X"
// becomes X, "{Aggregate n}", "{Subquery n}" and "(subquery n)" become 1,
// and "DummyDate(x)" becomes x.
std::string PlainExpression(const std::string& text);

// The text with every day count of the current time (a number from 45000
// to 59999) written as <now>.
std::string MaskNow(const std::string& text);

}  // namespace zl::sql::test
