// Process-wide format settings and the guard that sets them for a while.
#include "platform/data/format_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zl::data {

TDateOrder TFormatSettings::DateOrder() const {
  for (char c : ShortDateFormat) {
    switch (std::tolower(static_cast<unsigned char>(c))) {
      case 'd':
        return TDateOrder::doDMY;
      case 'y':
        return TDateOrder::doYMD;
      case 'm':
        return TDateOrder::doMDY;
      default:
        break;
    }
  }
  return TDateOrder::doMDY;
}

namespace {

// One Windows-1252 byte for a locale's separator text (UTF-8 or one byte);
// 0 when there is none. The no-break spaces that group thousands in some
// locales become 0xA0.
char SeparatorByte(std::string_view text) {
  if (text.size() == 1) return text[0];
  if (text == "\xC2\xA0" || text == "\xE2\x80\xAF") return static_cast<char>(0xA0);
  return 0;
}

// Turns a C library date format ("%d/%m/%Y") into a short date format
// ("dd/MM/yyyy") and its separator. False when it holds anything else.
bool ConvertDateFormat(std::string_view fmt, std::string& short_format, char& separator) {
  std::string out;
  char sep = 0;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') {
      if (std::isalnum(static_cast<unsigned char>(fmt[i]))) return false;
      if (sep == 0) sep = fmt[i];
      out += '/';
      continue;
    }
    if (++i == fmt.size()) return false;
    switch (fmt[i]) {
      case 'd':
        out += "dd";
        break;
      case 'e':
        out += "d";
        break;
      case 'm':
        out += "MM";
        break;
      case 'Y':
        out += "yyyy";
        break;
      case 'y':
        out += "yy";
        break;
      case 'F':
        out += "yyyy/MM/dd";
        sep = sep == 0 ? '-' : sep;
        break;
      case 'D':
        out += "MM/dd/yy";
        sep = sep == 0 ? '/' : sep;
        break;
      default:
        return false;
    }
  }
  if (sep == 0 || out.empty()) return false;
  short_format = out;
  separator = sep;
  return true;
}

// The variables of the environment that choose the locale of numbers and
// dates, and where locales are found: what SystemFormatSettings reads
// depends on them alone.
std::string LocaleEnvironment() {
  std::string key;
  for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG", "LOCPATH"}) {
    const char* value = std::getenv(name);
    key += value != nullptr ? value : "";
    // A separator no value holds, so that the parts stay apart.
    key += '\n';
  }
  return key;
}

// The system's settings as the locale gives them.
TFormatSettings ReadSystemSettings();

// The process-wide settings and the system's settings last read, with the
// environment they were read for: the one state object of this unit.
struct State {
  std::string system_for;
  TFormatSettings system = ReadSystemSettings();
  TFormatSettings current = system;
  State() : system_for(LocaleEnvironment()) {}
};

State& TheState() {
  static State state;
  return state;
}

TFormatSettings ReadSystemSettings() {
  TFormatSettings settings;
  locale_t loc = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return settings;
  if (char c = SeparatorByte(nl_langinfo_l(RADIXCHAR, loc))) settings.DecimalSeparator = c;
  if (char c = SeparatorByte(nl_langinfo_l(THOUSEP, loc))) settings.ThousandSeparator = c;
  if (settings.ThousandSeparator == settings.DecimalSeparator) {
    settings.ThousandSeparator = settings.DecimalSeparator == ',' ? '.' : ',';
  }
  std::string date_format;
  char date_separator = 0;
  if (ConvertDateFormat(nl_langinfo_l(D_FMT, loc), date_format, date_separator)) {
    // The C and POSIX locales say "%m/%d/%y"; keep the four-digit default.
    if (date_format != "MM/dd/yy") {
      settings.ShortDateFormat = date_format;
      settings.DateSeparator = date_separator;
    }
  }
  // The time separator follows the first field of the time format ("%H:%M:%S").
  std::string_view time_format = nl_langinfo_l(T_FMT, loc);
  if (time_format.size() > 2 && time_format[0] == '%' && time_format[2] != '%') {
    settings.TimeSeparator = time_format[2];
  }
  freelocale(loc);
  return settings;
}

}  // namespace

TFormatSettings SystemFormatSettings() {
  // Building a locale object costs as much as a short statement: it is
  // built again only when the environment that chooses it changed.
  State& state = TheState();
  std::string environment = LocaleEnvironment();
  if (environment != state.system_for) {
    state.system = ReadSystemSettings();
    state.system_for = std::move(environment);
  }
  return state.system;
}

TFormatSettings& FormatSettings() { return TheState().current; }

void ResetFormatSettings() { TheState().current = SystemFormatSettings(); }

FormatSettingsGuard::FormatSettingsGuard(const TFormatSettings& settings)
    : saved_(FormatSettings()) {
  FormatSettings() = settings;
}

FormatSettingsGuard::FormatSettingsGuard(char decimal_separator, char thousand_separator)
    : saved_(FormatSettings()) {
  FormatSettings().DecimalSeparator = decimal_separator;
  FormatSettings().ThousandSeparator = thousand_separator;
}

FormatSettingsGuard::~FormatSettingsGuard() { FormatSettings() = saved_; }

}  // namespace zl::data
