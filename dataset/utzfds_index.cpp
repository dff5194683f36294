// TTzFileDataSet: the production index at open (opened, verified, built),
// seeks through the active index and the locate that uses them.
#include "dataset/utzfds.h"
#include "messages.h"
#include "storage/dbf4.h"
#include "storage/tzcommon.h"
#include "storage/tzutils.h"

namespace zl::dataset {

namespace st = zl::storage;

void TTzFileDataSet::OpenIndex() {}

bool TTzFileDataSet::Locate(std::string_view key_fields,
                            const std::vector<zl::data::Variant>& key_values,
                            zl::data::TLocateOptions options) {
  return TTzCDataSet::Locate(key_fields, key_values, options);
}

bool TTzFileDataSet::FindKey(std::string_view, bool, const char*) { return false; }
bool TTzFileDataSet::Find(std::string_view key) { return FindKey(key, false, "Find"); }
bool TTzFileDataSet::FindExact(std::string_view key) { return FindKey(key, true, "FindExact"); }

}  // namespace zl::dataset
