#include "qt_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <string_view>
#include <utility>

#include "interface_texts.h"
#include "qtext.h"

namespace zl::app {

namespace {

// The kinds of file in Qt's file dialogs, in a language, from the extra
// texts: the system's Qt translations have no row for them.
class TFileKindTranslator : public QTranslator {
 public:
  explicit TFileKindTranslator(int language) : language_(language) {}

  bool isEmpty() const override { return false; }

  QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                    int /*n*/) const override {
    static constexpr std::pair<std::string_view, TExtraText> kKinds[] = {
        {"Folder", TExtraText::kFileTypeFolder},
        {"File", TExtraText::kFileTypeFile},
        {"%1 File", TExtraText::kFileTypeSuffix},
        {"Drive", TExtraText::kFileTypeDrive},
    };
    if (context == nullptr || source == nullptr ||
        std::string_view(context) != "QAbstractFileIconProvider") {
      return {};
    }
    for (const auto& [text, key] : kKinds) {
      if (text == source) return zl::dataset::AnsiToQString(GetExtraText(key, language_));
    }
    return {};
  }

 private:
  int language_;
};

// The locales of a language, the preferred first: Portuguese from Portugal,
// else from Brazil, whose Qt translation is the one some systems have.
std::vector<QLocale> LocalesOf(int language) {
  switch (language) {
    case kFrench:
      return {QLocale(QLocale::French, QLocale::France)};
    case kPortuguese:
      return {QLocale(QLocale::Portuguese, QLocale::Portugal),
              QLocale(QLocale::Portuguese, QLocale::Brazil)};
    case kSpanish:
      return {QLocale(QLocale::Spanish, QLocale::Spain)};
    default:
      return {QLocale(QLocale::English, QLocale::UnitedStates)};
  }
}

}  // namespace

TQtLanguage::TQtLanguage(int language) {
  const std::vector<QLocale> locales = LocalesOf(language);
  QLocale::setDefault(locales.front());
  if (language == kEnglish || language < kFrench || language > kSpanish) return;
  // Installed first, so that the system's translation, installed after it
  // and so asked before it, wins wherever it has the text.
  translators_.push_back(std::make_unique<TFileKindTranslator>(language));
  QCoreApplication::installTranslator(translators_.back().get());
  const QString directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto translator = std::make_unique<QTranslator>();
  translated_ = false;
  for (const QLocale& locale : locales) {
    if (translator->load(locale, "qtbase", "_", directory)) {
      QCoreApplication::installTranslator(translator.get());
      translators_.push_back(std::move(translator));
      translated_ = true;
      break;
    }
  }
}

TQtLanguage::~TQtLanguage() {
  // A translator leaves the application when it is destroyed.
  translators_.clear();
  QLocale::setDefault(previous_default_);
}

}  // namespace zl::app
