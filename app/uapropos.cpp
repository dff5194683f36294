#include "uapropos.h"

namespace zl::app {

Tfapropos::Tfapropos(QWidget* parent) : QDialog(parent) { setObjectName("Tfapropos"); }

}  // namespace zl::app
