/*
 * Creates the record editor dialog and only sets its object name.
 */
#include "ucremodcpte.h"

namespace zl::app {

Tfcremodcpte::Tfcremodcpte(QWidget* parent) : QDialog(parent) { setObjectName("Tfcremodcpte"); }

}  // namespace zl::app
