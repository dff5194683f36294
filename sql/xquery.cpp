// The query component's run state.
#include "sql/xquery.h"

#include <algorithm>

namespace zl::sql {

bool TCustomxQuery::IsNullRowDataSet(const data::TDataSet* dataset) const {
  if (null_row_datasets_.empty()) return false;
  return std::find(null_row_datasets_.begin(), null_row_datasets_.end(), dataset) !=
         null_row_datasets_.end();
}

}  // namespace zl::sql
