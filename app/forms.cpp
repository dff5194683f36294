#include "forms.h"

namespace zl::app {

TApplicationForms::TApplicationForms()
    : Fprincip(std::make_unique<TMainWindow>()),
      Fcremodcpte(std::make_unique<TRecordEditor>()),
      Fapropos(std::make_unique<TAboutBox>()),
      Fimportcsv(std::make_unique<TCsvImportWizard>()),
      Fchoixlangue(std::make_unique<TLanguageDialog>()) {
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
