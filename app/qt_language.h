// TQtLanguage: Qt's own texts (the buttons of message boxes, the file
// dialogs) in one of the interface's languages.
#pragma once

#include <QLocale>
#include <memory>
#include <vector>

class QTranslator;

namespace zl::app {

// While it lives, Qt speaks `language`: the system's Qt translations of it
// (Debian's qt6-translations-l10n) are installed in the application, with
// the kinds of file that the file dialogs show and those translations leave
// in English (from the extra texts), and the default locale is the
// language's, which names the kinds of document. English, Qt's own
// language, needs no translation. Its end takes the translations out and
// gives the default locale back. One lives at a time.
class TQtLanguage {
 public:
  explicit TQtLanguage(int language);
  ~TQtLanguage();
  TQtLanguage(const TQtLanguage&) = delete;
  TQtLanguage& operator=(const TQtLanguage&) = delete;

  // False when the system has no Qt translation of the language: most of
  // Qt's texts then stay English.
  bool Translated() const { return translated_; }

 private:
  QLocale previous_default_;
  std::vector<std::unique_ptr<QTranslator>> translators_;
  bool translated_ = true;
};

}  // namespace zl::app
