// TLanguageDialog: the language dialog of the very first start. Its captions
// are fixed, not interface texts, since no language is chosen yet.
#pragma once

#include <QDialog>

class QPushButton;
class QRadioButton;

namespace zl::app {

// Four radio buttons with flags and an OK button. Closing it by any means
// stores the selected language (1-4) in the settings record.
class TLanguageDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TLanguageDialog(QWidget* parent = nullptr);

  // The language of the selected button.
  int SelectedLanguage() const;
  // Every way of closing ends here: OK, Escape, the close box.
  void done(int result) override;

  QRadioButton* lfrancais;
  QRadioButton* langlais;
  QRadioButton* lportugais;
  QRadioButton* lespagnol;
  QPushButton* boutok;
};

}  // namespace zl::app
