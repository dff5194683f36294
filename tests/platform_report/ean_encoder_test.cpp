// The EAN encoder: which codes it takes, the code it encodes, and the quiet
// zones it keeps on both sides of the bars.
#include "platform/report/ean_encoder.h"

#include <gtest/gtest.h>

#include "platform/report/report_error.h"

namespace {

using zl::report::EanCheckDigit;
using zl::report::EanEncoder;
using zl::report::EanSymbol;
using zl::report::EReportError;

TEST(EanEncoderTest, CheckDigit) {
  EXPECT_EQ(EanCheckDigit("590123412345"), '7');
  EXPECT_EQ(EanCheckDigit("400638133393"), '1');
  EXPECT_EQ(EanCheckDigit("1234567"), '0');
  EXPECT_EQ(EanCheckDigit("9638507"), '4');
  EXPECT_EQ(EanCheckDigit("000000000000"), '0');
}

TEST(EanEncoderTest, EncodesOnlyCodesThatScanAsThemselves) {
  struct Case {
    const char* given;
    const char* encoded;  // null: refused
  };
  const Case cases[] = {
      {"590123412345", "5901234123457"},
      {"5901234123457", "5901234123457"},
      {"1234567", "12345670"},
      // Eight digits are an EAN-8 code, not an EAN-13 one padded with zeros.
      {"12345670", "12345670"},
      {"96385074", "96385074"},
      {"5901234123458", nullptr},
      {"12345678", nullptr},
      {"", nullptr},
      {"12345", nullptr},
      {"123456", nullptr},
      {"12345678901", nullptr},
      {"12345678901234", nullptr},
      {"59012341234a", nullptr},
      {"590123 412345", nullptr},
      {"+1234567", nullptr},
  };
  EanEncoder encoder;
  EanSymbol symbol;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    if (c.encoded == nullptr) {
      try {
        encoder.Encode(c.given, symbol);
        ADD_FAILURE() << "encoded as " << symbol.code;
      } catch (const EReportError& e) {
        EXPECT_NE(std::string(e.what()).find(std::string("\"") + c.given + "\""), std::string::npos)
            << e.what();
      }
      continue;
    }
    encoder.Encode(c.given, symbol);
    EXPECT_EQ(symbol.code, c.encoded);
    // Quiet zones in modules: 11 left and 7 right of 113 for EAN-13, 7 and 7
    // of 81 for EAN-8.
    const bool ean13 = symbol.code.size() == 13;
    const double module = symbol.width / (ean13 ? 113.0 : 81.0);
    ASSERT_FALSE(symbol.bars.empty());
    EXPECT_NEAR(symbol.bars.front().x / module, ean13 ? 11 : 7, 1e-3);
    const auto& last = symbol.bars.back();
    EXPECT_NEAR((symbol.width - last.x - last.width) / module, 7, 1e-3);
    std::string digits;
    for (const auto& group : symbol.digits) digits += group.text;
    EXPECT_EQ(digits, c.encoded);
  }
}

}  // namespace
