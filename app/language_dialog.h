// TLanguageDialog: the language dialog of the very first start. Its captions
// are fixed, not interface texts, since no language is chosen yet.
#pragma once

#include <QDialog>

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

 private:
  // The radio buttons, named (objectName) "frenchRadio", "englishRadio",
  // "portugueseRadio" and "spanishRadio"; the OK button is "okButton".
  QRadioButton* french_radio_;
  QRadioButton* english_radio_;
  QRadioButton* portuguese_radio_;
  QRadioButton* spanish_radio_;
};

}  // namespace zl::app
