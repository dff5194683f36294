// The process-wide format settings, the guard, and the settings read from the
// system's locale.
#include "platform/data/format_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "comma_locale.h"
#include "platform/data/conversions.h"

namespace zl::data {
namespace {

TEST(FormatSettingsTest, GuardRestoresTheSettingsAlsoOnException) {
  ResetFormatSettings();
  const TFormatSettings before = FormatSettings();
  TFormatSettings comma = before;
  comma.DecimalSeparator = ',';
  comma.ShortDateFormat = "yyyy/MM/dd";
  {
    FormatSettingsGuard guard(comma);
    EXPECT_EQ(FloatToStr(2.5), "2,5");
    EXPECT_EQ(guard.Saved(), before);
    {
      // The SQL run's form: only the two number separators change.
      FormatSettingsGuard sql('.', ',');
      EXPECT_EQ(FloatToStr(2.5), "2.5");
      EXPECT_EQ(FormatSettings().ShortDateFormat, "yyyy/MM/dd");
    }
    EXPECT_EQ(FormatSettings(), comma);
  }
  EXPECT_EQ(FormatSettings(), before);

  try {
    FormatSettingsGuard guard(',', ' ');
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(FormatSettings(), before);
}

TEST(FormatSettingsTest, SystemSettingsComeFromTheLocaleEnvironment) {
  const std::string name = test::CommaDecimalLocale();
  if (name.empty()) GTEST_SKIP() << "no locale with ',' decimals can be set up";
  const char* old = std::getenv("LC_ALL");
  const std::string saved = old ? old : "";
  setenv("LC_ALL", name.c_str(), 1);
  const TFormatSettings s = SystemFormatSettings();
  ResetFormatSettings();
  const TFormatSettings global = FormatSettings();
  setenv("LC_ALL", "C", 1);
  const TFormatSettings c = SystemFormatSettings();
  ResetFormatSettings();
  if (old) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }

  // de_DE (or fr_FR): ',' decimals, day first, '.' or '/' between.
  EXPECT_EQ(s.DecimalSeparator, ',');
  EXPECT_NE(s.ThousandSeparator, ',');
  EXPECT_EQ(s.DateOrder(), TDateOrder::doDMY);
  EXPECT_EQ(s.ShortDateFormat, "dd/MM/yyyy");
  EXPECT_EQ(global, s);
  // The C locale gives the defaults.
  EXPECT_EQ(c, TFormatSettings());
}

}  // namespace
}  // namespace zl::data
