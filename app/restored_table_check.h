// The check a restored article table passes before it replaces the data:
// it is opened as the program opens its table, and the program must be able
// to list it whole.
#pragma once

#include <string>

namespace zl::app {

// Opens the restored table `table_file` (an article.dbf beside its index,
// outside the data directory) with the program's settings of the article
// table and checks that it has exactly the program's fields (names, types,
// lengths, decimals, in order), that its index has the program's tags and
// that the CB tag holds the key of every record once and nothing else, and
// that every field of every record listed through that tag reads. Opening
// builds a missing or damaged index, as the program's open does. Empty when
// all holds; otherwise the reason, an interface text of the current
// language.
std::string CheckRestoredTable(const std::string& table_file);

}  // namespace zl::app
