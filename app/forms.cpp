#include "forms.h"

namespace zl::app {

TApplicationForms::TApplicationForms()
    : Fprincip(std::make_unique<TFprincip>()),
      Fcremodcpte(std::make_unique<Tfcremodcpte>()),
      Fapropos(std::make_unique<Tfapropos>()),
      Fimportcsv(std::make_unique<Tfimportcsv>()),
      Fchoixlangue(std::make_unique<Tfchoixlangue>()) {
  Fprincip->SetForms(this);
  Fimportcsv->SetPrincip(Fprincip.get());
}

TApplicationForms::~TApplicationForms() {
  Fchoixlangue.reset();
  Fimportcsv.reset();
  Fapropos.reset();
  Fcremodcpte.reset();
  Fprincip->SetForms(nullptr);
  Fprincip.reset();
}

std::vector<QWidget*> TApplicationForms::All() const {
  return {Fprincip.get(), Fcremodcpte.get(), Fapropos.get(), Fimportcsv.get(), Fchoixlangue.get()};
}

}  // namespace zl::app
