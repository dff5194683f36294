/*
 * Qt's JSON accessors return copies, so each level is copied out, edited and written back, from
 * the components up to root; any skipped write-back loses the edit.
 */
#include "project_json.h"

namespace zl::test {

void EditComponents(QJsonObject& root, int report, const std::function<void(QJsonArray&)>& edit) {
  QJsonArray reports = root["reports"].toArray();
  QJsonObject r = reports[report].toObject();
  QJsonArray pages = r["pages"].toArray();
  QJsonObject page = pages[0].toObject();
  QJsonArray components = page["components"].toArray();
  edit(components);
  page["components"] = components;
  pages[0] = page;
  r["pages"] = pages;
  reports[report] = r;
  root["reports"] = reports;
}

}  // namespace zl::test
