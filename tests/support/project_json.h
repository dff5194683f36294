// Edits of a report project's JSON text, for the tests of project files.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <functional>

namespace zl::test {

// Edits the component list of the first page of report `report` (from 0)
// of the project `root` in place.
void EditComponents(QJsonObject& root, int report, const std::function<void(QJsonArray&)>& edit);

}  // namespace zl::test
