/*
 * Creates the CSV import dialog and only sets its object name.
 */
#include "uimportcsv.h"

namespace zl::app {

Tfimportcsv::Tfimportcsv(QWidget* parent) : QDialog(parent) { setObjectName("Tfimportcsv"); }

}  // namespace zl::app
